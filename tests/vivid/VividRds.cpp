/*
 * Turns a byte stream of three-byte block records into groups and judges those against what vivid
 * transmits. readDirectly() hands each piece it reads to a GroupAssembler, which keeps unfinished
 * records and groups between pieces. isVividGroup() looks at one group alone, while
 * followVividCycle() reduces each group to its kind() and compares the run with the list from
 * vividCycle(). Neither compares the text that the groups carry.
 */
#include "VividRds.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "VividDevice.h"

namespace vivid {
namespace {

// What identifies a group's place in vivid's cycle: its type and, for 0B
// and 2A, its segment address.
std::string kind(const Group& group) {
    const std::string type = groupType(group);
    const uint16_t b = group.blocks[1];
    // The segment address is the low two bits of block B for 0B and the low four for 2A: a block B
    // of 0x2405 gives "2A/5".
    if (type == "0B") return "0B/" + std::to_string(b & 0x3);
    if (type == "2A") return "2A/" + std::to_string(b & 0xf);
    return type;
}

// vivid's cycle of 57 groups by kind: PS segments, RadioText segments, 15B
// groups, and the clock time last.
std::vector<std::string> vividCycle() {
    std::vector<std::string> cycle;
    for (int slot = 0; slot < 57; ++slot) {
        // Slots 0 to 21 and 22 to 43 are two equal parts: four PS segments, sixteen RadioText
        // segments, two 15B. Slot 30 has inPart 8 and so becomes "2A/4". After them come PS again
        // in 44 to 47, 15B in 48 to 55, and the clock time.
        const int inPart = slot % 22;
        if (slot == 56) {
            cycle.push_back("4A");
        } else if (slot < 44 && inPart < 4) {
            cycle.push_back("0B/" + std::to_string(inPart));
        } else if (slot >= 44 && slot < 48) {
            cycle.push_back("0B/" + std::to_string(slot - 44));
        } else if (slot < 44 && inPart < 20) {
            cycle.push_back("2A/" + std::to_string(inPart - 4));
        } else {
            cycle.push_back("15B");
        }
    }
    return cycle;
}

}  // namespace

bool Group::operator==(const Group& other) const {
    return memcmp(blocks, other.blocks, sizeof(blocks)) == 0;
}

std::string groupType(const Group& group) {
    const uint16_t b = group.blocks[1];
    // The top four bits are the type number and bit 11 the version: 0xF800 gives "15B".
    return std::to_string(b >> 12) + ((b & 0x0800) != 0 ? "B" : "A");
}

void GroupAssembler::add(const uint8_t* bytes, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        // The partial record is a member, so a record cut by the end of one call is completed by
        // the next.
        mPartialRecord[mPartialLength++] = bytes[i];
        if (mPartialLength == sizeof(mPartialRecord)) {
            addRecord(mPartialRecord);
            mPartialLength = 0;
        }
    }
}

void GroupAssembler::addRecord(const uint8_t record[3]) {
    const uint8_t blockByte = record[2];
    const int number = blockByte & V4L2_RDS_BLOCK_MSK;
    // The place a record of this block number takes in a group: C' is a C.
    const int place = number == V4L2_RDS_BLOCK_C_ALT ? 2 : number;
    // Block numbers above 3, once C' is mapped, have no place in a group. Like a block with the
    // error bit, they discard the group begun so far.
    if ((blockByte & V4L2_RDS_BLOCK_ERROR) != 0 || place > 3) {
        mNextBlock = 0;
        return;
    }
    // A block out of turn drops the group begun, but an A starts a new one at once: A B A B C D
    // still yields the group from the second A.
    if (place != mNextBlock) {
        mNextBlock = 0;
        if (place != 0) return;
    }
    // The low byte comes first: 0x88 0x80 is 0x8088.
    mGroup.blocks[place] = static_cast<uint16_t>(record[0] | record[1] << 8);
    if (++mNextBlock == 4) {
        mGroups.push_back(mGroup);
        mNextBlock = 0;
    }
}

std::vector<Group> readDirectly(std::chrono::milliseconds span, std::string* error) {
    const int fd = open(kRadioPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = std::string("open: ") + strerror(errno);
        return {};
    }
    GroupAssembler assembler;
    const auto end = std::chrono::steady_clock::now() + span;
    uint8_t buffer[336];
    // The time is checked only between reads, so the call can overrun `span` by as long as the
    // last read waits.
    while (std::chrono::steady_clock::now() < end) {
        // Blocks until a block has arrived, a few tens of ms at a station.
        const ssize_t length = read(fd, buffer, sizeof(buffer));
        if (length < 0) {
            if (errno == EINTR) continue;
            *error = std::string("read: ") + strerror(errno);
            // Groups gathered before the failure are still returned; *error is what tells that the
            // reading broke off.
            break;
        }
        assembler.add(buffer, static_cast<size_t>(length));
    }
    close(fd);
    return assembler.groups();
}

bool isVividGroup(const Group& group) {
    if (group.blocks[0] != kPi) return false;
    const std::string type = groupType(group);
    // 2A and 4A carry data in block C, so for them only block A can be checked for the PI.
    if (type == "0B" || type == "15B") return group.blocks[2] == kPi;
    return type == "2A" || type == "4A";
}

bool followVividCycle(const std::vector<Group>& groups) {
    static const std::vector<std::string> cycle = vividCycle();
    // A capture may begin anywhere, and the 15B slots look alike, so the first group can't settle
    // the start; each is tried. Longer runs wrap past slot 56 to 0, and an empty list passes.
    for (size_t start = 0; start < cycle.size(); ++start) {
        size_t i = 0;
        while (i < groups.size() && kind(groups[i]) == cycle[(start + i) % cycle.size()]) ++i;
        if (i == groups.size()) return true;
    }
    return false;
}

std::string describe(const Group& group) {
    char text[64];
    snprintf(text, sizeof(text), "%s %04X %04X %04X %04X", groupType(group).c_str(), group.blocks[0],
             group.blocks[1], group.blocks[2], group.blocks[3]);
    return text;
}

std::string vividPs(unsigned kHz) {
    char ps[16];
    // Padding to six digits keeps the text at eight characters: " 88000.0" and "108000.0".
    snprintf(ps, sizeof(ps), "%6u.0", kHz);
    return ps;
}

}  // namespace vivid
