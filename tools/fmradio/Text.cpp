/*
 * Decodes UTF-8 strictly and builds the display helpers on that. printable() comes first in the
 * chain: displayWidth() and the padding functions only count bytes that start a character, and
 * rely on their input being valid.
 */
#include "fmradio/Text.h"

#include <cstdint>

namespace fmradio {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

}  // namespace

// Leaves *codePoint untouched when it returns 0. For E2 80 A6 the lead gives 0x02, the next byte
// makes it 0x80 and the last one 0x2026, with length 3.
size_t decodeUtf8(std::string_view s, uint32_t* codePoint) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
    if (s.empty()) return 0;
    const uint8_t lead = byte(0);
    if (lead < 0x80) {
        *codePoint = lead;
        return 1;
    }
    size_t length;
    uint32_t min;
    uint32_t cp;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, min = 0x80, cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, min = 0x800, cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, min = 0x10000, cp = lead & 0x07;
    } else {
        return 0;
    }
    if (s.size() < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i) & 0x3F);
    }
    // min is the smallest value that needs this length, so C0 80, which decodes to 0, is refused
    // as overlong.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    *codePoint = cp;
    return length;
}

bool isControl(uint32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || (cp >= 0x202A && cp <= 0x202E) ||
           (cp >= 0x2066 && cp <= 0x2069);
}

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        uint32_t cp = 0;
        const size_t length = decodeUtf8(text, &cp);
        if (length == 0 || isControl(cp)) {
            // A control character is replaced whole, a bad byte alone.
            out += kReplacement;
            // At least one byte goes each time, so the loop ends. A sequence cut short after E2 80
            // becomes two replacement characters.
            text.remove_prefix(length == 0 ? 1 : length);
        } else {
            out += text.substr(0, length);
            text.remove_prefix(length);
        }
    }
    return out;
}

size_t displayWidth(std::string_view utf8) {
    size_t width = 0;
    for (char c : utf8) {
        if ((static_cast<uint8_t>(c) & 0xC0) != 0x80) ++width;
    }
    return width;
}

std::string padRight(std::string_view utf8, size_t width) {
    std::string out(utf8);
    const size_t have = displayWidth(utf8);
    if (have < width) out.append(width - have, ' ');
    return out;
}

// Text already at or beyond the width comes back whole; neither padding function cuts.
std::string padLeft(std::string_view utf8, size_t width) {
    const size_t have = displayWidth(utf8);
    std::string out(have < width ? width - have : 0, ' ');
    out += utf8;
    return out;
}

// The result points into the caller's text, which has to outlive it.
std::string_view trimRight(std::string_view text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

}  // namespace fmradio
