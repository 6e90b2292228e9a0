// What v4l-utils' rds-ctl decodes from vivid: the reference for what
// fmradio shows.
#pragma once

#include <chrono>
#include <set>
#include <string>

#include "Process.h"

namespace vivid {

// What a decoder made of a station: PI, PS, every PTY and RadioText, with
// the blanks that pad PS and RadioText to their length cut at the end.
struct Decoded {
    std::set<std::string> pi, ps, radioText;
    std::set<int> pty;
};

// A text as it is compared: trailing blanks (the padding of a PS or a
// RadioText) cut, leading ones kept.
std::string withoutPadding(const std::string& text);

// Tunes vivid to `kHz` and runs `rds-ctl -R` there for `span`; its output
// in *out.
Decoded decodeWithRdsCtl(const fmradio::test::TempDir& dir, unsigned kHz,
                         std::chrono::milliseconds span, std::string* out);

std::string joined(const std::set<std::string>& values);

}  // namespace vivid
