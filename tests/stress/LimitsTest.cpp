// The transport's limits, reached through the FM service of a real
// fmradiod: a transaction over the size limit, a client that never reads
// (while it floods the service with one-way calls, or while others call),
// more calls waiting for replies than a connection allows, and callbacks
// held up while events pile up. The host keeps its bounds, cuts off the
// peer that does not read without holding up anyone else, and serves the
// next client.
#include <dirent.h>
#include <signal.h>

#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <memory>

#include <binder/Parcel.h>
#include <gtest/gtest.h>

#include "Connection.h"
#include "Frame.h"
#include "StressSupport.h"

namespace fmstress {
namespace {

using android::IBinder;
using android::Parcel;
using android::sp;
using android::status_t;
using fmradio::test::Process;
using fmradio::test::TempDir;
using fmradio::test::waitUntil;

constexpr uint32_t kSetFMFreq = IBinder::FIRST_CALL_TRANSACTION + 12;
constexpr uint32_t kGetFMBand = IBinder::FIRST_CALL_TRANSACTION + 5;
// Past the host's send timeout, with room for a loaded machine.
constexpr auto kCutOff = android::Connection::kSendTimeout * 3;

// A request of the service's carrying one int32 argument, padded to `size`
// bytes (the stub reads what it needs and ignores the rest).
void request(Parcel* data, int32_t argument, size_t size) {
    data->writeInterfaceToken(android::IFMRadioService::descriptor);
    data->writeInt32(argument);
    const std::vector<uint8_t> padding(size - data->dataSize(), 0);
    data->write(padding.data(), padding.size());
}

// Every thread of `pid` is stopped (state T in /proc).
bool allThreadsStopped(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (dir == nullptr) return false;
    bool stopped = true;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream stat(tasks + "/" + entry->d_name + "/stat");
        std::string line;
        std::getline(stat, line);
        // The state follows the command name, which is in parentheses.
        const size_t close = line.rfind(')');
        if (close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'T') {
            stopped = false;
        }
    }
    closedir(dir);
    return stopped;
}

class LimitsTest : public testing::Test {
protected:
    void SetUp() override {
        served = ServedHost::start(dir);
        ASSERT_NE(served, nullptr);
    }

    // A client that never reads, receiving the first station with RDS on,
    // and then flooding the service with `floodCalls` one-way calls.
    std::unique_ptr<Process> startStalledClient(long floodCalls) {
        std::unique_ptr<Process> client =
            startClient(dir, {"stall", std::to_string(kStations[0]), std::to_string(floodCalls)});
        if (client != nullptr && !printed(*client, "registered")) {
            ADD_FAILURE() << "the stalling client did not register: " << client->err();
            return nullptr;
        }
        return client;
    }

    // The client's connection ended, its death closed the radio, and the
    // host is as it was.
    void expectSettled() {
        EXPECT_TRUE(waitUntil([&] { return served->settled(); }, kCutOff)) << served->report();
    }

    // The host serves this process again: a whole session with its events.
    void expectAWholeSession() {
        served->registerAgain();
        const sp<android::IFMRadioService>& radio = served->radio();
        EXPECT_TRUE(radio->powerOnChip());
        EXPECT_TRUE(radio->openFMRadio());
        EXPECT_TRUE(radio->setFMFreq(kStations[2]));
        EXPECT_TRUE(radio->closeFMRadio());
        const CountingListener& listener = *served->listener();
        EXPECT_TRUE(waitUntil([&] { return listener.events(android::NOTIFY_POWER_OFF_CHIP) == 1; }));
        EXPECT_EQ(listener.events(android::NOTIFY_SET_FM_FREQ), 1);
        EXPECT_EQ(listener.failures(android::NOTIFY_SET_FM_FREQ), 0);
        EXPECT_EQ(listener.wrong(), "");
    }

    TempDir dir;
    std::unique_ptr<ServedHost> served;
};

TEST_F(LimitsTest, ATransactionOverTheSizeLimitIsRefusedAtTheSender) {
    const sp<IBinder>& service = served->service();
    ASSERT_TRUE(served->radio()->powerOnChip());
    ASSERT_TRUE(served->radio()->openFMRadio());
    const CountingListener& listener = *served->listener();

    for (uint32_t flags : {0u, static_cast<uint32_t>(IBinder::FLAG_ONEWAY)}) {
        Parcel big;
        Parcel reply;
        request(&big, static_cast<int32_t>(kStations[1]), android::kMaxTransactionSize + 4);
        EXPECT_EQ(android::FAILED_TRANSACTION, service->transact(kSetFMFreq, big, &reply, flags))
            << flags;
        // What the proxy reads from it: false.
        EXPECT_EQ(0, reply.readInt32());
    }
    // The connection is unharmed, and a request right at the limit is served.
    Parcel atTheLimit;
    Parcel reply;
    request(&atTheLimit, static_cast<int32_t>(kStations[2]), android::kMaxTransactionSize);
    ASSERT_EQ(android::NO_ERROR, service->transact(kSetFMFreq, atTheLimit, &reply));
    EXPECT_EQ(1, reply.readInt32());
    // Only that one reached the service.
    ASSERT_TRUE(waitUntil([&] { return listener.events(android::NOTIFY_SET_FM_FREQ) == 1; }));
    EXPECT_TRUE(served->radio()->getFMFreq());
    ASSERT_TRUE(waitUntil([&] { return listener.events(android::NOTIFY_GET_FM_FREQ) == 1; }));
    EXPECT_EQ(listener.events(android::NOTIFY_SET_FM_FREQ), 1);
    EXPECT_EQ(listener.failures(android::NOTIFY_GET_FM_FREQ), 0);
    EXPECT_TRUE(served->radio()->closeFMRadio());
    EXPECT_TRUE(waitUntil([&] { return served->settled(); })) << served->report();
}

// The client floods one-way calls and reads nothing, neither the events
// they make nor RDS: the host takes a bounded number before its socket is
// read no more, so the client's sends back up until it gives up on the
// host; or the host's sends to the client do, and the host cuts it off.
TEST_F(LimitsTest, AFloodFromAClientThatNeverReadsIsBoundedOnBothSides) {
    constexpr long kMostCalls = 1000000;
    std::unique_ptr<Process> client = startStalledClient(kMostCalls);
    ASSERT_NE(client, nullptr);
    ASSERT_TRUE(waitUntil([&] { return client->out().find("stopped ") != std::string::npos; }, kCutOff))
        << "the flood did not stop: " << client->out();
    long stoppedAt = -1;
    int status = 0;
    const std::string said = client->out();
    ASSERT_EQ(
        2, sscanf(said.substr(said.find("stopped ")).c_str(), "stopped %ld %d", &stoppedAt, &status));
    EXPECT_LT(stoppedAt, kMostCalls);
    // Its calls backed up until nothing moved for the send timeout, or the
    // host's sends to it did first and the host cut it off.
    EXPECT_TRUE(status == android::FAILED_TRANSACTION || status == android::DEAD_OBJECT) << status;
    expectSettled();
    expectAWholeSession();
}

// A client that never reads stays registered, so every event goes to it.
// The host keeps what the client's socket has no room for and cuts the
// client off once that stops moving or grows too long; no other caller
// waits for it meanwhile, so none comes near the send timeout.
TEST_F(LimitsTest, AClientThatNeverReadsHoldsUpNoOtherCaller) {
    std::unique_ptr<Process> client = startStalledClient(0);
    ASSERT_NE(client, nullptr);
    const sp<IBinder>& service = served->service();
    constexpr size_t kCallers = 4;
    std::atomic<bool> stop{false};
    std::atomic<int> unexpected{0};
    const auto held =
        std::chrono::duration_cast<std::chrono::milliseconds>(android::Connection::kSendTimeout) / 2;
    Watchdog watchdog(kCallers, held, nullptr);
    std::vector<std::thread> callers;
    for (size_t t = 0; t < kCallers; ++t) {
        callers.emplace_back([&, t] {
            while (!stop) {
                Parcel data;
                Parcel reply;
                data.writeInterfaceToken(android::IFMRadioService::descriptor);
                watchdog.begin(t, "getFMBand");
                const status_t status = service->transact(kGetFMBand, data, &reply);
                watchdog.end(t);
                if (status != android::NO_ERROR || reply.readInt32() != 1) ++unexpected;
            }
        });
    }
    const auto cutOff = [&] {
        const std::string log = served->host().process().err();
        return log.find("has read nothing for") != std::string::npos ||
               log.find("reads too slowly") != std::string::npos;
    };
    EXPECT_TRUE(waitUntil(cutOff, kCutOff)) << "the host did not cut the client off";
    stop = true;
    for (std::thread& t : callers) t.join();
    EXPECT_EQ(watchdog.hang(), "");
    EXPECT_EQ(unexpected, 0);
    expectSettled();
    expectAWholeSession();
}

// While the host is stopped, calls pile up: a connection lets
// kMaxPendingCalls of them wait and refuses the rest at once. Once the host
// runs again, every call that waited is answered.
TEST_F(LimitsTest, CallsBeyondThePendingLimitAreRefusedWhileTheHostIsStopped) {
    const sp<IBinder>& service = served->service();
    constexpr size_t kWaiting = android::Connection::kMaxPendingCalls;
    constexpr size_t kCallers = kWaiting + 16;
    std::atomic<size_t> refused{0};
    std::atomic<size_t> answered{0};
    std::atomic<size_t> unexpected{0};
    ASSERT_EQ(0, kill(served->pid(), SIGSTOP));
    struct Resume {
        pid_t pid;
        ~Resume() { kill(pid, SIGCONT); }
    } resume{served->pid()};
    // The stop takes effect on each thread on its own time: a call made
    // before the last stops could still be answered.
    ASSERT_TRUE(waitUntil([&] { return allThreadsStopped(served->pid()); }));
    std::vector<std::thread> callers;
    for (size_t t = 0; t < kCallers; ++t) {
        callers.emplace_back([&] {
            Parcel data;
            Parcel reply;
            data.writeInterfaceToken(android::IFMRadioService::descriptor);
            const status_t status = service->transact(kGetFMBand, data, &reply);
            if (status == android::FAILED_TRANSACTION) {
                ++refused;
            } else if (status == android::NO_ERROR && reply.readInt32() == 1) {
                ++answered;
            } else {
                ++unexpected;
            }
        });
    }
    struct Join {
        std::vector<std::thread>& threads;
        ~Join() {
            for (std::thread& t : threads) t.join();
        }
    } join{callers};

    EXPECT_TRUE(
        waitUntil([&] { return refused + answered + unexpected >= kCallers - kWaiting; }, kCutOff));
    // Nothing can be answered while the host is stopped: those were refused.
    EXPECT_EQ(refused, kCallers - kWaiting);
    EXPECT_EQ(answered, 0u);
    ASSERT_EQ(0, kill(served->pid(), SIGCONT));
    EXPECT_TRUE(waitUntil([&] { return refused + answered + unexpected == kCallers; }, kCutOff));
    EXPECT_EQ(answered, kWaiting);
    EXPECT_EQ(unexpected, 0u);
    EXPECT_EQ(refused, kCallers - kWaiting);
    expectAWholeSession();
}

// A callback held up while more events come than the connection queues,
// which then calls the host itself (as a listener that looks something up
// would), gets its answer.
TEST_F(LimitsTest, ACallbackHeldWhileEventsPileUpCanStillCallTheHost) {
    struct Hold {
        std::mutex lock;
        std::condition_variable changed;
        bool held = false;
        bool go = false;
        int answer = -1;
        size_t delivered = 0;
    };
    auto hold = std::make_shared<Hold>();
    sp<android::IFMRadioService> radio = served->radio();
    served->registerAgain([hold, radio](bool) {
        {
            std::unique_lock<std::mutex> lock(hold->lock);
            ++hold->delivered;
            hold->changed.notify_all();
            if (hold->held) return;
            hold->held = true;
            hold->changed.notify_all();
            hold->changed.wait(lock, [&] { return hold->go; });
        }
        const bool answer = radio->getFMRssiLevel();
        std::lock_guard<std::mutex> lock(hold->lock);
        hold->answer = answer;
        hold->changed.notify_all();
    });
    ASSERT_TRUE(radio->getFMBand());
    std::unique_lock<std::mutex> lock(hold->lock);
    ASSERT_TRUE(hold->changed.wait_for(lock, kCutOff, [&] { return hold->held; }));
    const size_t events = android::Connection::kMaxIncoming + 44;
    std::unique_ptr<Process> other = startClient(dir, {"events", std::to_string(events)});
    ASSERT_NE(other, nullptr);
    lock.unlock();
    ASSERT_TRUE(printed(*other, "sent " + std::to_string(events))) << other->err();
    lock.lock();
    hold->go = true;
    hold->changed.notify_all();
    EXPECT_TRUE(hold->changed.wait_for(lock, kCutOff, [&] { return hold->answer != -1; }))
        << "the callback's call has not returned";
    EXPECT_EQ(hold->answer, 1);
    // Every event is delivered too, so that none still runs as the test ends.
    EXPECT_TRUE(hold->changed.wait_for(lock, kCutOff, [&] { return hold->delivered > events; }));
}

}  // namespace
}  // namespace fmstress
