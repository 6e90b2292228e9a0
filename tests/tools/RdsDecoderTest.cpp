// RdsDecoder over recorded streams of the tuner simulator: what libv4l2rds
// makes of the groups the service relays, and the resets between stations.
#include "fmradio/RdsDecoder.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "RdsStream.h"

namespace fmradio {
namespace {

using test::loadGroups;
using test::RawGroup;

// One recorded station and what decoding it must give. The name selects the recording and also
// ends the test's name, so it may hold only letters, digits and underscores.
struct Recording {
    const char* name;
    uint16_t pi;
    const char* ps;
    uint8_t pty;
    const char* ptyName;
    const char* radioText;
};

// Test names show the case, not its bytes.
void PrintTo(const Recording& p, std::ostream* os) {
    *os << p.name;
}

class RdsRecordingTest : public testing::TestWithParam<Recording> {
protected:
    // Adds the groups in order and returns the union of their change bits, so a field counts as
    // changed if any one group changed it.
    unsigned feed(const std::vector<RawGroup>& groups) {
        unsigned changed = 0;
        for (const RawGroup& group : groups) {
            RdsDecoder::Result result = decoder.add(group.data(), group.size());
            EXPECT_EQ(result.input, RdsDecoder::Input::Group);
            changed |= result.changed;
        }
        return changed;
    }

    // A station sends its cycle over and over: a text is whole once it has
    // come twice.
    unsigned feedTwice(const std::vector<RawGroup>& groups) { return feed(groups) | feed(groups); }

    RdsDecoder decoder;
};

TEST_P(RdsRecordingTest, DecodesWhatTheStationSent) {
    const Recording& r = GetParam();
    const unsigned changed = feedTwice(loadGroups(r.name));

    const RdsInfo& info = decoder.info();
    const unsigned sent = kRdsPi | kRdsPs | kRdsPty | kRdsRadioText | kRdsClock;
    // Only these bits are required; others, such as those for flags in the groups, may be set as
    // well.
    EXPECT_EQ(changed & sent, sent);
    EXPECT_EQ(changed & (kRdsPtyn | kRdsAf), 0u) << "the recordings carry neither";
    ASSERT_TRUE(info.radioTextAb.has_value());
    EXPECT_EQ(*info.radioTextAb, 'A');
    EXPECT_TRUE(info.tp.has_value());
    ASSERT_TRUE(info.pi.has_value());
    EXPECT_EQ(*info.pi, r.pi);
    EXPECT_EQ(info.ps, r.ps);
    ASSERT_TRUE(info.pty.has_value());
    EXPECT_EQ(*info.pty, r.pty);
    EXPECT_EQ(info.ptyName, r.ptyName);
    EXPECT_EQ(info.radioText, r.radioText);
}

TEST_P(RdsRecordingTest, ReportsAFieldOnlyWhenItChanges) {
    const std::vector<RawGroup> groups = loadGroups(GetParam().name);
    feedTwice(groups);
    // This is the third pass over the same groups. Nothing in it is new, not even the clock, as
    // the recording repeats the same time.
    EXPECT_EQ(feed(groups), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Stations, RdsRecordingTest,
    testing::Values(Recording{"pop889", 0xD302, "POP 889", 10, "Pop Music",
                              "Now playing: the Top 40 countdown with Mia and Jonas"},
                    Recording{"rockon", 0xD306, "ROCK ON", 11, "Rock Music",
                              "Rock around the clock - request lines open until midnight: 555 0"},
                    Recording{"klassik", 0xD305, "KLASSIK", 14, "Serious Classics",
                              "Bach: Brandenburg Concerto No. 3 in G major, BWV 1048"}),
    [](const testing::TestParamInfo<Recording>& info) { return std::string(info.param.name); });

// Borrows the decoder and the feed helpers for plain TEST_F tests. These have no parameter, so
// GetParam() must not be called in them.
class RdsDecoderTest : public RdsRecordingTest {};

TEST_F(RdsDecoderTest, TheEmptyPacketForgetsTheStation) {
    feedTwice(loadGroups("pop889"));
    // A single zero byte is the reset; a single byte of another value is not, as the next test
    // shows.
    const uint8_t empty[] = {0};
    const RdsDecoder::Result reset = decoder.add(empty, 1);

    EXPECT_EQ(reset.input, RdsDecoder::Input::Reset);
    EXPECT_FALSE(decoder.info().pi.has_value());
    EXPECT_EQ(decoder.info().ps, "");
    EXPECT_EQ(decoder.info().radioText, "");

    // The next station is decoded afresh, nothing of the first one left.
    feedTwice(loadGroups("klassik"));
    EXPECT_EQ(decoder.info().ps, "KLASSIK");
    EXPECT_EQ(decoder.info().radioText, "Bach: Brandenburg Concerto No. 3 in G major, BWV 1048");
    EXPECT_EQ(*decoder.info().pi, 0xD305);
}

TEST_F(RdsDecoderTest, DataOfOtherLengthsIsNotRds) {
    feed(loadGroups("pop889"));
    // The first eight bytes are a well-formed 0A group (D302 0148 E0CD 504F, low byte first), so 7
    // and 9 bytes are refused for their length alone.
    const uint8_t bytes[9] = {0x02, 0xD3, 0x48, 0x01, 0xCD, 0xE0, 0x4F, 0x50, 0x00};
    for (size_t length : {0u, 2u, 7u, 9u}) {
        const RdsDecoder::Result result = decoder.add(bytes, length);
        EXPECT_EQ(result.input, RdsDecoder::Input::NotRds) << length << " bytes";
        EXPECT_EQ(result.changed, 0u);
    }
    const uint8_t notEmpty[] = {0x20};
    EXPECT_EQ(decoder.add(notEmpty, 1).input, RdsDecoder::Input::NotRds);
    // Refused data leaves what was decoded before untouched, unlike the reset.
    EXPECT_EQ(decoder.info().ps, "POP 889");
}

TEST_F(RdsDecoderTest, NamesTheTypeOfEachGroup) {
    const std::vector<RawGroup> groups = loadGroups("pop889");
    ASSERT_GE(groups.size(), 4u);
    std::vector<std::string> types;
    // The type belongs to the group just added, so it is collected after each call.
    for (size_t i = 0; i < 4; ++i) types.push_back(decoder.add(groups[i].data(), 8).groupType);
    EXPECT_EQ(types, (std::vector<std::string>{"0A", "4A", "0A", "2A"}));
}

// Leaves the stack below the caller full of ones, as earlier calls may.
__attribute__((noinline)) void dirtyStack() {
    volatile unsigned char bytes[8192];
    for (unsigned char& b : const_cast<unsigned char(&)[8192]>(bytes)) b = 1;
}

TEST(RdsDecoderRbdsTest, NamesTheProgrammeTypeFromTheNorthAmericanTable) {
    RdsDecoder decoder(true);
    for (const RawGroup& group : loadGroups("pop889")) (void)decoder.add(group.data(), group.size());
    ASSERT_TRUE(decoder.info().pty.has_value());
    // The number is the same 10 that the recording tests call Pop Music; only the table for the
    // name differs.
    EXPECT_EQ(*decoder.info().pty, 10);
    EXPECT_EQ(decoder.info().ptyName, "Country");
}

// The clock comes from the first 4A group (the recording's second group),
// where libv4l2rds waits for a second one, as a station sends one a minute.
// The stack is dirtied because the library's own time value depends on
// uninitialised stack memory.
TEST_F(RdsDecoderTest, ShowsTheClockInTheStationsLocalTimeFromTheFirst4AGroup) {
    const std::vector<RawGroup> groups = loadGroups("pop889");
    ASSERT_GE(groups.size(), 2u);
    // The first group is a 0A, which carries no time.
    decoder.add(groups[0].data(), 8);
    EXPECT_FALSE(decoder.info().clock.has_value());

    // Has to come directly before add(), so that the library's stack frames fall on the dirtied
    // bytes and not on those of a call in between.
    dirtyStack();
    const RdsDecoder::Result result = decoder.add(groups[1].data(), 8);
    EXPECT_EQ(result.groupType, "4A");
    EXPECT_EQ(result.changed & kRdsClock, kRdsClock);
    ASSERT_TRUE(decoder.info().clock.has_value());
    EXPECT_EQ(decoder.info().clock->offsetMinutes, 60);
    EXPECT_EQ(formatClock(*decoder.info().clock), "2025-03-01 15:03 (UTC+01:00)");
    EXPECT_EQ(isoClock(*decoder.info().clock), "2025-03-01T15:03+01:00");
}

// A 4A group as the reference's layout has it, for clock values that no
// recording holds.
struct ClockCase {
    // The date and time are in UTC, the offset is in half hours (-10 is five hours behind), and
    // the expected text is the local time.
    int year, month, day, hour, minute, offsetHalfHours;
    const char* shown;
};

// Test names show the case, not its bytes.
void PrintTo(const ClockCase& p, std::ostream* os) {
    *os << p.shown;
}

class RdsClockTest : public testing::TestWithParam<ClockCase> {};

// Packs the case into the four 16-bit blocks of a group. For 2025-03-01 14:03 with an offset of 2
// they are D302, 4141, DA7E and E0C2.
RawGroup clockGroup(const ClockCase& c) {
    const int y = c.year - 1900;
    // January and February count as months 13 and 14 of the year before, which puts the leap day
    // at the end of the counted year.
    const int l = c.month <= 2 ? 1 : 0;
    // The day as a Modified Julian Date. For 2025-03-01: 14956 + 1 + 45656 + 122 = 60735. The
    // casts drop the fractions of each product separately, which the formula depends on.
    const long mjd = 14956 + c.day + static_cast<long>((y - l) * 365.25) +
                     static_cast<long>((c.month + 1 + l * 12) * 30.6001);
    const unsigned pi = 0xD302;
    // The group type 4 is in the top four bits and the programme type 10 starts at bit 5. The date
    // has 17 bits: the upper two go here, the other 15 into the next block.
    const unsigned b = 4u << 12 | 10u << 5 | ((mjd >> 15) & 0x3);
    // The hour has five bits, and its highest shares this block with the date: 23 puts a 1 here
    // and 7 into the last block.
    const unsigned cBlock = static_cast<unsigned>((mjd & 0x7FFF) << 1) | ((c.hour >> 4) & 1);
    // The offset is a sign bit and a magnitude, not two's complement: -10 becomes 0x20 | 10 =
    // 0x2A.
    const unsigned d = static_cast<unsigned>((c.hour & 0xF) << 12 | c.minute << 6) |
                       (c.offsetHalfHours < 0 ? 0x20u : 0u) |
                       static_cast<unsigned>(std::abs(c.offsetHalfHours));
    RawGroup group;
    // Low byte first, as the decoder takes its groups: D302 becomes 02 D3.
    for (unsigned block : {pi, b, cBlock, d}) {
        group.push_back(static_cast<uint8_t>(block & 0xFF));
        group.push_back(static_cast<uint8_t>(block >> 8));
    }
    return group;
}

TEST_P(RdsClockTest, ShowsTheLocalDateAndTime) {
    RdsDecoder decoder;
    const RawGroup group = clockGroup(GetParam());
    decoder.add(group.data(), group.size());
    decoder.add(group.data(), group.size());
    ASSERT_TRUE(decoder.info().clock.has_value());
    EXPECT_EQ(formatClock(*decoder.info().clock), GetParam().shown);
}

// The offsets cover a step back over midnight from 1 March to 28 February, a half hour, a step
// forward into the next year, and zero on a leap day, which is shown as +00:00.
INSTANTIATE_TEST_SUITE_P(
    Offsets, RdsClockTest,
    testing::Values(ClockCase{2025, 3, 1, 14, 3, 2, "2025-03-01 15:03 (UTC+01:00)"},
                    ClockCase{2025, 3, 1, 2, 30, -10, "2025-02-28 21:30 (UTC-05:00)"},
                    ClockCase{2026, 7, 15, 9, 0, 11, "2026-07-15 14:30 (UTC+05:30)"},
                    ClockCase{2025, 12, 31, 23, 45, 4, "2026-01-01 01:45 (UTC+02:00)"},
                    ClockCase{2024, 2, 29, 12, 0, 0, "2024-02-29 12:00 (UTC+00:00)"}));

}  // namespace
}  // namespace fmradio
