// Recorded RDS group streams (tests/tools/data/*.groups): one group per
// line as four hex blocks A B C D, '#' lines are comments. Loaded as the
// 8-byte raw groups the service relays.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fmradio::test {

using RawGroup = std::vector<uint8_t>;

// The groups of data/NAME.groups; a file that cannot be read or parsed
// fails the calling test (and yields no groups).
std::vector<RawGroup> loadGroups(const std::string& name);

// Groups as a station sends them, PTY 10 and TP on: 0A with PS segment
// `segment` of `ps` (8 characters), 2A with RadioText segment `segment` of
// `text` (64 characters, or fewer ended by a carriage return) and the A/B
// flag `ab`.
RawGroup psGroup(uint16_t pi, unsigned segment, const std::string& ps);
RawGroup radioTextGroup(uint16_t pi, unsigned segment, const std::string& text, bool ab = false);
// A whole RadioText as the groups of one round, from segment `first` on
// and round to the one before it.
std::vector<RawGroup> radioTextRound(uint16_t pi, const std::string& text, unsigned first = 0);

}  // namespace fmradio::test
