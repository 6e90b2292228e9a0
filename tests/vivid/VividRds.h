// RDS as vivid sends it, and the checks the suite makes on what the service
// relays.
//
// vivid repeats a cycle of 57 groups (0B for PS, 2A for RadioText, 15B, and
// one 4A clock-time group), every group with PI 8088 in block A (and in C'
// of its version-B groups). A relayed group that is not one vivid sends is
// corrupted; relayed groups with one missing between them no longer follow
// vivid's cycle.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vivid {

constexpr uint16_t kPi = 0x8088;

struct Group {
    uint16_t blocks[4];  // A, B, C or C', D
    bool operator==(const Group& other) const;
};

// "0A", "2A", "15B", ...
std::string groupType(const Group& group);

// Whole clean groups from a stream of v4l2_rds_data records, however the
// reads cut it: four records in order A, B, C or C', D, none with the error
// bit; anything else starts over.
class GroupAssembler {
public:
    void add(const uint8_t* bytes, size_t length);
    const std::vector<Group>& groups() const { return mGroups; }

private:
    void addRecord(const uint8_t record[3]);

    uint8_t mPartialRecord[3] = {};
    size_t mPartialLength = 0;
    Group mGroup{};
    int mNextBlock = 0;  // how many records of mGroup have arrived
    std::vector<Group> mGroups;
};

// Reads RDS from its own open file of /dev/radio0 for `span`, as an
// application of the device would; the whole groups it got. Only where RDS
// is on the air: vivid's reads wait until something has arrived.
std::vector<Group> readDirectly(std::chrono::milliseconds span, std::string* error);

// Whether vivid sends `group`: PI in A (and C'), a group type of its cycle.
bool isVividGroup(const Group& group);

// Whether `groups` follow one another in vivid's cycle, none left out.
bool followVividCycle(const std::vector<Group>& groups);

std::string describe(const Group& group);

// The PS vivid sends at `kHz`: the frequency in kHz, " 95000.0" at 95 MHz.
std::string vividPs(unsigned kHz);

}  // namespace vivid
