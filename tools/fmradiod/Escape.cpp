/*
 * Rewrites control bytes as four visible characters, ESC becoming \x1B, while backslashes and
 * bytes from 0x80 up pass through unchanged, so UTF-8 text stays readable.
 */
#include "fmradiod/Escape.h"

#include <cstdio>

namespace fmradiod {

std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace fmradiod
