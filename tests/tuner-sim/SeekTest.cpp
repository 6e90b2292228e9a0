// The hardware seek: direction, wrap-around, threshold, holding and timing.
#include <fcntl.h>

#include <cerrno>
#include <future>
#include <string>

#include "TunerFixture.h"

namespace tunersim::test {
namespace {

// Runs hardware seeks against a band of simulated stations and checks where the tuner ends up,
// which error comes back and what the journal keeps. Tables cover direction, wrap-around,
// threshold, supported modes and refused fields. Other tests start the seek on a second thread and
// use the main one to send requests, release the seek or reset the simulator while it is running.
// A seek chooses its station when it starts but moves the tuner only when it ends, and one that
// fails or is refused leaves the frequency alone.
class SeekTest : public TunerFixture {
protected:
    void SetUp() override {
        TunerFixture::SetUp();
        mFd = openTuner();
    }
    // Opens for reception as the service does: audio mode and threshold.
    void setThreshold(int32_t threshold) {
        // ASSERT_EQ needs a function returning void, and a failure in it leaves only this helper,
        // not the calling test. The threshold travels in the signal field of VIDIOC_S_TUNER.
        v4l2_tuner tuner{};
        tuner.audmode = V4L2_TUNER_MODE_STEREO;
        tuner.signal = threshold;
        ASSERT_EQ(request(mFd, VIDIOC_S_TUNER, &tuner).value, 0);
    }
    int mFd = -1;
};

// A starting point, the way to seek and the station expected. The name becomes the test name
// suffix, so it must be unique and alphanumeric.
struct SeekCase {
    const char* name;
    uint32_t fromKHz;
    bool upward;
    bool wrap;
    int32_t threshold;
    uint32_t foundKHz;  // 0: ENODATA
    friend void PrintTo(const SeekCase& c, std::ostream* os) { *os << c.name; }
};

class SeekTableTest : public SeekTest, public ::testing::WithParamInterface<SeekCase> {};

// Stations: 88000 (40), 92000 (10), 96000 (30), 100000 (25, no RDS),
// 104000 (60), 107900 (20).
TEST_P(SeekTableTest, StopsAtTheFirstStationAtOrAboveTheThreshold) {
    const SeekCase& c = GetParam();
    ASSERT_EQ(setFrequencyKHz(mFd, c.fromKHz).value, 0);
    // Start and threshold are both set before the seek, because the seek works from the values in
    // force when it begins.
    setThreshold(c.threshold);
    const Result result = seek(mFd, c.upward, c.wrap);
    if (c.foundKHz == 0) {
        EXPECT_EQ(result.error, ENODATA);
        EXPECT_EQ(frequencyKHz(mFd), c.fromKHz) << "a failed seek stays where it started";
    } else {
        EXPECT_EQ(result.value, 0) << std::strerror(result.error);
        EXPECT_EQ(frequencyKHz(mFd), c.foundKHz);
    }
}

// With threshold 15, an upward seek from 88000 passes 92000 (10) and stops at 96000 (30); with
// threshold 5 it stops at 92000. A threshold of 30 still accepts 96000, so equal strength is
// enough. From 104000 with threshold 50 the only station strong enough is the starting one, and a
// full wrap does not count it, so the result is ENODATA.
INSTANTIATE_TEST_SUITE_P(
    Band, SeekTableTest,
    ::testing::Values(SeekCase{"UpSkipsAWeakStation", 88000, true, true, 15, 96000},
                      SeekCase{"UpFindsItBelowALowerThreshold", 88000, true, true, 5, 92000},
                      SeekCase{"ThresholdEqualToStrength", 88000, true, true, 30, 96000},
                      SeekCase{"DownWrapsToTheTop", 88000, false, true, 15, 107900},
                      SeekCase{"DownWithoutWrapEndsAtTheEdge", 88000, false, false, 15, 0},
                      SeekCase{"UpWrapsToTheBottom", 107900, true, true, 15, 88000},
                      SeekCase{"UpWithoutWrapEndsAtTheEdge", 107900, true, false, 15, 0},
                      SeekCase{"DownFromBetweenStations", 98000, false, true, 15, 96000},
                      SeekCase{"UpFindsAStationWithoutRds", 98000, true, true, 15, 100000},
                      SeekCase{"LeavesTheStationItIsOn", 88030, true, true, 15, 96000},
                      SeekCase{"ThresholdAboveEveryStation", 88000, true, true, 61, 0},
                      SeekCase{"OnlyTheStationItIsOnIsStrongEnough", 104000, true, true, 50, 0},
                      SeekCase{"FromTheBottomEdge", 87500, true, false, 15, 88000}),
    [](const auto& info) { return std::string(info.param.name); });

// A seek mode with the capability bits it reports and whether a bounded and a wrapping seek are
// accepted.
struct ModeCase {
    const char* name;
    SeekModes modes;
    uint32_t capability;  // the HWSEEK bits VIDIOC_G_TUNER reports
    bool boundedAccepted;
    bool wrapAccepted;
    friend void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }
};

class SeekModeTest : public SeekTest, public ::testing::WithParamInterface<ModeCase> {};

// As vivid answers in each of its seek modes; a tuner that reports neither
// bit takes either request, as older drivers did.
TEST_P(SeekModeTest, ReportsItsModesAndRefusesTheOtherWithEinval) {
    const ModeCase& c = GetParam();
    changeSettings([&](Settings& s) { s.seekModes = c.modes; });
    EXPECT_EQ(getTuner(mFd).capability & (V4L2_TUNER_CAP_HWSEEK_BOUNDED | V4L2_TUNER_CAP_HWSEEK_WRAP),
              c.capability);
    for (const bool wrap : {false, true}) {
        const bool accepted = wrap ? c.wrapAccepted : c.boundedAccepted;
        // Tuned again in each round, since an accepted seek in the previous one has moved to
        // 92000. No threshold is set here, and the station at 92000 with strength 10 is still
        // expected to count.
        ASSERT_EQ(setFrequencyKHz(mFd, 90000).value, 0);
        const Result result = seek(mFd, true, wrap);
        if (accepted) {
            EXPECT_EQ(result.value, 0) << "wrap " << wrap << ": " << std::strerror(result.error);
            EXPECT_EQ(frequencyKHz(mFd), 92000u) << "wrap " << wrap;
        } else {
            EXPECT_EQ(result.error, EINVAL) << "wrap " << wrap;
            EXPECT_EQ(frequencyKHz(mFd), 90000u) << "a refused seek does not move";
        }
    }
    // Past the band's edge without wrap-around, where the mode allows it.
    if (c.boundedAccepted) {
        // 107900 is the highest station, so a bounded upward seek finds nothing and ends with
        // ENODATA. That differs from the EINVAL given for a mode the tuner does not support.
        ASSERT_EQ(setFrequencyKHz(mFd, 107900).value, 0);
        EXPECT_EQ(seek(mFd, true, false).error, ENODATA);
        EXPECT_EQ(frequencyKHz(mFd), 107900u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SeekModeTest,
    ::testing::Values(ModeCase{"Both", SeekModes::Both,
                               V4L2_TUNER_CAP_HWSEEK_BOUNDED | V4L2_TUNER_CAP_HWSEEK_WRAP, true, true},
                      ModeCase{"Bounded", SeekModes::Bounded, V4L2_TUNER_CAP_HWSEEK_BOUNDED, true,
                               false},
                      ModeCase{"Wrap", SeekModes::Wrap, V4L2_TUNER_CAP_HWSEEK_WRAP, false, true},
                      ModeCase{"None", SeekModes::None, 0, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SeekTest, ASeekThatDoesNotTuneReturnsZeroAndStaysPut) {
    changeSettings([](Settings& s) { s.seekTunes = false; });
    // 95000 lies between stations, so there is one to find in either direction and staying put
    // cannot be mistaken for having found nothing.
    ASSERT_EQ(setFrequencyKHz(mFd, 95000).value, 0);
    EXPECT_EQ(seek(mFd, true).value, 0);
    EXPECT_EQ(frequencyKHz(mFd), 95000u) << "vivid computes the station and never tunes to it";
    EXPECT_EQ(seek(mFd, false, false).value, 0);
    EXPECT_EQ(frequencyKHz(mFd), 95000u);
    // Finding nothing is still ENODATA.
    ASSERT_EQ(setFrequencyKHz(mFd, 107900).value, 0);
    EXPECT_EQ(seek(mFd, true, false).error, ENODATA);
    EXPECT_EQ(frequencyKHz(mFd), 107900u);
}

TEST_F(SeekTest, JournalsTheSeekAsSent) {
    ASSERT_EQ(seek(mFd, true).value, 0);
    const auto sent = sim().requests(VIDIOC_S_HW_FREQ_SEEK);
    ASSERT_EQ(sent.size(), 1u);
    // The structure is twelve 32-bit fields, 48 bytes. Seven fields come before reserved, so
    // reserved[1] starts at (7 + 1) x 4 = 32, and on a little-endian machine its low byte is the
    // first one.
    ASSERT_EQ(sent[0].argument.size(), 48u);
    const auto argument = sent[0].as<v4l2_hw_freq_seek>();
    EXPECT_EQ(argument.reserved[1], 5u);
    EXPECT_EQ(argument.seek_upward, 1u);
    EXPECT_EQ(argument.wrap_around, 1u);
    EXPECT_EQ(argument.type, V4L2_TUNER_RADIO);
    EXPECT_EQ(sent[0].argument[32], 5) << "reserved[1] lies at byte 32";
}

TEST_F(SeekTest, EndsOnTheNearestUnitWithoutCapLow) {
    changeSettings([](Settings& s) { s.capLow = false; });
    // With a single station left in the band, the result can only be this one.
    ASSERT_TRUE(sim().setStations({rdsStation(98100, 40, 0xC207, 1, "ODD", "")}).ok());
    ASSERT_EQ(seek(mFd, true).value, 0);
    v4l2_frequency frequency{};
    ASSERT_EQ(request(mFd, VIDIOC_G_FREQUENCY, &frequency).value, 0);
    // The seek rounds to the nearest unit: 1570 units are 98125 kHz, 25 kHz from the station.
    // Cutting down to 1569 would give 98062.5 kHz, 37.5 kHz away.
    EXPECT_EQ(frequency.frequency, 1570u) << "98.1 MHz is 1569.6 units of 62.5 kHz";
    EXPECT_NE(getTuner(mFd).rxsubchans & V4L2_TUNER_SUB_RDS, 0u) << "still on the station";
}

// A seek request with an unacceptable field, and the name of the test that sends it.
struct BadSeek {
    const char* name;
    v4l2_hw_freq_seek seek;
    friend void PrintTo(const BadSeek& b, std::ostream* os) { *os << b.name; }
};

class BadSeekTest : public SeekTest, public ::testing::WithParamInterface<BadSeek> {};

TEST_P(BadSeekTest, IsRefusedWithEinval) {
    // Copied because the parameter is const, while the request takes a pointer to a structure it
    // may write to.
    v4l2_hw_freq_seek seek = GetParam().seek;
    EXPECT_EQ(request(mFd, VIDIOC_S_HW_FREQ_SEEK, &seek).error, EINVAL);
    EXPECT_EQ(sim().state().frequencyKHz, 87500u);
}

// Fills in an upward, wrapping seek so that each row can spoil one aspect of it. Limits of 0 mean
// that the caller asks for no range of its own.
v4l2_hw_freq_seek seekWith(uint32_t tuner, uint32_t type, uint32_t low, uint32_t high) {
    v4l2_hw_freq_seek seek{};
    seek.tuner = tuner;
    seek.type = type;
    seek.seek_upward = 1;
    seek.wrap_around = 1;
    seek.rangelow = low;
    seek.rangehigh = high;
    return seek;
}

// The programmed limits lie inside the band and are in order, yet they are refused: this tuner
// takes no caller-chosen seek range.
INSTANTIATE_TEST_SUITE_P(Fields, BadSeekTest,
                         ::testing::Values(BadSeek{"OtherTuner", seekWith(1, V4L2_TUNER_RADIO, 0, 0)},
                                           BadSeek{"TvType", seekWith(0, V4L2_TUNER_ANALOG_TV, 0, 0)},
                                           BadSeek{
                                               "ProgrammedLimits",
                                               seekWith(0, V4L2_TUNER_RADIO, 88000 * 16, 100000 * 16)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SeekTest, ANonBlockingDescriptorGetsEagain) {
    // A seek blocks until it ends, so a descriptor opened with O_NONBLOCK is turned away at once
    // instead of waiting.
    const int nonBlocking = openTuner(O_RDONLY | O_NONBLOCK);
    EXPECT_EQ(seek(nonBlocking, true).error, EAGAIN);
}

TEST_F(SeekTest, AHeldSeekLeavesOtherRequestsAnswering) {
    ASSERT_EQ(setFrequencyKHz(mFd, 88000).value, 0);
    setThreshold(15);
    // Must come before the seek starts, or the seek could finish before there is anything to hold.
    sim().holdSeeks();
    // std::launch::async forces a separate thread. A deferred call would not start until get(),
    // and the wait for the held seek would run out.
    auto seeking = std::async(std::launch::async, [&] { return seek(mFd, true); });
    ASSERT_TRUE(sim().waitForHeldSeek(kBound));

    // dup gives a second descriptor for the same open file, so this also shows that a seek does
    // not block others sharing that file.
    const int other = dup(mFd);
    mFds.push_back(other);
    EXPECT_EQ(setFrequencyKHz(other, 100000).value, 0);
    v4l2_control mute{V4L2_CID_AUDIO_MUTE, 1};
    EXPECT_EQ(request(other, VIDIOC_S_CTRL, &mute).value, 0);
    EXPECT_EQ(frequencyKHz(other), 100000u);
    const auto running = sim().requests(VIDIOC_S_HW_FREQ_SEEK);
    ASSERT_EQ(running.size(), 1u);
    EXPECT_FALSE(running[0].finished);
    // A wait of zero only polls: timeout means the seeking thread has not returned yet.
    EXPECT_EQ(seeking.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);

    sim().releaseSeeks();
    ASSERT_EQ(seeking.wait_for(kBound), std::future_status::ready);
    EXPECT_EQ(seeking.get().value, 0);
    // From 88000 with threshold 15 the answer is 96000. The tuning to 100000 made in the meantime
    // is overwritten when the seek ends, while the mute set then remains.
    EXPECT_EQ(frequencyKHz(mFd), 96000u) << "the seek's answer was decided when it started";
    EXPECT_TRUE(sim().requests(VIDIOC_S_HW_FREQ_SEEK)[0].finished);
    EXPECT_TRUE(sim().state().muted);
}

TEST_F(SeekTest, ASteppingSeekRunsWhileOthersAreAnswered) {
    // The time per step keeps the seek running long enough for the requests below to arrive during
    // it, with no hold involved.
    changeSettings([](Settings& s) { s.seekStepTime = std::chrono::milliseconds(25); });
    ASSERT_EQ(setFrequencyKHz(mFd, 88000).value, 0);
    setThreshold(15);
    auto seeking = std::async(std::launch::async, [&] { return seek(mFd, true); });
    // The other thread may not have started its seek yet, so the test waits for the running count
    // before it looks at the frequency.
    ASSERT_TRUE(sim().waitUntil([&] { return sim().state().seeksRunning == 1; }, kBound));
    EXPECT_EQ(frequencyKHz(mFd), 88000u) << "the tuner moves when the seek ends";
    v4l2_control antenna{kAntennaControl, 2};
    EXPECT_EQ(request(mFd, VIDIOC_S_CTRL, &antenna).value, 0);
    ASSERT_EQ(seeking.wait_for(kBound), std::future_status::ready);
    EXPECT_EQ(seeking.get().value, 0);
    EXPECT_EQ(frequencyKHz(mFd), 96000u);
    EXPECT_EQ(sim().state().seeksRunning, 0u);
}

TEST_F(SeekTest, ResetEndsAHeldSeek) {
    sim().holdSeeks();
    auto seeking = std::async(std::launch::async, [&] { return seek(mFd, true); });
    ASSERT_TRUE(sim().waitForHeldSeek(kBound));
    // A reset does not wait for releaseSeeks: it wakes the held seek, which returns EINTR to its
    // caller.
    sim().reset();
    ASSERT_EQ(seeking.wait_for(kBound), std::future_status::ready);
    EXPECT_EQ(seeking.get().error, EINTR);
    EXPECT_EQ(sim().state().seeksRunning, 0u);
    // Checked after the seek has returned, so the interrupted call must not add itself to the
    // journal the reset emptied.
    EXPECT_TRUE(sim().journal().empty());
}

}  // namespace
}  // namespace tunersim::test
