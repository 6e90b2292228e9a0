// Seek and station search: direction, the request sent, the worker thread,
// failures, a seek refused while one runs, and what goes on during a search.
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>

#include "ServiceTestSupport.h"

namespace fmtest {
namespace {

// A service whose worker can be held where a request may overtake it: before
// it takes its first job, and after it found its queue empty but before its
// thread has ended. A start refused by the platform opens the second gate,
// so the refused caller's next step meets a worker that goes on to end.
class GatedWorkerService : public FMRadioService {
public:
    Gate beforeJob;
    Gate beforeEnd;
    std::atomic<int> refusedStarts{0};

    status_t run(const char* name, int32_t priority, size_t stack) override {
        const status_t status = FMRadioService::run(name, priority, stack);
        if (status != NO_ERROR) {
            ++refusedStarts;
            beforeEnd.open();
        }
        return status;
    }

protected:
    status_t readyToRun() override {
        beforeJob.pass();
        return FMRadioService::readyToRun();
    }
    bool threadLoop() override {
        const bool more = FMRadioService::threadLoop();
        if (!more) beforeEnd.pass();
        return more;
    }
};

// Records like RecordingListener and asks for one more search, upward, from
// inside the first event 12 it receives.
class SeekAgainListener : public RecordingListener {
public:
    SeekAgainListener(Timeline& timeline, sp<IFMRadioService> service)
        : RecordingListener(timeline), mService(std::move(service)) {}

    void notify(int event, int arg1, int status, int value) override {
        RecordingListener::notify(event, arg1, status, value);
        if (event == NOTIFY_SEEK_FM && !mAsked.exchange(true)) {
            EXPECT_TRUE(mService->seekFM(0, SEEK_UP));
        }
    }

private:
    const sp<IFMRadioService> mService;
    std::atomic<bool> mAsked{false};
};

class SeekTest : public ServiceTest {
protected:
    // Starts a search that the tuner holds until sim().releaseSeeks().
    void startHeldSearch(SEEK_DIRECTION direction = SEEK_UP) {
        sim().holdSeeks();
        ASSERT_TRUE(proxy->seekFM(0, direction));
        ASSERT_TRUE(sim().waitForHeldSeek(kBound));
    }

    // Waits for `count` events 12 and for the worker to end.
    Records waitForSeekEvent(size_t count = 1) {
        EXPECT_TRUE(timeline.waitFor([count](const Records& records) {
            return static_cast<size_t>(
                       std::count_if(records.begin(), records.end(), [](const Record& r) {
                           return r.kind == Record::Kind::Event && r.event == 12;
                       })) >= count;
        })) << "fewer than "
            << count << " events 12";
        EXPECT_TRUE(waitForWorkerIdle());
        return timeline.all();
    }

    std::vector<uint32_t> seekDirectionsSent() {
        std::vector<uint32_t> upward;
        for (const auto& entry : requests(VIDIOC_S_HW_FREQ_SEEK)) {
            upward.push_back(entry.as<v4l2_hw_freq_seek>().seek_upward);
        }
        return upward;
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

    EXPECT_EQ(waitForSeekEvent(), (Records{Error("v_seek.reserved[1] = 5"), Event(12, 0, d.foundKHz)}));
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

class SeekFailureTest : public SeekTest,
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

    EXPECT_EQ(waitForSeekEvent(), (Records{Error("v_seek.reserved[1] = 5"), Event(12, 0, 88100)}));
    EXPECT_EQ(requests(VIDIOC_S_HW_FREQ_SEEK).size(), 1u);
    timeline.clear();
    proxy->seekFM(0, SEEK_UP);
    EXPECT_EQ(waitForSeekEvent(), (Records{Error("v_seek.reserved[1] = 5"), Event(12, 0, 91000)}));
}

// Refused before the worker has even read the first request's direction.
TEST_F(SeekTest, ASeekRefusedBeforeTheSearchStartsLeavesItsDirection) {
    sp<GatedWorkerService> gated = new GatedWorkerService();
    useService(gated);
    powerOnAndOpen();
    gated->beforeJob.arm();
    ASSERT_TRUE(proxy->seekFM(0, SEEK_UP));
    ASSERT_TRUE(gated->beforeJob.waitArrived());

    EXPECT_TRUE(proxy->seekFM(0, SEEK_DOWN));
    gated->beforeJob.open();

    EXPECT_EQ(waitForSeekEvent(), (Records{Error("v_seek.reserved[1] = 5"), Event(12, 0, 88100)}));
    EXPECT_EQ(seekDirectionsSent(), (std::vector<uint32_t>{1}));
}

TEST_F(SeekTest, ASeekAskedForByTheListenerOfEvent12IsCarriedOut) {
    client->setListener(new SeekAgainListener(timeline, proxy));
    powerOnAndOpen();

    EXPECT_TRUE(proxy->seekFM(0, SEEK_UP));

    const Records seek = {Error("v_seek.reserved[1] = 5")};
    EXPECT_EQ(waitForSeekEvent(2),
              seek + Records{Event(12, 0, 88100)} + seek + Records{Event(12, 0, 91000)});
    EXPECT_EQ(seekDirectionsSent(), (std::vector<uint32_t>{1, 1}));
    EXPECT_EQ(state()["seeking"], "false");
}

// A platform that cannot start the worker: every seek fails at once.
class NoWorkerService : public FMRadioService {
public:
    status_t run(const char*, int32_t, size_t) override { return UNKNOWN_ERROR; }
};

// The failure is reported from seekFM() itself, to the listener, which seeks
// again from it: that second failure follows the first event rather than
// re-entering the client's lock (a deadlock) or the listener.
TEST_F(SeekTest, WithoutAWorkerASeekFromEvent12IsReportedAfterTheFirst) {
    useService(new NoWorkerService());
    client->setListener(new SeekAgainListener(timeline, proxy));
    powerOnAndOpen();

    EXPECT_TRUE(proxy->seekFM(0, SEEK_UP));

    EXPECT_EQ(timeline.all(), (Records{Event(12, 1, 0), Event(12, 1, 0)}));
    EXPECT_TRUE(requests(VIDIOC_S_HW_FREQ_SEEK).empty());
    timeline.clear();
    EXPECT_TRUE(proxy->seekFM(0, SEEK_DOWN));
    EXPECT_EQ(timeline.all(), (Records{Event(12, 1, 0)})) << "the next search is asked for anew";
}

// A listener of event 12 that calls another service of this process, whose
// own client hears of it there, and then, given a service, seeks again.
class OtherServiceThenSeekListener : public RecordingListener {
public:
    OtherServiceThenSeekListener(Timeline& timeline, sp<FMRadioService> other,
                                 sp<IFMRadioService> seekOn)
        : RecordingListener(timeline), mOther(std::move(other)), mSeekOn(std::move(seekOn)) {}

    void notify(int event, int arg1, int status, int value) override {
        RecordingListener::notify(event, arg1, status, value);
        if (event != NOTIFY_SEEK_FM || mCalled.exchange(true)) return;
        mOther->powerOffChip();
        if (mSeekOn != nullptr) {
            EXPECT_TRUE(mSeekOn->seekFM(0, SEEK_UP));
        }
    }

private:
    const sp<FMRadioService> mOther;
    const sp<IFMRadioService> mSeekOn;
    std::atomic<bool> mCalled{false};
};

// The other service's client, which seeks on the first service from the
// event it hears.
class SeekOnFirstEventListener : public RecordingListener {
public:
    SeekOnFirstEventListener(Timeline& timeline, sp<IFMRadioService> service)
        : RecordingListener(timeline), mService(std::move(service)) {}

    void notify(int event, int arg1, int status, int value) override {
        RecordingListener::notify(event, arg1, status, value);
        if (!mAsked.exchange(true)) {
            EXPECT_TRUE(mService->seekFM(0, SEEK_DOWN));
        }
    }

private:
    const sp<IFMRadioService> mService;
    std::atomic<bool> mAsked{false};
};

struct NestedCase {
    const char* name;
    // Who seeks again: the first service's listener after its call to the
    // other service, or the other service's listener inside it.
    bool otherSeeks;
};

void PrintTo(const NestedCase& c, std::ostream* os) {
    *os << c.name;
}

class NestedServiceTest : public SeekTest, public testing::WithParamInterface<NestedCase> {};

// Another service's event, delivered inside this one's, must not make this
// one forget that it is delivering: the failure of the second seek follows
// the first event rather than taking the client's lock again, which this
// thread holds.
TEST_P(NestedServiceTest, ASecondFailureFollowsTheFirstEvent) {
    useService(new NoWorkerService());
    sp<FMRadioService> other = new FMRadioService();
    Timeline otherTimeline;
    sp<FMRadioClient> otherClient = new FMRadioClient();
    if (GetParam().otherSeeks) {
        otherClient->setListener(new SeekOnFirstEventListener(otherTimeline, proxy));
    } else {
        otherClient->setListener(new RecordingListener(otherTimeline));
    }
    other->setFMRadioClient(otherClient);
    client->setListener(
        new OtherServiceThenSeekListener(timeline, other, GetParam().otherSeeks ? nullptr : proxy));
    powerOnAndOpen();

    std::promise<bool> asked;
    std::future<bool> seek = asked.get_future();
    std::thread([&asked, service = proxy] { asked.set_value(service->seekFM(0, SEEK_UP)); }).detach();
    if (seek.wait_for(kBound) != std::future_status::ready) {
        // The thread is stuck on the client's lock, which nothing will free.
        std::fprintf(stderr, "the second seek deadlocked on the client's lock\n");
        std::fflush(nullptr);
        std::_Exit(1);
    }
    EXPECT_TRUE(seek.get());
    EXPECT_EQ(timeline.calls(), (Records{Event(12, 1, 0), Event(12, 1, 0)}));
    EXPECT_EQ(otherTimeline.calls(), (Records{Event(1, 0)}));
}

INSTANTIATE_TEST_SUITE_P(Listeners, NestedServiceTest,
                         testing::Values(NestedCase{"FirstSeeksAfterTheOther", false},
                                         NestedCase{"OtherSeeksOnTheFirst", true}),
                         [](const testing::TestParamInfo<NestedCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(SeekTest, ASeekWhileTheWorkerIsEndingWaitsForItAndStartsAnother) {
    sp<GatedWorkerService> gated = new GatedWorkerService();
    useService(gated);
    powerOnAndOpen();
    gated->beforeEnd.arm();
    ASSERT_TRUE(proxy->seekFM(0, SEEK_UP));
    ASSERT_TRUE(timeline.waitForRecord(Event(12, 0, 88100)));
    ASSERT_TRUE(gated->beforeEnd.waitArrived());

    EXPECT_TRUE(proxy->seekFM(0, SEEK_DOWN));

    EXPECT_EQ(gated->refusedStarts, 1) << "the second seek did not meet the ending worker";
    const Records seek = {Error("v_seek.reserved[1] = 5")};
    EXPECT_EQ(waitForSeekEvent(2),
              seek + Records{Event(12, 0, 88100)} + seek + Records{Event(12, 0, 104000)});
    EXPECT_EQ(seekDirectionsSent(), (std::vector<uint32_t>{1, 0}));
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

    EXPECT_EQ(waitForSeekEvent(),
              (Records{Error("v_seek.reserved[1] = 5"), Event(13, 1), Event(12, 0, 88100)}));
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
