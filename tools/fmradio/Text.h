// Text from outside (RDS, the service's state) made safe to show, and the
// widths that align it.
//
// Pure functions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace fmradio {

// The text as valid UTF-8 without control characters: every byte that does
// not start or continue a valid UTF-8 sequence, and every C0 control
// character and DEL, becomes U+FFFD. Such text cannot move a terminal's
// cursor or change its state.
std::string printable(std::string_view text);

// The number of characters (code points) of valid UTF-8 text.
size_t displayWidth(std::string_view utf8);

// The text followed by spaces up to `width` characters.
std::string padRight(std::string_view utf8, size_t width);
std::string padLeft(std::string_view utf8, size_t width);

// Without trailing spaces (RDS pads PS and RadioText with them).
std::string_view trimRight(std::string_view text);

}  // namespace fmradio
