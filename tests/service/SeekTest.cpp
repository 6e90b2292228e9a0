// Seek and station search: direction, the request sent, the worker thread,
// failures, a seek refused while one runs, and what goes on during a search.
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "ServiceTestSupport.h"

namespace fmtest {
namespace {

class SeekTest : public ServiceTest {
protected:
    // Starts a search that the tuner holds until sim().releaseSeeks().
    void startHeldSearch(SEEK_DIRECTION direction = SEEK_UP) {
        sim().holdSeeks();
        ASSERT_TRUE(proxy->seekFM(0, direction));
        ASSERT_TRUE(sim().waitForHeldSeek(kBound));
    }

    Records waitForSeekEvent() {
        EXPECT_TRUE(timeline.waitFor([](const Records& records) {
            return std::any_of(records.begin(), records.end(), [](const Record& r) {
                return r.kind == Record::Kind::Event && r.event == 12;
            });
        })) << "no event 12";
        EXPECT_TRUE(waitForWorkerIdle());
        return timeline.all();
    }
};

struct Direction {
    const char* name;
    int arg;
    int direction;
    uint32_t upward;
    int foundKHz;
};

// From 87500: up finds 88100; down wraps around to 104000.
const Direction kDirections[] = {
    {"ZeroSeeksDown", 0, 0, 0, 104000},
    {"OneSeeksUp", 0, 1, 1, 88100},
    {"AnyOtherValueSeeksUp", 0, 2, 1, 88100},
    {"FirstArgumentIsIgnoredDown", 7, 0, 0, 104000},
    {"FirstArgumentIsIgnoredUp", -3, 1, 1, 88100},
};

class SeekDirectionTest : public SeekTest, public ::testing::WithParamInterface<Direction> {};

TEST_P(SeekDirectionTest, SeeksOnTheWorkerAndReportsTheStationFound) {
    const Direction& d = GetParam();
    powerOnAndOpen();

    EXPECT_TRUE(proxy->seekFM(d.arg, static_cast<SEEK_DIRECTION>(d.direction)));

    EXPECT_EQ(waitForSeekEvent(),
              (Records{Error("v_seek.reserved[1] = 5"), Event(12, 0, d.foundKHz)}));
    v4l2_hw_freq_seek expected;
    memset(&expected, 0, sizeof(expected));
    expected.type = V4L2_TUNER_RADIO;
    expected.seek_upward = d.upward;
    expected.wrap_around = 1;
    expected.reserved[1] = 5;
    const auto seeks = requests(VIDIOC_S_HW_FREQ_SEEK);
    ASSERT_EQ(seeks.size(), 1u);
    const v4l2_hw_freq_seek sent = seeks[0].as<v4l2_hw_freq_seek>();
    EXPECT_EQ(memcmp(&sent, &expected, sizeof(expected)), 0) << "seek_upward " << sent.seek_upward;
    EXPECT_EQ(requestNames(),
              (std::vector<std::string>{"VIDIOC_S_HW_FREQ_SEEK", "VIDIOC_G_FREQUENCY"}));
    EXPECT_EQ(state()["seeking"], "false");
}

INSTANTIATE_TEST_SUITE_P(Directions, SeekDirectionTest, ::testing::ValuesIn(kDirections),
                         [](const ::testing::TestParamInfo<Direction>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(SeekTest, OnAClosedRadioTheWorkerReportsFailure) {
    EXPECT_TRUE(proxy->seekFM(0, SEEK_UP));

    EXPECT_EQ(waitForSeekEvent(),
              (Records{Error("The device hasn't been opened yet!"), Event(12, 1, 0)}));
    EXPECT_TRUE(requestNames().empty());
    EXPECT_EQ(state()["seeking"], "false");
}

TEST_F(SeekTest, OnAnOpenButUnpoweredRadioTheSeekFails) {
    powerOnAndOpen();
    proxy->powerOffChip();
    timeline.clear();

    proxy->seekFM(0, SEEK_UP);

    EXPECT_EQ(waitForSeekEvent(), (Records{Error("v_seek.reserved[1] = 5"),
                                           Error("Failed to seek station"), Event(12, 1, 0)}));
}

class SeekFailureTest
    : public SeekTest,
      public ::testing::WithParamInterface<std::pair<unsigned long, const char*>> {};

TEST_P(SeekFailureTest, ReportsFailureAndEndsTheSearch) {
    const auto [request, message] = GetParam();
    powerOnAndOpen();
    sim().failRequest(request, ENODATA);

    proxy->seekFM(0, SEEK_UP);

    EXPECT_EQ(waitForSeekEvent(),
              (Records{Error("v_seek.reserved[1] = 5"), Error(message), Event(12, 1, 0)}));
    EXPECT_EQ(state()["seeking"], "false");
}

INSTANTIATE_TEST_SUITE_P(
    Requests, SeekFailureTest,
    ::testing::Values(std::make_pair(VIDIOC_S_HW_FREQ_SEEK, "Failed to seek station"),
                      std::make_pair(VIDIOC_G_FREQUENCY, "Failed to get frequency")));

TEST_F(SeekTest, ASeekWhileOneRunsStartsNoSecondSearch) {
    powerOnAndOpen();
    startHeldSearch(SEEK_UP);

    EXPECT_TRUE(proxy->seekFM(0, SEEK_DOWN));
    sim().releaseSeeks();

    EXPECT_EQ(waitForSeekEvent(),
              (Records{Error("v_seek.reserved[1] = 5"), Event(12, 0, 88100)}));
    EXPECT_EQ(requests(VIDIOC_S_HW_FREQ_SEEK).size(), 1u);
    timeline.clear();
    proxy->seekFM(0, SEEK_UP);
    EXPECT_EQ(waitForSeekEvent(),
              (Records{Error("v_seek.reserved[1] = 5"), Event(12, 0, 91000)}));
}

// The platform names the thread and sets its priority on a device.
TEST_F(SeekTest, TheWorkerRunsAsFMRadioServiceAtUrgentAudioPriority) {
    powerOnAndOpen();
    startHeldSearch();

    EXPECT_EQ(threadRuns(),
              (std::vector<ThreadRun>{{"FMRadioService", ANDROID_PRIORITY_URGENT_AUDIO, 0, NO_ERROR}}));
    sim().releaseSeeks();
    waitForSeekEvent();
}

TEST_F(SeekTest, StopSeekReportsFailureAndTheSearchRunsOn) {
    powerOnAndOpen();
    startHeldSearch();

    EXPECT_TRUE(proxy->stopSeekFM());
    EXPECT_EQ(timeline.calls(), (Records{Event(13, 1)}));
    sim().releaseSeeks();

    EXPECT_EQ(waitForSeekEvent(), (Records{Error("v_seek.reserved[1] = 5"), Event(13, 1),
                                           Event(12, 0, 88100)}));
}

TEST_F(SeekTest, TuningAndMutingDuringASearchReachTheDriverAtOnce) {
    powerOnAndOpen();
    startHeldSearch();

    proxy->setFMFreq(98100);
    proxy->setFMMute(FM_MUTE);

    EXPECT_EQ(timeline.calls(), (Records{Event(11, 0, 98100), Event(9, 0)}));
    EXPECT_EQ(sim().state().seeksHeld, 1u);
    EXPECT_TRUE(sim().state().muted);
}

// Closing the radio frees its descriptor number, which the next file opened
// in the process takes; the search must still reach the tuner, not that file.
TEST_F(SeekTest, ASearchKeepsReachingTheTunerWhenTheRadioIsClosedUnderIt) {
    proxy->powerOnChip();
    proxy->openFMRadio();
    int radioFd = -1;
    for (const tunersim::JournalEntry& entry : sim().journal()) {
        if (entry.kind == tunersim::JournalEntry::Kind::Open) radioFd = entry.result;
    }
    ASSERT_NE(radioFd, -1);
    startHeldSearch();
    timeline.clear();

    proxy->closeFMRadio();
    const int other = open("/dev/null", O_RDONLY);
    ASSERT_NE(other, -1);
    if (other != radioFd) {
        close(other);
        GTEST_SKIP() << "the freed descriptor " << radioFd << " was not reused";
    }
    sim().releaseSeeks();
    waitForSeekEvent();
    close(other);

    EXPECT_EQ(timeline.calls(), (Records{Event(3, 0), Event(1, 0), Event(12, 0, 88100)}));
    EXPECT_EQ(requests(VIDIOC_G_FREQUENCY).size(), 1u);
}

TEST_F(SeekTest, RssiPlaceholdersChangeNothing) {
    powerOnAndOpen();

    EXPECT_TRUE(proxy->setFMRssiThreshold(40));
    EXPECT_TRUE(proxy->getFMRssiLevel());
    proxy->setFMOutputMode(2);

    EXPECT_EQ(timeline.calls(), (Records{Event(21, 0)}));
    EXPECT_EQ(requests(VIDIOC_S_TUNER).at(0).as<v4l2_tuner>().signal, 15);
    EXPECT_EQ(requestNames(), (std::vector<std::string>{"VIDIOC_S_TUNER"}));
}

}  // namespace
}  // namespace fmtest
