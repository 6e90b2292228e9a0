// Several binder threads at once: the device lock is not held while the
// client is called, registrations leave one death link, and a storm of mixed
// operations during searches and RDS relaying keeps every event, leaks no
// descriptor and leaves a working service (run it under the thread sanitizer).
#include <linux/videodev2.h>

#include <array>
#include <atomic>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "ServiceTestSupport.h"

namespace fmtest {
namespace {

using ConcurrencyTest = ServiceTest;

// Holds the thread that delivers `event` inside the callback until released.
class BlockingListener : public FMRadioListener {
public:
    explicit BlockingListener(int event) : mEvent(event) { mGate.arm(); }

    void notify(int event, int, int, int) override {
        if (event == mEvent) mGate.pass();
    }
    void sendRdsInfo(const char*, int) override {}
    void sendRdsRawData(const char*, int) override {}

    bool waitEntered() { return mGate.waitArrived(); }
    void release() { mGate.open(); }

private:
    const int mEvent;
    Gate mGate;
};

TEST_F(ConcurrencyTest, AClientSlowToTakeAnEventHoldsUpNoDeviceRequest) {
    powerOnAndOpen();
    sp<BlockingListener> slow = new BlockingListener(NOTIFY_SET_FM_FREQ);
    client->setListener(slow);
    std::thread tuning([&] { proxy->setFMFreq(98100); });
    ASSERT_TRUE(slow->waitEntered());

    std::atomic<bool> done{false};
    std::thread antenna([&] {
        EXPECT_TRUE(proxy->setAntenna(1));
        done = true;
    });
    const bool answered = pollUntil([&] { return done.load(); });
    slow->release();
    tuning.join();
    antenna.join();

    EXPECT_TRUE(answered) << "setAntenna waited for the client to take event 11";
    EXPECT_EQ(requests(VIDIOC_S_CTRL).size(), 1u);
}

TEST_F(ConcurrencyTest, ConcurrentRegistrationsLeaveOneDeathLinkOnTheClientRegistered) {
    struct Remote {
        Timeline timeline;
        sp<FMRadioClient> client = new FMRadioClient();
        sp<RemoteClientBinder> binder;
        sp<IFMRadioClient> proxy;
    };
    std::vector<std::unique_ptr<Remote>> remotes;
    for (int i = 0; i < 8; ++i) {
        auto remote = std::make_unique<Remote>();
        remote->client->setListener(new RecordingListener(remote->timeline));
        remote->binder = new RemoteClientBinder(sp<IBinder>(remote->client.get()));
        remote->proxy = IFMRadioClient::asInterface(remote->binder);
        remotes.push_back(std::move(remote));
    }

    std::vector<std::thread> binderThreads;
    for (int round = 0; round < 20; ++round) {
        for (auto& remote : remotes) {
            binderThreads.emplace_back([&] { proxy->setFMRadioClient(remote->proxy); });
        }
        for (std::thread& t : binderThreads) t.join();
        binderThreads.clear();
    }
    proxy->powerOnChip();

    size_t links = 0;
    for (auto& remote : remotes) {
        links += remote->binder->linkCount();
        const bool registered = remote->timeline.calls() == Records{Event(0, 0)};
        EXPECT_EQ(remote->binder->linkCount(), registered ? 1u : 0u);
    }
    EXPECT_EQ(links, 1u);
}

// Events per code, and the raw data, from any number of threads.
class CountingListener : public FMRadioListener {
public:
    void notify(int event, int arg1, int status, int) override {
        if (event < 0 || event >= static_cast<int>(events.size()) || arg1 != 0 || status < 0 ||
            status > 1) {
            ++malformed;
            return;
        }
        ++events[event];
    }
    void sendRdsInfo(const char*, int) override { ++malformed; }
    void sendRdsRawData(const char* data, int length) override {
        if (length == 8) {
            ++groups;
        } else if (length == 1 && data[0] == 0) {
            ++emptyPackets;
        } else {
            ++malformed;
        }
    }

    std::array<std::atomic<int>, 22> events{};
    std::atomic<int> groups{0};
    std::atomic<int> emptyPackets{0};
    std::atomic<int> malformed{0};
};

enum Op {
    SetFreq,
    GetFreq,
    Mute,
    OutputMode,
    Antenna,
    Seek,
    Enable,
    Disable,
    Band,
    Open,
    PowerOn,
    kOps
};

TEST_F(ConcurrencyTest, MixedOperationsDuringSearchesAndRdsKeepEveryEventAndLeakNothing) {
    tunersim::Settings settings = sim().settings();
    settings.rdsGroupsPerSecond = 500;
    settings.seekStepTime = std::chrono::microseconds(200);
    ASSERT_TRUE(sim().setSettings(settings));
    ASSERT_TRUE(sim().waitForOpenFiles(0, kBound));
    const int baseline = openDescriptors();
    sp<CountingListener> counts = new CountingListener();
    client->setListener(counts);
    proxy->powerOnChip();
    proxy->openFMRadio();
    proxy->setFMFreq(88100);
    proxy->enableRds();
    ASSERT_TRUE(pollUntil([&] { return counts->groups >= 5; })) << "no RDS group was relayed";

    constexpr int kThreads = 8;
    constexpr int kIterations = 250;
    constexpr unsigned int kStations[] = {88100, 91000, 100100};
    std::array<std::atomic<int>, kOps> calls{};
    std::atomic<int> closes{0};
    std::atomic<int> falseAnswers{0};
    std::vector<std::thread> binderThreads;
    for (int t = 0; t < kThreads; ++t) {
        binderThreads.emplace_back([&, t] {
            std::mt19937 random(t + 1);
            for (int i = 0; i < kIterations; ++i) {
                if (t == 0 && i % 50 == 49) {
                    proxy->closeFMRadio();
                    ++closes;
                }
                const int op = static_cast<int>(random() % kOps);
                ++calls[op];
                bool answer = true;
                switch (op) {
                    case SetFreq:
                        answer = proxy->setFMFreq(random() % 2 ? kStations[random() % 3]
                                                               : 87500 + random() % 20501);
                        break;
                    case GetFreq: answer = proxy->getFMFreq(); break;
                    case Mute: answer = proxy->setFMMute(MUTE_MODE(random() % 2)); break;
                    case OutputMode: proxy->setFMOutputMode(random() % 3); break;
                    case Antenna: proxy->setAntenna(random() % 2); break;
                    case Seek: answer = proxy->seekFM(0, SEEK_DIRECTION(random() % 2)); break;
                    case Enable: proxy->enableRds(); break;
                    case Disable: answer = proxy->disableRds(); break;
                    case Band: answer = proxy->getFMBand(); break;
                    case Open: answer = proxy->openFMRadio(); break;
                    case PowerOn: answer = proxy->powerOnChip(); break;
                }
                if (!answer) ++falseAnswers;
            }
        });
    }
    for (std::thread& t : binderThreads) t.join();
    ASSERT_TRUE(waitForWorkerIdle());

    EXPECT_EQ(falseAnswers, 0);
    EXPECT_EQ(counts->malformed, 0);
    EXPECT_EQ(counts->events[NOTIFY_SET_FM_FREQ], calls[SetFreq] + 1);
    EXPECT_EQ(counts->events[NOTIFY_GET_FM_FREQ], calls[GetFreq]);
    EXPECT_EQ(counts->events[NOTIFY_SET_FM_MUTE], calls[Mute]);
    EXPECT_EQ(counts->events[NOTIFY_SET_FM_OUTPUT_MODE], calls[OutputMode]);
    EXPECT_EQ(counts->events[NOTIFY_GET_FM_BAND], calls[Band]);
    EXPECT_EQ(counts->events[NOTIFY_OPEN_FM_RADIO], calls[Open] + 1);
    EXPECT_EQ(counts->events[NOTIFY_POWER_ON_CHIP], calls[PowerOn] + 1);
    EXPECT_EQ(counts->events[NOTIFY_CLOSE_FM_RADIO], closes);
    EXPECT_EQ(counts->events[NOTIFY_POWER_OFF_CHIP], closes);
    EXPECT_LE(counts->events[NOTIFY_SEEK_FM], calls[Seek]);

    proxy->disableRds();
    proxy->closeFMRadio();
    sim().injectRead({});
    ASSERT_TRUE(waitForRdsThread(false));
    ASSERT_TRUE(sim().waitForOpenFiles(0, kBound));
    EXPECT_EQ(openDescriptors(), baseline);

    client->setListener(new RecordingListener(timeline));
    timeline.clear();
    proxy->powerOnChip();
    proxy->openFMRadio();
    proxy->setFMFreq(98100);
    EXPECT_EQ(timeline.calls(),
              (Records{Event(0, 0), Event(2, 0), EmptyPacket(), Event(11, 0, 98100)}));
}

// Asks for the next search from inside each event 12, alternating the
// direction, until it has asked `chain` times.
class ChainedSeekListener : public FMRadioListener {
public:
    ChainedSeekListener(sp<IFMRadioService> service, int chain)
        : mService(std::move(service)), mRemaining(chain) {}

    void notify(int event, int, int, int) override {
        if (event != NOTIFY_SEEK_FM) return;
        const int answered = ++answers;
        if (mRemaining.fetch_sub(1) > 0) mService->seekFM(0, SEEK_DIRECTION(answered % 2));
    }
    void sendRdsInfo(const char*, int) override {}
    void sendRdsRawData(const char*, int) override {}

    std::atomic<int> answers{0};

private:
    const sp<IFMRadioService> mService;
    std::atomic<int> mRemaining;
};

// Every seek made from the listener of the last one's event is answered,
// whatever RDS, closing and reopening do meanwhile, and the service ends in
// one of its device states.
TEST_F(ConcurrencyTest, SeeksChainedFromTheirEventsAreAllAnsweredWhileRdsTogglesAndTheRadioCloses) {
    tunersim::Settings settings = sim().settings();
    settings.rdsGroupsPerSecond = 500;
    settings.seekStepTime = std::chrono::microseconds(100);
    ASSERT_TRUE(sim().setSettings(settings));
    constexpr int kChain = 150;
    sp<ChainedSeekListener> chain = new ChainedSeekListener(proxy, kChain);
    client->setListener(chain);
    proxy->powerOnChip();
    proxy->openFMRadio();
    proxy->enableRds();

    std::atomic<bool> done{false};
    std::vector<std::thread> binderThreads;
    binderThreads.emplace_back([&] {
        while (!done) {
            proxy->disableRds();
            proxy->enableRds();
        }
    });
    binderThreads.emplace_back([&] {
        while (!done) {
            proxy->closeFMRadio();
            proxy->powerOnChip();
            proxy->openFMRadio();
        }
    });
    binderThreads.emplace_back([&] {
        for (unsigned int i = 0; !done; ++i) proxy->setFMFreq(88100 + 100 * (i % 200));
    });
    EXPECT_TRUE(proxy->seekFM(0, SEEK_UP));
    const bool allAnswered = pollUntil([&] { return chain->answers == kChain + 1; });
    done = true;
    for (std::thread& t : binderThreads) t.join();
    ASSERT_TRUE(waitForWorkerIdle());

    EXPECT_TRUE(allAnswered) << chain->answers << " of " << kChain + 1 << " seeks answered";
    EXPECT_EQ(chain->answers, kChain + 1);
    ServiceState now = state();
    EXPECT_EQ(now["seeking"], "false");
    // poweredOn, radioOpen and the device of Off, Powered, Receiving,
    // Transmitting and Open-unpowered.
    const std::set<std::string> kDeviceStates = {"false false closed", "true false open",
                                                 "true true open", "false true open",
                                                 "false true closed"};
    const std::string device = now["poweredOn"] + " " + now["radioOpen"] + " " + now["device"];
    EXPECT_EQ(kDeviceStates.count(device), 1u) << device;

    client->setListener(new RecordingListener(timeline));
    proxy->closeFMRadio();
    proxy->powerOnChip();
    proxy->openFMRadio();
    timeline.clear();
    proxy->seekFM(0, SEEK_UP);
    EXPECT_TRUE(timeline.waitFor([](const Records& records) {
        return std::any_of(records.begin(), records.end(), [](const Record& r) {
            return r.kind == Record::Kind::Event && r.event == 12 && r.status == 0;
        });
    })) << "the service no longer seeks";
}

}  // namespace
}  // namespace fmtest
