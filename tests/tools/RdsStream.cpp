/*
 * Supplies raw RDS groups to the tests, either read from a recording or built from a PS or
 * RadioText. Both ways end in the same 8 bytes, blocks A to D with the low byte first, so 0xD302
 * becomes 02 D3. A whole RadioText is built segment by segment through the single-group builder.
 * Nothing is kept between calls.
 */
#include "RdsStream.h"

#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <sstream>

namespace fmradio::test {

std::vector<RawGroup> loadGroups(const std::string& name) {
    const std::string path = std::string(TOOLS_TEST_DATA) + "/" + name + ".groups";
    std::ifstream in(path);
    EXPECT_TRUE(in) << "cannot read " << path;
    std::vector<RawGroup> groups;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        RawGroup group;
        unsigned block = 0;
        for (int i = 0; i < 4; ++i) {
            // Words after the fourth are ignored. One bad line drops the groups already read too,
            // so no test goes on with part of a recording.
            if (!(words >> std::hex >> block) || block > 0xFFFF) {
                ADD_FAILURE() << path << ":" << number << ": not four hex blocks";
                return {};
            }
            group.push_back(static_cast<uint8_t>(block & 0xFF));
            group.push_back(static_cast<uint8_t>(block >> 8));
        }
        groups.push_back(group);
    }
    return groups;
}

namespace {

RawGroup group(std::initializer_list<unsigned> blocks) {
    RawGroup out;
    for (unsigned block : blocks) {
        out.push_back(static_cast<uint8_t>(block & 0xFF));
        out.push_back(static_cast<uint8_t>(block >> 8));
    }
    return out;
}

// The earlier character takes the high byte: "PO" gives 0x504F. Positions past the end read as
// blanks.
unsigned characters(const std::string& text, size_t at) {
    const auto c = [&](size_t i) {
        return i < text.size() ? static_cast<unsigned char>(text[i]) : ' ';
    };
    return static_cast<unsigned>(c(at)) << 8 | c(at + 1);
}

// "text" with its carriage return, in 4-character segments.
std::string ended(const std::string& text) {
    return text.size() < 64 ? text + '\r' : text;
}

}  // namespace

RawGroup psGroup(uint16_t pi, unsigned segment, const std::string& ps) {
    const unsigned b = 0u << 12 | 1u << 10 | 10u << 5 | 1u << 3 | (segment & 3);
    return group({pi, b, 0xE0CD, characters(ps, 2 * segment)});
}

RawGroup radioTextGroup(uint16_t pi, unsigned segment, const std::string& text, bool ab) {
    const std::string full = ended(text);
    const unsigned b = 2u << 12 | 1u << 10 | 10u << 5 | (ab ? 0x10u : 0u) | (segment & 0xF);
    return group({pi, b, characters(full, 4 * segment), characters(full, 4 * segment + 2)});
}

std::vector<RawGroup> radioTextRound(uint16_t pi, const std::string& text, unsigned first) {
    // Rounds up: "Hello world" and its carriage return are 12 characters, (12 + 3) / 4 = 3
    // segments, sent as 1, 2, 0 from first = 1. An empty text still has its carriage return, so
    // the modulus is never 0.
    const unsigned segments = static_cast<unsigned>((ended(text).size() + 3) / 4);
    std::vector<RawGroup> round;
    for (unsigned i = 0; i < segments; ++i)
        round.push_back(radioTextGroup(pi, (first + i) % segments, text));
    return round;
}

}  // namespace fmradio::test
