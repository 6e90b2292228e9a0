// fmradiod killed with SIGKILL while its clients are busy: one of this
// process's threads inside a call that waits in the host, others calling in a
// loop, RDS flowing and callbacks calling the host from within, and a second
// client process calling. Every call returns false promptly once the host is
// gone, later calls too, and nothing hangs.
#include <signal.h>
#include <sys/wait.h>

#include <condition_variable>
#include <memory>
#include <random>

#include <gtest/gtest.h>

#include "Connection.h"
#include "SimulatedHost.h"
#include "StressSupport.h"
#include "client/FMRadioClient.h"

namespace fmstress {
namespace {

using android::sp;
using fmradio::test::Process;
using fmradio::test::SimulatedHost;
using fmradio::test::TempDir;
using fmradio::test::waitUntil;

constexpr int kRounds = 3;
constexpr size_t kCallers = 4;
// Well inside the 2 s that the host's powerOffChip waits for an RDS thread
// that no block reaches, so that call is still in the host when it dies.
constexpr std::chrono::milliseconds kLatestKill{300};
// A call still not back this long after the host died hangs.
constexpr std::chrono::milliseconds kHang{5000};

class DeathCounter : public android::IBinder::DeathRecipient {
public:
    void binderDied(const android::wp<android::IBinder>&) override { ++deaths; }
    std::atomic<int> deaths{0};
};

// What the threads of one round share. Each thread holds it, so a thread
// left behind by a failing round never outlives what it uses.
struct Round {
    sp<android::IFMRadioService> radio;
    Watchdog watchdog{kCallers + 1, kHang, nullptr};
    std::atomic<bool> hostKilled{false};  // set once the host is reaped
    std::atomic<bool> stop{false};        // a round that failed early ends its threads
    std::atomic<int> trueAfterKill{0};
    std::atomic<int> groups{0};
    std::atomic<int> inCallbackCalls{0};  // calls under way inside callbacks
    std::atomic<size_t> finished{0};
    std::atomic<int> wrongAfterFalse{0};
    std::atomic<int> powerOffAnswer{-1};

    // Calls once and counts a true answer to a call made after the host died.
    bool call(const std::function<bool()>& operation) {
        const bool killedBefore = hostKilled;
        const bool answer = operation();
        if (answer && killedBefore) ++trueAfterKill;
        return answer;
    }
    bool allReturned() const { return finished == kCallers && powerOffAnswer != -1; }
};

class HostKillTest : public testing::Test {
protected:
    void SetUp() override { startBinderPool(); }

    void killDuringWork(std::chrono::milliseconds killDelay);

    TempDir dir;
};

void HostKillTest::killDuringWork(std::chrono::milliseconds killDelay) {
    // Over a driver whose RDS read no signal ends (see the power-off below).
    std::unique_ptr<SimulatedHost> host =
        SimulatedHost::start(dir, "stress.stations", {}, {"TUNER_SIM_RDS_READS_INTERRUPTIBLE=0"});
    ASSERT_NE(host, nullptr);
    sp<android::IBinder> service = findService();
    ASSERT_NE(service, nullptr);
    sp<DeathCounter> deaths = new DeathCounter();
    ASSERT_EQ(android::NO_ERROR, service->linkToDeath(deaths));

    auto round = std::make_shared<Round>();
    round->radio = android::IFMRadioService::asInterface(service);
    sp<CountingListener> listener = new CountingListener();
    // Every tenth RDS callback calls the host from within, as a listener
    // that looks something up when RDS changes would.
    listener->hook = [round](bool rds) {
        if (!rds || ++round->groups % 10 != 0) return;
        ++round->inCallbackCalls;
        round->call([&] { return round->radio->getFMRssiLevel(); });
        --round->inCallbackCalls;
    };
    sp<android::FMRadioClient> client = new android::FMRadioClient();
    client->setListener(listener);
    round->radio->setFMRadioClient(client);
    ASSERT_TRUE(round->radio->powerOnChip());
    ASSERT_TRUE(round->radio->openFMRadio());
    ASSERT_TRUE(round->radio->setFMFreq(kStations[0]));
    ASSERT_TRUE(round->radio->enableRds());
    ASSERT_TRUE(waitUntil([&] { return listener->groups() >= 20; })) << "no RDS came";

    std::unique_ptr<Process> other = startClient(dir, {"query"});
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(printed(*other, "querying")) << other->err();

    // The callers: this process's threads in a loop of calls; each stops at
    // its first false answer and makes three more calls, which must answer
    // false too.
    std::vector<std::thread> threads;
    for (size_t t = 0; t < kCallers; ++t) {
        threads.emplace_back([round, t] {
            // Calls that answer true whatever the radio's state; most send
            // no event, so that callbacks come about as fast as they are taken.
            const std::vector<std::function<bool()>> calls = {
                [&] { return round->radio->getFMRssiLevel(); },
                [&] { return round->radio->setFMRssiThreshold(15); },
                [&] { return round->radio->getFMRssiLevel(); },
                [&] { return round->radio->setFMRssiThreshold(20); },
                [&] { return round->radio->getFMFreq(); },
            };
            size_t i = t;
            for (bool answer = true; answer && !round->stop; ++i) {
                round->watchdog.begin(t, "a caller's call");
                answer = round->call(calls[i % calls.size()]);
                round->watchdog.end(t);
            }
            for (int more = 0; more < 3; ++more) {
                round->watchdog.begin(t, "a call after the host died");
                if (round->call(calls[(i + more) % calls.size()])) ++round->wrongAfterFalse;
                round->watchdog.end(t);
            }
            ++round->finished;
        });
    }
    // The call that waits in the host: power-off tells the RDS thread to
    // stop, and waits (2 s) for it; off the station no block comes to end
    // its read. RDS and the callbacks it brings stop there.
    ASSERT_TRUE(round->radio->setFMFreq(97000));
    threads.emplace_back([round] {
        round->watchdog.begin(kCallers, "powerOffChip");
        round->powerOffAnswer = round->call([&] { return round->radio->powerOffChip(); });
        round->watchdog.end(kCallers);
    });
    // However the round ends, its threads end, or are left behind holding
    // only the round.
    struct Ending {
        Round& round;
        std::vector<std::thread>& threads;
        ~Ending() {
            round.stop = true;
            const bool returned = waitUntil([&] { return round.allReturned(); }, kHang * 2);
            for (std::thread& t : threads) {
                if (returned) {
                    t.join();
                } else {
                    t.detach();
                }
            }
        }
    } ending{*round, threads};

    ASSERT_TRUE(host->waitForLog("powerOffChip, waiting for quit of RDS thread ..."));
    std::this_thread::sleep_for(killDelay);
    host->process().signal(SIGKILL);
    int status = 0;
    ASSERT_TRUE(host->process().waitExit(&status));
    round->hostKilled = true;

    // Every call returns: each caller's, the one waiting in the host and
    // those made inside callbacks.
    EXPECT_TRUE(
        waitUntil([&] { return round->allReturned() && round->inCallbackCalls == 0; }, kHang * 2))
        << round->watchdog.hang();
    EXPECT_EQ(round->watchdog.hang(), "");
    EXPECT_EQ(round->powerOffAnswer, 0) << "powerOffChip was not in the host when it died";
    EXPECT_EQ(round->wrongAfterFalse, 0);
    EXPECT_TRUE(waitUntil([&] { return deaths->deaths == 1; }));
    // The other client saw its calls fail, and go on failing.
    int otherStatus = 0;
    ASSERT_TRUE(other->waitExit(&otherStatus, kHang * 2)) << other->out();
    EXPECT_TRUE(WIFEXITED(otherStatus) && WEXITSTATUS(otherStatus) == 0)
        << other->out() << other->err();
    EXPECT_NE(other->out().find("service died after"), std::string::npos) << other->out();
    // Later calls answer false at once.
    EXPECT_FALSE(round->call([&] { return round->radio->getFMFreq(); }));
    EXPECT_EQ(round->trueAfterKill, 0);
    EXPECT_FALSE(service->isBinderAlive());
    EXPECT_EQ(listener->wrong(), "");
}

TEST_F(HostKillTest, EveryCallEndsFalsePromptlyWhenTheHostDiesInCallsCallbacksAndRds) {
    std::mt19937 random(seed());
    for (int r = 0; r < kRounds; ++r) {
        const std::chrono::milliseconds delay(random() % kLatestKill.count());
        SCOPED_TRACE("round " + std::to_string(r) + ", killed " + std::to_string(delay.count()) +
                     " ms after powerOffChip began to wait");
        ASSERT_NO_FATAL_FAILURE(killDuringWork(delay));
    }
}

// A client whose callback is held up while events keep coming: once the
// callbacks waiting behind it fill its connection's queue, the connection
// stops reading. When the host then dies, the client must learn of it at
// once, not when the callback returns: a waiting call returns, the death
// notice comes and later calls fail.
TEST_F(HostKillTest, AClientHoldingACallbackStillLearnsOfTheHostsDeath) {
    std::unique_ptr<SimulatedHost> host = SimulatedHost::start(dir, "stress.stations");
    ASSERT_NE(host, nullptr);
    sp<android::IBinder> service = findService();
    ASSERT_NE(service, nullptr);
    sp<DeathCounter> deaths = new DeathCounter();
    ASSERT_EQ(android::NO_ERROR, service->linkToDeath(deaths));
    sp<android::IFMRadioService> radio = android::IFMRadioService::asInterface(service);

    struct Hold {
        std::mutex lock;
        std::condition_variable changed;
        bool held = false;
        bool released = false;
    };
    auto hold = std::make_shared<Hold>();
    sp<CountingListener> listener = new CountingListener();
    listener->hook = [hold](bool) {
        std::unique_lock<std::mutex> lock(hold->lock);
        if (hold->held) return;
        hold->held = true;
        hold->changed.notify_all();
        hold->changed.wait(lock, [&] { return hold->released; });
    };
    struct Release {
        Hold& hold;
        ~Release() {
            std::lock_guard<std::mutex> lock(hold.lock);
            hold.released = true;
            hold.changed.notify_all();
        }
    } release{*hold};
    sp<android::FMRadioClient> client = new android::FMRadioClient();
    client->setListener(listener);
    radio->setFMRadioClient(client);
    ASSERT_TRUE(radio->getFMBand());
    {
        std::unique_lock<std::mutex> lock(hold->lock);
        ASSERT_TRUE(hold->changed.wait_for(lock, kHang, [&] { return hold->held; }));
    }
    // More events than the connection queues, so that it pauses.
    const size_t events = android::Connection::kMaxIncoming + 44;
    std::unique_ptr<Process> other = startClient(dir, {"events", std::to_string(events)});
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(printed(*other, "sent " + std::to_string(events))) << other->err();
    std::atomic<int> answer{-1};
    std::thread caller([radio, &answer] { answer = radio->getFMRssiLevel(); });

    host->process().signal(SIGKILL);
    int status = 0;
    ASSERT_TRUE(host->process().waitExit(&status));
    EXPECT_TRUE(waitUntil([&] { return answer != -1; }, kHang)) << "the call has not returned";
    EXPECT_TRUE(waitUntil([&] { return deaths->deaths == 1; }, kHang)) << "no death notice";
    {
        std::lock_guard<std::mutex> lock(hold->lock);
        hold->released = true;
        hold->changed.notify_all();
    }
    caller.join();
    // The call may have been answered before the kill; after it, calls fail.
    EXPECT_FALSE(radio->getFMRssiLevel());
}

}  // namespace
}  // namespace fmstress
