// The RDS the tuner sends: switching, group layout, cycle, clock, faults
// and injected reads.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "ProcCounts.h"
#include "TunerFixture.h"

namespace tunersim::test {
namespace {

using namespace std::chrono_literals;

// Checks the RDS bytes a reader gets, and what tuning, seeking, injected faults, signals and rival
// readers do to them. A group is 12 bytes, for each of four blocks the low byte, the high byte and
// the block number with its flags; the top five bits of block B give type and version. RdsTest
// covers delivery in groups, BlockRdsTest delivery as a stream of blocks. Both start with RDS on
// at 88000 kHz, and most tests then step groups out by hand, so that counts are exact.
unsigned groupType(const std::array<uint8_t, 12>& group) {
    return blockOf(group, 1) >> 11;
}
constexpr unsigned k0A = 0;  // (type << 1) | version
// Type 2, version A: 2 << 1 | 0 = 4. In the same way 4A is 8, and 0B would be 1.
constexpr unsigned k2A = 4;
constexpr unsigned k4A = 8;

// SetUp() switches RDS on, so one VIDIOC_S_TUNER is in the journal before the body of a test
// begins.
class RdsTest : public TunerFixture {
protected:
    void SetUp() override {
        TunerFixture::SetUp();
        mFd = openTuner();
        ASSERT_EQ(setFrequencyKHz(mFd, 88000).value, 0);
        ASSERT_EQ(setRds(mFd, true).value, 0);
    }
    int mFd = -1;
};

TEST_F(RdsTest, IsSwitchedByTheRdsSubchannel) {
    EXPECT_TRUE(sim().state().rdsOn);
    ASSERT_EQ(setRds(mFd, false).value, 0);
    EXPECT_FALSE(sim().state().rdsOn);
    // stepRds() returns how many groups were sent, which is none while RDS is off.
    EXPECT_EQ(sim().stepRds(1), 0u);
    ASSERT_EQ(setRds(mFd, true).value, 0);
    EXPECT_TRUE(sim().waitForRds(true, kBound));
    const auto sent = sim().requests(VIDIOC_S_TUNER);
    // On in SetUp(), then off and on again here; hence entry 0 has the RDS bit and entry 1 lacks
    // it.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_NE(sent[0].as<v4l2_tuner>().rxsubchans & V4L2_TUNER_SUB_RDS, 0u);
    EXPECT_EQ(sent[1].as<v4l2_tuner>().rxsubchans & V4L2_TUNER_SUB_RDS, 0u);
}

// A reception switch sends back what VIDIOC_G_TUNER measured; a settings set
// is zero-filled but for audmode and signal. Each changes only its own part.
TEST_F(RdsTest, ASwitchKeepsTheThresholdAndASettingsSetKeepsRds) {
    EXPECT_EQ(sim().state().seekThreshold, 0) << "the measured signal is no threshold";
    v4l2_tuner settings{};
    settings.audmode = V4L2_TUNER_MODE_MONO;
    settings.signal = 25;
    // The RDS bit is zero in this request as well, yet RDS must stay on: a missing bit alone does
    // not mean switching off.
    ASSERT_EQ(request(mFd, VIDIOC_S_TUNER, &settings).value, 0);
    EXPECT_TRUE(sim().state().rdsOn);
    EXPECT_EQ(sim().state().seekThreshold, 25);
    EXPECT_EQ(sim().state().audmode, static_cast<uint32_t>(V4L2_TUNER_MODE_MONO));

    ASSERT_EQ(setRds(mFd, false).value, 0);
    EXPECT_FALSE(sim().state().rdsOn);
    // Switching off sent the measured signal back, and that must not replace the 25 set above.
    EXPECT_EQ(sim().state().seekThreshold, 25);
}

TEST_F(RdsTest, SendsWholeGroupsWithTheirBlockNumbers) {
    const auto groups = stepAndRead(mFd, 12);
    ASSERT_EQ(groups.size(), 12u);
    for (const auto& group : groups) {
        for (unsigned block = 0; block < 4; ++block) EXPECT_EQ(group[3 * block + 2], block);
        EXPECT_EQ(blockOf(group, 0), 0xC201);
        // The programme type is in bits 5 to 9 of block B, below the type, version and TP bits.
        EXPECT_EQ(blockOf(group, 1) >> 5 & 0x1F, 10u) << "PTY";
    }
}

TEST_F(RdsTest, SendsThePsInFourSegments) {
    // The question marks stay where no segment was written, so a gap shows in the comparison.
    std::string ps(8, '?');
    unsigned seen = 0;
    for (const auto& group : stepAndRead(mFd, 8)) {
        if (groupType(group) != k0A) continue;
        const uint16_t b = blockOf(group, 1);
        // The low two bits of block B say which two characters block D brings: segment 2 fills
        // positions 4 and 5.
        const unsigned segment = b & 3;
        EXPECT_EQ(b >> 10 & 1, 0u) << "TP";
        EXPECT_EQ(b >> 4 & 1, 0u) << "TA";
        EXPECT_EQ(b >> 3 & 1, 1u) << "MS: music";
        // The four DI bits travel one per segment, d3 first, so d0 comes with segment 3.
        EXPECT_EQ(b >> 2 & 1, segment == 3 ? 1u : 0u) << "DI: only d0 (stereo) set";
        // Byte 10 is the high byte of block D and holds the first character of the pair, byte 9
        // the second.
        ps[2 * segment] = static_cast<char>(group[10]);
        ps[2 * segment + 1] = static_cast<char>(group[9]);
        // One bit per segment; 0xF below means that all four came.
        seen |= 1u << segment;
    }
    EXPECT_EQ(seen, 0xFu);
    EXPECT_EQ(ps, "FIRST   ");
}

// Collects the RadioText from 2A groups, with the A/B flag seen.
std::string collectText(const std::vector<std::array<uint8_t, 12>>& groups, unsigned* abFlags) {
    // 16 segments of 4 characters; positions that were not sent keep their question mark.
    std::string text(64, '?');
    for (const auto& group : groups) {
        if (groupType(group) != k2A) continue;
        const uint16_t b = blockOf(group, 1);
        *abFlags |= 1u << (b >> 4 & 1);
        // The low four bits of block B address the segment: address 3 fills positions 12 to 15.
        const unsigned at = 4 * (b & 0xF);
        // Characters come high byte first, two in block C (bytes 7 and 6) and two in block D
        // (bytes 10 and 9).
        text[at] = static_cast<char>(group[7]);
        text[at + 1] = static_cast<char>(group[6]);
        text[at + 2] = static_cast<char>(group[10]);
        text[at + 3] = static_cast<char>(group[9]);
    }
    return text;
}

// A RadioText to send, the state of its A/B flag, and a name that also becomes the suffix of the
// test's name.
struct TextCase {
    const char* name;
    std::string text;
    bool ab;
    friend void PrintTo(const TextCase& t, std::ostream* os) { *os << t.name; }
};

class RadioTextTest : public RdsTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(RadioTextTest, SendsTheTextWithItsFlagAndEnd) {
    Station station = rdsStation(88000, 40, 0xC201, 10, "FIRST", GetParam().text.c_str());
    station.textAB = GetParam().ab;
    ASSERT_TRUE(sim().setStations({station}).ok());
    unsigned flags = 0;
    // 36 groups: the 16 segments of a full text need 32, as other groups come in between, and 4
    // are to spare for the clock.
    const std::string text = collectText(stepAndRead(mFd, 2 * 16 + 4), &flags);
    // Bit 0 stands for flag A seen and bit 1 for flag B, so 3 would mean that the flag changed on
    // the way.
    EXPECT_EQ(flags, GetParam().ab ? 2u : 1u);
    if (GetParam().text.size() < 64) {
        EXPECT_EQ(text.substr(0, GetParam().text.size() + 1), GetParam().text + "\r");
        // Rounds the text and its carriage return up to whole segments. "Hi" gives (2 + 1 + 3) / 4
        // = 1, which leaves 60 question marks; 12 characters give 4 segments, as the return no
        // longer fits in the third.
        const size_t segments = (GetParam().text.size() + 1 + 3) / 4;
        EXPECT_EQ(text.substr(4 * segments), std::string(64 - 4 * segments, '?'))
            << "no segment beyond the end is sent";
    } else {
        // A text of 64 characters fills all segments and leaves no room for a carriage return.
        EXPECT_EQ(text, GetParam().text);
    }
}

// The text of 61 characters is the edge: with its return it takes 62 places, so the 16th segment
// is still sent and no question mark remains.
INSTANTIATE_TEST_SUITE_P(
    Texts, RadioTextTest,
    ::testing::Values(TextCase{"Short", "Hi", false}, TextCase{"FlagB", "Changed text", true},
                      TextCase{"ThreeShortOfFull", std::string(61, 'x'), false},
                      TextCase{"Full", std::string(32, 'a') + std::string(32, 'b'), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RdsTest, SendsNoRadioTextGroupsForAStationWithoutText) {
    ASSERT_TRUE(sim().setStations({rdsStation(88000, 40, 0xC201, 10, "FIRST", "")}).ok());
    for (const auto& group : stepAndRead(mFd, 10)) EXPECT_NE(groupType(group), k2A);
}

// Modified Julian Day of a calendar date, by the formula of the RDS standard.
uint32_t mjdOf(int year, int month, int day) {
    const int y = year - 1900;
    // January and February count as months 13 and 14 of the year before, which puts the leap day
    // at the end of a year.
    const int l = month <= 2 ? 1 : 0;
    // For 2024-03-10, y is 124 and l is 0: 14956 + 10 + 45291 + 122 = 60379.
    return static_cast<uint32_t>(14956 + day + static_cast<int>((y - l) * 365.25) +
                                 static_cast<int>((month + 1 + l * 12) * 30.6001));
}

TEST_F(RdsTest, SendsTheClockAfterEachStartAndAtEachNewMinute) {
    const std::time_t utc = 1710081420;  // 2024-03-10 14:37:00 UTC
    changeSettings([&](Settings& s) {
        s.clockUtc = utc;
        s.localOffsetHalfHours = -7;
    });
    // Tuning again, even to the same frequency, restarts the cycle, so the clock set above is sent
    // anew.
    ASSERT_EQ(setFrequencyKHz(mFd, 88000).value, 0);
    auto groups = stepAndRead(mFd, 40);
    ASSERT_EQ(groups.size(), 40u);
    EXPECT_EQ(groupType(groups[0]), k0A);
    ASSERT_EQ(groupType(groups[1]), k4A);
    // The clock stands still at the set time, so no new minute begins and no second clock group
    // may come.
    for (size_t i = 2; i < groups.size(); ++i) EXPECT_NE(groupType(groups[i]), k4A) << i;

    const uint16_t b = blockOf(groups[1], 1), c = blockOf(groups[1], 2), d = blockOf(groups[1], 3);
    // The day number has 17 bits, the top two in block B and the other 15 in block C. 60379 is
    // split into 1 and 27611.
    const uint32_t mjd = (b & 3u) << 15 | c >> 1;
    // The hour has five bits, the highest at the bottom of block C and four at the top of block D.
    const unsigned hour = (c & 1u) << 4 | d >> 12;
    EXPECT_EQ(mjd, mjdOf(2024, 3, 10));
    // The hour is sent in UTC. The offset of -7 half hours goes separately, as a sign bit and the
    // amount 7.
    EXPECT_EQ(hour, 14u);
    EXPECT_EQ(d >> 6 & 0x3F, 37u);
    EXPECT_EQ(d >> 5 & 1, 1u) << "negative offset";
    EXPECT_EQ(d & 0x1F, 7u);

    // One minute on, 14:38, is enough for a new clock group without a retune.
    changeSettings([&](Settings& s) { s.clockUtc = utc + 60; });
    groups = stepAndRead(mFd, 2);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groupType(groups[1]), k4A);
    EXPECT_EQ(blockOf(groups[1], 3) >> 6 & 0x3F, 38u);
}

TEST_F(RdsTest, ARetuneOrASeekRestartsTheCycle) {
    // Moves the cycle away from its start, as a restart could not be told apart otherwise.
    ASSERT_EQ(stepAndRead(mFd, 5).size(), 5u);
    ASSERT_EQ(setFrequencyKHz(mFd, 88000).value, 0);
    auto groups = stepAndRead(mFd, 2);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groupType(groups[0]), k0A);
    EXPECT_EQ(blockOf(groups[0], 1) & 3, 0u) << "PS segment 0 first";
    EXPECT_EQ(groupType(groups[1]), k4A);

    // With threshold 40 the seek up ends at 104000 and the seek down comes back to 88000, so the
    // same station is read again after seeks alone.
    v4l2_tuner settings{};
    settings.audmode = V4L2_TUNER_MODE_STEREO;
    settings.signal = 40;
    ASSERT_EQ(request(mFd, VIDIOC_S_TUNER, &settings).value, 0);
    ASSERT_EQ(seek(mFd, true).value, 0);
    ASSERT_EQ(frequencyKHz(mFd), 104000u);
    ASSERT_EQ(seek(mFd, false).value, 0);
    ASSERT_EQ(frequencyKHz(mFd), 88000u);
    groups = stepAndRead(mFd, 2);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(blockOf(groups[0], 1) & 3, 0u);
    EXPECT_EQ(groupType(groups[1]), k4A);
}

TEST_F(RdsTest, SendsNothingBetweenStationsOrFromAStationWithoutRds) {
    // 88050 is only 50 kHz off the station at 88000, and already gives no RDS.
    for (uint32_t kHz : {90000u, 88050u, 100000u}) {
        ASSERT_EQ(setFrequencyKHz(mFd, kHz).value, 0);
        EXPECT_EQ(sim().stepRds(3), 0u) << kHz;
        EXPECT_TRUE(nothingToRead(mFd)) << kHz;
    }
}

TEST_F(RdsTest, PausesWhileASeekRuns) {
    // Holding must come before the seek starts, or the seek could be over before the step below.
    sim().holdSeeks();
    auto seeking = std::async(std::launch::async, [&] { return seek(mFd, true); });
    // The seek runs in its own thread; a step taken before it has begun would still send a group.
    ASSERT_TRUE(sim().waitForHeldSeek(kBound));
    EXPECT_EQ(sim().stepRds(1), 0u);
    sim().releaseSeeks();
    ASSERT_EQ(seeking.wait_for(kBound), std::future_status::ready);
    EXPECT_EQ(seeking.get().value, 0);
    EXPECT_EQ(sim().stepRds(1), 1u);
}

TEST_F(RdsTest, SwitchingOffWakesABlockedReader) {
    const int reader = dup(mFd);
    mFds.push_back(reader);
    auto reading = std::async(std::launch::async, [&] {
        uint8_t bytes[336];
        return ::read(reader, bytes, sizeof bytes);
    });
    // Whether the read has begun yet makes no difference: switching off delivers an empty packet,
    // which also ends a read that starts later.
    ASSERT_EQ(setRds(mFd, false).value, 0);
    ASSERT_EQ(reading.wait_for(kBound), std::future_status::ready);
    EXPECT_EQ(reading.get(), 0);
}

TEST_F(RdsTest, SendsAtTheSetRateWithoutStepping) {
    changeSettings([](Settings& s) { s.rdsGroupsPerSecond = 500; });
    for (int i = 0; i < 3; ++i) {
        const auto bytes = readOnce(mFd);
        ASSERT_EQ(bytes.size(), 12u);
        // The first and last block numbers, A and D, show that a read starts and ends on a group
        // boundary.
        EXPECT_EQ(bytes[2], 0);
        EXPECT_EQ(bytes[11], 3);
    }
}

TEST_F(RdsTest, WritesEveryGroupToEveryOpenFile) {
    const int second = openTuner();
    // The result counts groups and not deliveries: two open files get this one group, and it is
    // still 1.
    ASSERT_EQ(sim().stepRds(1), 1u);
    EXPECT_EQ(readOnce(mFd), readOnce(second));
}

// Blocks to mark and the flags to mark them with. Bit n of the mask stands for block n, so 1 << 2
// is block C.
struct Mark {
    const char* name;
    uint8_t mask;
    uint8_t flags;
    friend void PrintTo(const Mark& m, std::ostream* os) { *os << m.name; }
};

class MarkTest : public RdsTest, public ::testing::WithParamInterface<Mark> {};

TEST_P(MarkTest, MarksTheChosenBlocksOfTheNextGroups) {
    sim().markBlocks(2, GetParam().mask, GetParam().flags);
    const auto groups = stepAndRead(mFd, 3);
    ASSERT_EQ(groups.size(), 3u);
    for (size_t g = 0; g < groups.size(); ++g) {
        for (unsigned block = 0; block < 4; ++block) {
            // Two groups were asked for, so the third has to come out unmarked. Mask 1 << 0 | 1 <<
            // 3 hits blocks 0 and 3 and leaves 1 and 2 alone.
            const bool marked = g < 2 && (GetParam().mask >> block & 1);
            EXPECT_EQ(groups[g][3 * block + 2], block | (marked ? GetParam().flags : 0))
                << "group " << g << " block " << block;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, MarkTest,
    ::testing::Values(Mark{"ErrorOnC", 1 << 2, V4L2_RDS_BLOCK_ERROR},
                      Mark{"CorrectedOnAAndD", 1 << 0 | 1 << 3, V4L2_RDS_BLOCK_CORRECTED},
                      Mark{"BothOnAll", 0xF, V4L2_RDS_BLOCK_ERROR | V4L2_RDS_BLOCK_CORRECTED}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RdsTest, MarksRandomBlocksWithTheGivenProbability) {
    sim().markRandomBlocks(1.0, V4L2_RDS_BLOCK_ERROR, 1);
    for (const auto& group : stepAndRead(mFd, 5)) {
        for (unsigned block = 0; block < 4; ++block) {
            EXPECT_EQ(group[3 * block + 2], block | V4L2_RDS_BLOCK_ERROR);
        }
    }
    sim().markRandomBlocks(0.5, V4L2_RDS_BLOCK_CORRECTED, 7);
    unsigned marked = 0;
    const auto groups = stepAndRead(mFd, 25);
    for (const auto& group : groups) {
        for (unsigned block = 0; block < 4; ++block) {
            // The flags sit above the low three bits, so the block number stays readable in a
            // marked block.
            EXPECT_EQ(group[3 * block + 2] & 7, block);
            marked += (group[3 * block + 2] & V4L2_RDS_BLOCK_CORRECTED) != 0;
        }
    }
    // Of 100 blocks at probability one half, none or all being marked would mean that the
    // probability is ignored.
    EXPECT_GT(marked, 0u);
    EXPECT_LT(marked, 4 * groups.size());
}

class InjectedReadTest : public RdsTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(InjectedReadTest, DeliversTheBytesAsOneRead) {
    std::vector<uint8_t> bytes(GetParam());
    // Gives 1, 8, 15 and so on, with no repeat within 256 bytes, so lost or shifted bytes show.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    ASSERT_EQ(sim().injectRead(bytes), 1u);
    const auto read = readOnce(mFd);
    // The 400 byte case is cut to the 336 of the read, and the rest is dropped, as the next line
    // confirms: one injection is one read.
    bytes.resize(std::min<size_t>(bytes.size(), 336));
    EXPECT_EQ(read, bytes);
    EXPECT_TRUE(nothingToRead(mFd));
}

// Covers an empty packet, pieces that are not whole groups, exactly the size of the read, and more
// than it.
INSTANTIATE_TEST_SUITE_P(Lengths, InjectedReadTest,
                         ::testing::Values(0u, 1u, 11u, 12u, 30u, 336u, 400u));

}  // namespace
}  // namespace tunersim::test

namespace tunersim::test {
namespace {

// RDS as vivid delivers it: a byte stream of blocks, for one open file.
class BlockRdsTest : public TunerFixture {
protected:
    void SetUp() override {
        TunerFixture::SetUp();
        changeSettings([](Settings& s) { s.rdsDelivery = RdsDelivery::Blocks; });
        mFd = openTuner();
        ASSERT_EQ(setFrequencyKHz(mFd, 88000).value, 0);
        ASSERT_EQ(setRds(mFd, true).value, 0);
    }
    int mFd = -1;
};

TEST_F(BlockRdsTest, BlocksCarryTheirNumbersTwiceAndThePsGoesInVersionBGroups) {
    ASSERT_EQ(sim().stepRds(2), 2u);
    std::vector<uint8_t> bytes;
    // Blocks arrive as a stream, so one read may bring only part of the two groups.
    while (bytes.size() < 24) {
        const std::vector<uint8_t> read = readOnce(mFd);
        bytes.insert(bytes.end(), read.begin(), read.end());
    }
    ASSERT_EQ(bytes.size(), 24u) << "a read returns what has arrived, nothing more";

    // The number stands in bits 0 to 2 and again in bits 3 to 5: block 3 gives 3 | 3 << 3 = 0x1B.
    // Block C' has number 4, hence 0x24.
    const uint8_t expected[4] = {0x00, 0x09, 0x24, 0x1B};  // A, B, C', D
    for (unsigned block = 0; block < 4; ++block) EXPECT_EQ(bytes[3 * block + 2], expected[block]);
    const unsigned blockA = bytes[1] << 8 | bytes[0];
    const unsigned blockB = bytes[4] << 8 | bytes[3];
    EXPECT_EQ(blockB >> 11, 1u) << "group 0B";
    EXPECT_EQ(static_cast<unsigned>(bytes[7] << 8 | bytes[6]), blockA) << "block C' repeats the PI";
}

TEST_F(BlockRdsTest, RdsGoesToTheFirstReaderAndOthersAreBusy) {
    // Non-blocking, so that the read further down cannot hang if it is not refused.
    const int other = openTuner(O_RDONLY | O_NONBLOCK);
    ASSERT_EQ(sim().stepRds(1), 1u);
    // This first read is what makes mFd the file that owns the RDS.
    ASSERT_EQ(readOnce(mFd).size(), 12u);

    uint8_t bytes[12];
    pollfd polled = {other, POLLIN, 0};
    EXPECT_EQ(poll(&polled, 1, 0), 1) << "a refused file reads as ready, as on vivid";
    EXPECT_EQ(read(other, bytes, sizeof(bytes)), -1);
    EXPECT_EQ(errno, EBUSY);
    // The poll is not counted, only the read that was refused.
    EXPECT_EQ(sim().state().refusedReads, 1u);
}

TEST_F(BlockRdsTest, SwitchingRdsOffWritesNothing) {
    ASSERT_EQ(setRds(mFd, false).value, 0);
    // Delivery in groups ends a read with an empty packet here; a stream of blocks has no such
    // mark.
    EXPECT_EQ(sim().state().unreadBytes, 0u);
}

// A read asks for any size; it gets whole records, as many as have arrived.
TEST_F(BlockRdsTest, AReadReturnsWholeRecordsUpToItsSize) {
    // Three records of three bytes. The read of 2 takes nothing away, the read of 8 gets two whole
    // records, 6 bytes, and the last one is left for the third read.
    ASSERT_EQ(sim().injectRead({1, 2, 0, 3, 4, 1, 5, 6, 2}), 1u);
    uint8_t bytes[8];
    EXPECT_EQ(read(mFd, bytes, 2), 0) << "less than a record";
    EXPECT_EQ(read(mFd, bytes, sizeof(bytes)), 6);
    EXPECT_EQ(bytes[3], 3);
    EXPECT_EQ(read(mFd, bytes, sizeof(bytes)), 3);
    EXPECT_EQ(bytes[0], 5);
}

// Does nothing, but has to be installed: an ignored signal would not interrupt a read, and the
// default action of SIGUSR2 ends the process.
void ignoreSignal(int) {}

// As vivid: poll() says readable with nothing to read, a read waits for
// blocks until a signal ends it (EINTR) and fails at once where the file is
// non-blocking.
TEST_F(BlockRdsTest, WithNothingToReadPollSaysReadyAndAReadWaitsForASignal) {
    pollfd polled = {mFd, POLLIN, 0};
    EXPECT_EQ(poll(&polled, 1, 0), 1);
    const int nonBlocking = dup(mFd);
    ASSERT_EQ(fcntl(nonBlocking, F_SETFL, O_NONBLOCK), 0);
    uint8_t bytes[12];
    EXPECT_EQ(read(nonBlocking, bytes, sizeof(bytes)), -1);
    EXPECT_EQ(errno, EAGAIN);
    // O_NONBLOCK belongs to the open file, which mFd shares with this duplicate. Left set, the
    // read below would fail with EAGAIN and not wait.
    ASSERT_EQ(fcntl(nonBlocking, F_SETFL, 0), 0);
    close(nonBlocking);

    struct sigaction action = {}, previous = {};
    action.sa_handler = ignoreSignal;  // no SA_RESTART
    ASSERT_EQ(sigaction(SIGUSR2, &action, &previous), 0);
    std::atomic<bool> returned{false};
    ssize_t length = 0;
    int error = 0;
    std::thread reader([&] {
        length = read(mFd, bytes, sizeof(bytes));
        // errno is per thread, so it is saved here, before the flag tells the main thread that the
        // read is over.
        error = errno;
        returned = true;
    });
    const pthread_t handle = reader.native_handle();
    // A signal sent before the read began is lost; sent again until it ends it.
    for (int tries = 0; !returned && tries < 5000; ++tries) {
        // Aimed at the reader, as a signal to the process could be handled by another thread. The
        // thread is not joined yet, so its handle stays valid even once it has ended.
        pthread_kill(handle, SIGUSR2);
        std::this_thread::sleep_for(1ms);
    }
    if (!returned) {
        EXPECT_EQ(sim().injectRead({0, 0, 0}), 1u);  // lets the thread end
    }
    reader.join();
    sigaction(SIGUSR2, &previous, nullptr);
    EXPECT_EQ(length, -1);
    EXPECT_EQ(error, EINTR);
}

// Atomic, as the handler adds to it on the reader's thread while the test looks at it from the
// main one.
std::atomic<int> gSignalsHandled{0};
void countSignal(int) {
    ++gSignalsHandled;
}

// Polls what no notification reports (where a thread waits), at most kBound.
bool pollUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// A driver that waits uninterruptibly: the signal is handled, the read goes
// on, and only a block ends it.
TEST_F(BlockRdsTest, AReadThatSignalsDoNotEndWaitsForABlock) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer holds a signal's handler back while a thread is in a system "
                    "call it does not intercept, so the handler this case counts never runs";
#endif
    changeSettings([](Settings& s) { s.rdsReadsInterruptible = false; });
    struct sigaction action = {}, previous = {};
    action.sa_handler = countSignal;  // no SA_RESTART
    ASSERT_EQ(sigaction(SIGUSR2, &action, &previous), 0);
    // The counter is global and would keep its value when the test is repeated in one process.
    gSignalsHandled = 0;
    std::atomic<pid_t> tid{0};
    std::atomic<bool> returned{false};
    ssize_t length = 0;
    uint8_t bytes[12];
    std::thread reader([&] {
        // Published before the read, so that the main thread can look up where this thread waits.
        tid = static_cast<pid_t>(syscall(SYS_gettid));
        length = read(mFd, bytes, sizeof(bytes));
        returned = true;
    });
    // However the case ends, a block lets the reader end.
    struct Release {
        Simulator& sim;
        std::thread& reader;
        // Runs when an assertion returns early. It is declared after the thread and so destroyed
        // first; destroying a thread that is still joinable would end the process. After a normal
        // end the thread is joined and nothing is injected.
        ~Release() {
            if (!reader.joinable()) return;
            sim.injectRead({1, 2, 0});
            reader.join();
        }
    } release{sim(), reader};
    // A signal sent before the thread waits in read() would show nothing about interrupting it.
    ASSERT_TRUE(pollUntil([&] { return tid != 0 && proctest::waitsInSystemCall(tid, SYS_read); }));
    pthread_kill(reader.native_handle(), SIGUSR2);
    // Both conditions matter: the handler has run, and the thread is back in the read and not on
    // its way out.
    ASSERT_TRUE(pollUntil([&] {
        return gSignalsHandled > 0 && proctest::waitsInSystemCall(tid, SYS_read);
    })) << "the signal was not handled, or the read did not go on";
    EXPECT_FALSE(returned);

    EXPECT_EQ(sim().injectRead({1, 2, 0}), 1u);
    reader.join();
    sigaction(SIGUSR2, &previous, nullptr);
    EXPECT_EQ(length, 3);
}

// Which thread reads RDS, in either delivery: the latest reader's kernel id.
class RdsReaderTest : public TunerFixture, public ::testing::WithParamInterface<RdsDelivery> {};

TEST_P(RdsReaderTest, TellsTheThreadOfTheLatestRead) {
    changeSettings([](Settings& s) { s.rdsDelivery = GetParam(); });
    const int fd = openTuner();
    ASSERT_EQ(setFrequencyKHz(fd, 88000).value, 0);
    ASSERT_EQ(setRds(fd, true).value, 0);
    EXPECT_EQ(sim().state().rdsReader, 0) << "before any read";

    // Four records numbered 0 to 3, which is one whole group in either delivery, so a single read
    // takes all of it.
    const std::vector<uint8_t> group = {0, 0, 0, 0, 0, 1, 0, 0, 2, 0, 0, 3};
    ASSERT_EQ(sim().injectRead(group), 1u);
    pid_t other = 0;
    // The bytes were injected before the thread starts, so its read finds them waiting.
    std::thread reader([&] {
        other = static_cast<pid_t>(syscall(SYS_gettid));
        EXPECT_EQ(readOnce(fd).size(), group.size());
    });
    reader.join();
    EXPECT_EQ(sim().state().rdsReader, other);

    ASSERT_EQ(sim().injectRead(group), 1u);
    // Now the main thread reads through the same descriptor. In block delivery the file owns the
    // RDS and not the thread, so this is not refused, and the recorded id changes.
    EXPECT_EQ(readOnce(fd).size(), group.size());
    EXPECT_EQ(sim().state().rdsReader, static_cast<pid_t>(syscall(SYS_gettid)));
}

INSTANTIATE_TEST_SUITE_P(Deliveries, RdsReaderTest,
                         ::testing::Values(RdsDelivery::Groups, RdsDelivery::Blocks),
                         [](const ::testing::TestParamInfo<RdsDelivery>& info) {
                             return info.param == RdsDelivery::Groups ? "Groups" : "Blocks";
                         });

}  // namespace
}  // namespace tunersim::test
