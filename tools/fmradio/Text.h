// Text from outside (RDS, the service's state) made safe to show, and the
// widths that align it.
//
// Pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fmradio {

// The text as valid UTF-8 without control characters: every byte that does
// not start or continue a valid UTF-8 sequence, and every control character
// (isControl()), becomes U+FFFD. Such text cannot move a terminal's cursor,
// change its state or reorder what follows it on the line.
std::string printable(std::string_view text);

// The length of the valid UTF-8 sequence at the start of `text` (1 to 4),
// with its code point in *codePoint; 0 where it does not start with one
// (overlong forms, surrogates and code points above U+10FFFF are invalid).
size_t decodeUtf8(std::string_view text, uint32_t* codePoint);

// C0 controls, DEL and the C1 controls (U+0080..U+009F: a terminal that
// takes them reads U+009B as CSI, U+009D as OSC), and the bidirectional
// embeddings, overrides and isolates (U+202A..U+202E, U+2066..U+2069),
// which reverse or reorder the text shown after them.
bool isControl(uint32_t codePoint);

// The number of characters (code points) of valid UTF-8 text.
size_t displayWidth(std::string_view utf8);

// The text followed by spaces up to `width` characters.
std::string padRight(std::string_view utf8, size_t width);
std::string padLeft(std::string_view utf8, size_t width);

// Without trailing spaces (RDS pads PS and RadioText with them).
std::string_view trimRight(std::string_view text);

}  // namespace fmradio
