// Binder between processes under concurrent use: many callers on one
// connection, replies that come back out of order, one-way streams beside
// two-way calls, callbacks that call back, a server that dies under load and
// a connection held up by a flood. Each case checks that every message
// reaches its own receiver exactly once, in the order owed.
//
// Callers run on threads started together; their futures are declared
// before the peer, so that a failing case kills the peer (ending the calls
// with DEAD_OBJECT) before it waits for them.
#include <binder/BpBinder.h>
#include <binder/HostExtensions.h>
#include <binder/Parcel.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <future>
#include <memory>
#include <numeric>
#include <ostream>
#include <string>
#include <vector>

#include "Connection.h"
#include "Peer.h"
#include "TestService.h"
#include "TransportEnvironment.h"
#include "TransportSupport.h"

namespace android {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kSlowdown = 4;
#else
constexpr int kSlowdown = 1;
#endif

// A count of calls, smaller where sanitizers slow every call down.
constexpr int scaled(int count) {
    return count / kSlowdown;
}

// A value no other caller and round sends.
int32_t valueOf(int caller, int round) {
    return caller * 100000 + round;
}

// What a kEchoValue call came back with.
struct Echo {
    status_t status = UNKNOWN_ERROR;
    int32_t value = -1;
    int32_t rank = -1;
};

Echo echo(const sp<IBinder>& service, int32_t value, int32_t group = 0) {
    Parcel data;
    Parcel reply;
    request(&data)->writeInt32(value);
    data.writeInt32(group);
    Echo result;
    result.status = service->transact(kEchoValue, data, &reply);
    result.value = reply.readInt32();
    result.rank = reply.readInt32();
    return result;
}

// Runs body(0) to body(count - 1), each on its own thread, all let go at once.
template <typename Body>
auto together(int count, Body body) {
    using Result = decltype(body(0));
    std::promise<void> go;
    std::shared_future<void> start = go.get_future().share();
    std::vector<std::future<Result>> runs;
    for (int i = 0; i < count; ++i) {
        runs.push_back(std::async(std::launch::async, [start, body, i] {
            start.wait();
            return body(i);
        }));
    }
    go.set_value();
    return runs;
}

// The results of `runs`, in order; false where one is not done within kBound.
template <typename Result>
bool collect(std::vector<std::future<Result>>& runs, std::vector<Result>* results) {
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    for (std::future<Result>& run : runs) {
        if (run.wait_until(deadline) != std::future_status::ready) return false;
        results->push_back(run.get());
    }
    return true;
}

// `calls` echo calls with values of this caller alone; how many came back
// right, and the first that did not.
struct CallerReport {
    int right = 0;
    std::string firstWrong;
};

CallerReport echoCalls(const sp<IBinder>& service, int caller, int calls) {
    CallerReport report;
    for (int round = 0; round < calls; ++round) {
        const int32_t value = valueOf(caller, round);
        const Echo got = echo(service, value);
        if (got.status == NO_ERROR && got.value == value) {
            ++report.right;
        } else if (report.firstWrong.empty()) {
            report.firstWrong = "caller " + std::to_string(caller) + " sent " + std::to_string(value) +
                                ", got status " + std::to_string(got.status) + " value " +
                                std::to_string(got.value);
        }
    }
    return report;
}

void expectAllRight(std::vector<std::future<CallerReport>>& callers, int calls) {
    std::vector<CallerReport> reports;
    ASSERT_TRUE(collect(callers, &reports)) << "a caller was not answered";
    for (const CallerReport& report : reports) {
        EXPECT_EQ(calls, report.right) << report.firstWrong;
    }
}

std::vector<int32_t> upTo(int32_t count) {
    std::vector<int32_t> values(static_cast<size_t>(count));
    std::iota(values.begin(), values.end(), 0);
    return values;
}

status_t registerCallback(const sp<IBinder>& service, const sp<IBinder>& callback) {
    Parcel data;
    Parcel reply;
    request(&data)->writeStrongBinder(callback);
    return service->transact(kRegister, data, &reply);
}

// The server's second object.
sp<IBinder> siblingOf(const sp<IBinder>& service) {
    Parcel reply;
    return call(service, kSibling, &reply) == NO_ERROR ? reply.readStrongBinder() : nullptr;
}

struct CallersCase {
    const char* name;
    int callers;
    int rounds;
    // 0: answered at once; else every round's calls are gathered and
    // answered in the reverse of their arrival.
    int32_t group;
};

void PrintTo(const CallersCase& c, std::ostream* os) {
    *os << c.name;
}

class CallersTest : public ::testing::TestWithParam<CallersCase> {};

// Many threads of this process call one service over one connection; a
// reply handed to the wrong waiting caller shows as a foreign value.
TEST_P(CallersTest, EveryCallerGetsItsOwnReply) {
    const CallersCase& c = GetParam();
    const std::string name = std::string("test.callers.") + c.name;
    std::vector<std::future<std::vector<Echo>>> callers;
    Peer server({"serve", name});
    sp<IBinder> service = startServer(server, name.c_str());
    ASSERT_NE(service, nullptr);

    callers = together(c.callers, [service, &c](int caller) {
        std::vector<Echo> echoes;
        for (int round = 0; round < c.rounds; ++round) {
            echoes.push_back(echo(service, valueOf(caller, round), c.group));
        }
        return echoes;
    });
    std::vector<std::vector<Echo>> echoes;
    ASSERT_TRUE(collect(callers, &echoes)) << "a caller was not answered";

    for (int round = 0; round < c.rounds; ++round) {
        std::vector<int32_t> ranks;
        for (int caller = 0; caller < c.callers; ++caller) {
            SCOPED_TRACE("caller " + std::to_string(caller) + " round " + std::to_string(round));
            const Echo& got = echoes[caller][round];
            ASSERT_EQ(NO_ERROR, got.status);
            ASSERT_EQ(valueOf(caller, round), got.value);
            ranks.push_back(got.rank);
        }
        // Each round was one group, every caller in it once: the replies
        // really were held and handed back in reverse.
        if (c.group > 0) {
            std::sort(ranks.begin(), ranks.end());
            EXPECT_EQ(upTo(c.group), ranks) << "round " << round;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Concurrency, CallersTest,
                         ::testing::Values(CallersCase{"side_by_side", 16, scaled(400), 0},
                                           CallersCase{"in_reverse", 8, scaled(100), 8}),
                         [](const ::testing::TestParamInfo<CallersCase>& info) {
                             return std::string(info.param.name);
                         });

struct StreamCase {
    const char* name;
    int32_t pings;
    int callers;
    int calls;
    // The callback calls the service synchronously from inside each ping.
    bool callsBack;
    // The pings come in bursts of many sizes, with pauses of many lengths.
    bool paced = false;
};

void PrintTo(const StreamCase& c, std::ostream* os) {
    *os << c.name;
}

class StreamTest : public ::testing::TestWithParam<StreamCase> {};

// The service streams one-way pings to a callback of this process while
// other threads here make two-way calls on the same connection. A plain
// stream is not paced at all: callers must not pile up what the callback has
// not handled. A callback that calls the service from inside each ping reads
// on through a pause (its reply may be what ends it), up to a bound beyond
// which the connection ends, so that stream keeps within a window of what
// the callback has handled. A stream in bursts starts and ends the
// reading of a stream many times over, with frames in flight at each turn.
TEST_P(StreamTest, EveryPingArrivesOnceInOrderBesideCalls) {
    const StreamCase& c = GetParam();
    const std::string name = std::string("test.stream.") + c.name;
    std::vector<std::future<CallerReport>> callers;
    std::future<status_t> stream;
    Peer server({"serve", name});
    sp<IBinder> service = startServer(server, name.c_str());
    ASSERT_NE(service, nullptr);
    sp<TestCallback> callback = new TestCallback(c.callsBack ? service : nullptr);
    ASSERT_EQ(NO_ERROR, registerCallback(service, callback));

    stream = std::async(std::launch::async, [service, &c] {
        Parcel data;
        Parcel reply;
        request(&data)->writeInt32(c.pings);
        // A paced stream waits for the callback too, so that only binder
        // threads read it, never the caller of kStream waiting for its reply.
        const bool windowed = c.callsBack || c.paced;
        data.writeInt32(windowed ? static_cast<int32_t>(Connection::kMaxIncoming) : 0);
        data.writeInt32(c.paced ? 1 : 0);
        return service->transact(kStream, data, &reply);
    });
    callers =
        together(c.callers, [service, &c](int caller) { return echoCalls(service, caller, c.calls); });

    expectAllRight(callers, c.calls);
    ASSERT_EQ(std::future_status::ready, stream.wait_for(kBound));
    EXPECT_EQ(NO_ERROR, stream.get());
    ASSERT_TRUE(callback->waitForPings(static_cast<size_t>(c.pings)));
    EXPECT_EQ(upTo(c.pings), callback->values());
    if (c.callsBack) {
        EXPECT_EQ(std::vector<status_t>(static_cast<size_t>(c.pings), NO_ERROR),
                  callback->callStatuses());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Concurrency, StreamTest,
    ::testing::Values(StreamCase{"plain", scaled(8000), 4, scaled(400), false},
                      StreamCase{"calling_back", scaled(2000), 4, scaled(400), true},
                      // Every burst size meets every pause (35 bursts). No
                      // callers: a caller whose reply comes over the
                      // connection reads there, and would read pings too.
                      StreamCase{"in_bursts", 7695, 0, 0, false, true},
                      StreamCase{"in_bursts_calling_back", 7695, 2, scaled(200), true, true}),
    [](const ::testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

// One-way calls to two objects of the server, interleaved on one
// connection: each object takes its own in order, one at a time.
TEST(ConcurrencyTest, OnewayCallsToTwoObjectsKeepEachObjectsOrder) {
    Peer server({"serve", "test.siblings"});
    sp<IBinder> service = startServer(server, "test.siblings");
    ASSERT_NE(service, nullptr);
    const sp<IBinder> sibling = siblingOf(service);
    ASSERT_NE(sibling, nullptr);
    ASSERT_NE(sibling, service);

    const int32_t calls = scaled(6000);
    for (int32_t i = 0; i < calls; ++i) {
        for (const sp<IBinder>& object : {service, sibling}) {
            ASSERT_EQ(NO_ERROR, sendSequence(object, i)) << i;
        }
    }
    expectSequence(service, calls);
    expectSequence(sibling, calls);
}

// The server is killed while some threads wait in calls that never return
// and others call in a loop: every call ends, the last of each with
// DEAD_OBJECT, and every death recipient of either proxy is told once.
TEST(ConcurrencyTest, ServerKilledUnderLoadEndsEveryCallAndTellsEachRecipientOnce) {
    constexpr int kHangers = 6;
    constexpr int kLoopers = 6;
    // Each looper calls until a call fails, or until stopped.
    struct Loop {
        int right = 0;
        Echo last;
    };
    std::array<std::atomic<int>, kLoopers> answered{};
    std::atomic<bool> stop{false};
    std::vector<std::future<status_t>> hangers;
    std::vector<std::future<Loop>> loopers;
    auto server = std::make_unique<Peer>(std::vector<std::string>{"serve", "test.load"});
    sp<IBinder> service = startServer(*server, "test.load");
    ASSERT_NE(service, nullptr);
    const sp<IBinder> sibling = siblingOf(service);
    ASSERT_NE(sibling, nullptr);
    std::vector<sp<DeathCounter>> serviceRecipients;
    for (int i = 0; i < 3; ++i) {
        serviceRecipients.push_back(new DeathCounter());
        ASSERT_EQ(NO_ERROR, service->linkToDeath(serviceRecipients.back()));
    }
    sp<DeathCounter> siblingRecipient = new DeathCounter();
    ASSERT_EQ(NO_ERROR, sibling->linkToDeath(siblingRecipient));

    hangers = together(kHangers, [service](int) {
        Parcel never;
        return call(service, kHang, &never);
    });
    loopers = together(kLoopers, [service, &answered, &stop](int caller) {
        Loop loop;
        for (int round = 0; !stop; ++round) {
            const int32_t value = valueOf(caller, round);
            loop.last = echo(service, value);
            if (loop.last.status != NO_ERROR || loop.last.value != value) break;
            ++loop.right;
            ++answered[caller];
        }
        return loop;
    });
    ASSERT_TRUE(server->waitForLine("hanging " + std::to_string(kHangers)));
    ASSERT_TRUE(within([&] {
        return std::all_of(answered.begin(), answered.end(), [](auto& n) { return n >= 10; });
    }));
    server->kill(SIGKILL);

    std::vector<status_t> hung;
    ASSERT_TRUE(collect(hangers, &hung));
    EXPECT_EQ(std::vector<status_t>(kHangers, DEAD_OBJECT), hung);
    // A looper still calling past the bound gets answers from a dead
    // connection; it is stopped then.
    const bool ended = within([&] {
        return std::all_of(loopers.begin(), loopers.end(), [](std::future<Loop>& f) {
            return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        });
    });
    stop = true;
    EXPECT_TRUE(ended) << "calls went on after the server died";
    std::vector<Loop> loops;
    ASSERT_TRUE(collect(loopers, &loops));
    for (const Loop& loop : loops) {
        EXPECT_GT(loop.right, 0);
        EXPECT_EQ(DEAD_OBJECT, loop.last.status);
        // The empty reply of a dead call, not another caller's value.
        EXPECT_EQ(0, loop.last.value);
    }

    for (const sp<DeathCounter>& recipient : serviceRecipients) ASSERT_TRUE(recipient->waitFor(1));
    ASSERT_TRUE(siblingRecipient->waitFor(1));
    // A second notice would have come with the first: one pass tells all.
    EXPECT_EQ(DEAD_OBJECT, service->pingBinder());
    EXPECT_EQ(DEAD_OBJECT, sibling->pingBinder());
    for (const sp<DeathCounter>& recipient : serviceRecipients) {
        EXPECT_EQ(std::vector<IBinder*>{service.get()}, recipient->who());
    }
    EXPECT_EQ(std::vector<IBinder*>{sibling.get()}, siblingRecipient->who());
}

// A one-way call blocks the server's object and a flood queues behind it,
// more than the server takes from one connection, so it stops reading ours;
// then two-way calls wait behind the flood. Let go (over a connection of
// another process), the server takes everything: no call is lost or
// answered to the wrong caller, and the flood comes in order.
//
// The unblocking must come before the flood has waited kSendTimeout in this
// process's queue, or the connection would be cut off: it comes at once.
TEST(ConcurrencyTest, APausedConnectionLosesNothingOnceLetGo) {
    constexpr int kCallers = 8;
    const int calls = scaled(100);
    const int32_t flood = 2 * static_cast<int32_t>(Connection::kMaxIncoming);
    std::vector<std::future<CallerReport>> callers;
    Peer server({"serve", "test.held"});
    sp<IBinder> service = startServer(server, "test.held");
    ASSERT_NE(service, nullptr);
    const sp<hostext::RemoteConnection> remote = hostext::remoteConnection(*service->remoteBinder());
    const auto* connection = dynamic_cast<const Connection*>(remote.get());
    ASSERT_NE(connection, nullptr);

    Parcel block;
    ASSERT_EQ(NO_ERROR,
              service->transact(kBlockOneway, *request(&block), nullptr, IBinder::FLAG_ONEWAY));
    for (int32_t i = 0; i < flood; ++i) {
        ASSERT_EQ(NO_ERROR, sendSequence(service, i)) << i;
    }
    callers =
        together(kCallers, [service, calls](int caller) { return echoCalls(service, caller, calls); });
    // Every caller's first call is behind the flood, which the server does
    // not read until its object is let go.
    ASSERT_TRUE(within([&] { return connection->pendingCalls() == kCallers; }));

    Peer unblocker({"unblock", "test.held"});
    EXPECT_EQ(0, unblocker.wait());
    expectAllRight(callers, calls);
    expectSequence(service, flood);
}

}  // namespace
}  // namespace android
