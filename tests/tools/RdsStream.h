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

}  // namespace fmradio::test
