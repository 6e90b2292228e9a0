// The parts a connection reads with: the reading role's notes (no arrival is
// ever left for an edge that has passed), the calls table (ids, stale and
// forged replies, the end of every call), the incoming budget's pause, and
// the one-way queue.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "IncomingBudget.h"
#include "IncomingTransaction.h"
#include "PendingCalls.h"
#include "ReaderRole.h"

namespace android {
namespace {

TEST(ReaderRoleTest, ANoteLeftWhileHeldMakesTheHolderLookAgainOnce) {
    ReaderRole role;
    ASSERT_TRUE(role.enter());
    EXPECT_FALSE(role.enter()) << "a second reader while the role is held";
    EXPECT_FALSE(role.leave()) << "let go although a note came";
    EXPECT_TRUE(role.leave()) << "the note asked for one more look only";
    EXPECT_TRUE(role.enter());
    EXPECT_FALSE(role.enter());
    role.clearNote();
    EXPECT_TRUE(role.leave()) << "a note from before the holder's last look";
    ASSERT_TRUE(role.enter());
    EXPECT_FALSE(role.enter());
    role.abandon();
    EXPECT_TRUE(role.enter()) << "abandoned, yet still held";
    EXPECT_TRUE(role.leave());
}

// Arrivals as the socket sees them: each thread queues an item, then tries
// to read; whoever holds the role takes every item queued before it lets go.
// However the threads interleave, nothing may be left once all are done.
TEST(ReaderRoleTest, NoArrivalIsLeftBehindByThreadsThatComeAndGo) {
    ReaderRole role;
    std::atomic<int> queued{0};
    std::atomic<int> taken{0};
    constexpr int kThreads = 8;
    constexpr int kArrivals = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kArrivals; ++i) {
                queued.fetch_add(1);
                if (!role.enter()) continue;
                do {
                    taken.fetch_add(queued.exchange(0));
                } while (!role.leave());
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(0, queued.load()) << "arrivals left for an edge that had passed";
    EXPECT_EQ(kThreads * kArrivals, taken.load());
}

TEST(PendingCallsTest, ARepliedCallEndsOnceAndAStaleIdFindsNoCall) {
    PendingCalls calls;
    Parcel firstReply;
    PendingCalls::Call first(&firstReply, false);
    ASSERT_TRUE(calls.add(&first));
    const uint32_t staleId = first.id();
    EXPECT_NE(0u, staleId) << "id 0 marks a one-way call";

    Parcel reply;
    reply.writeInt32(7);
    ASSERT_TRUE(calls.finish(staleId, NO_ERROR, &reply));
    EXPECT_TRUE(first.done());
    EXPECT_EQ(NO_ERROR, first.status());
    firstReply.setDataPosition(0);
    EXPECT_EQ(7, firstReply.readInt32());
    EXPECT_FALSE(calls.finish(staleId, NO_ERROR, &reply)) << "a second reply ended the call again";
    calls.remove(&first);

    // The slot is free again and taken by the next call, under a new id.
    Parcel secondReply;
    PendingCalls::Call second(&secondReply, false);
    ASSERT_TRUE(calls.add(&second));
    EXPECT_NE(staleId, second.id());
    EXPECT_FALSE(calls.finish(staleId, NO_ERROR, &reply)) << "a stale reply ended a new call";
    EXPECT_FALSE(calls.finish(second.id() ^ 1u, NO_ERROR, &reply)) << "a forged id ended a call";
    EXPECT_FALSE(second.done());
    calls.failAll();
    EXPECT_TRUE(second.done());
    EXPECT_EQ(DEAD_OBJECT, second.status());
    EXPECT_FALSE(calls.finish(second.id(), NO_ERROR, &reply)) << "a reply after the end";
    calls.remove(&second);
    EXPECT_EQ(0u, calls.size());
}

TEST(PendingCallsTest, RefusesBeyondTheLimitAndTakesCallsAgainOnceOneGoes) {
    PendingCalls calls;
    std::vector<std::unique_ptr<Parcel>> replies;
    std::vector<std::unique_ptr<PendingCalls::Call>> waiting;
    for (size_t i = 0; i < PendingCalls::kMaxPendingCalls; ++i) {
        replies.push_back(std::make_unique<Parcel>());
        waiting.push_back(std::make_unique<PendingCalls::Call>(replies.back().get(), false));
        ASSERT_TRUE(calls.add(waiting.back().get())) << i;
    }
    Parcel reply;
    PendingCalls::Call extra(&reply, false);
    EXPECT_FALSE(calls.add(&extra));
    EXPECT_EQ(PendingCalls::kMaxPendingCalls, calls.size());
    calls.remove(waiting[17].get());
    EXPECT_TRUE(calls.add(&extra));
    calls.remove(&extra);
    for (size_t i = 0; i < waiting.size(); ++i) {
        if (i != 17) calls.remove(waiting[i].get());
    }
    EXPECT_EQ(0u, calls.size());
}

// Callers asleep while other threads reply, wake them to read and end the
// connection: every call ends exactly once, with its own reply or with
// DEAD_OBJECT, and no caller sleeps on.
TEST(PendingCallsTest, SleepingCallersAllEndWhileRepliesWakeUpsAndTheEndRace) {
    constexpr int kCallers = 16;
    constexpr int kRounds = 200;
    for (int round = 0; round < kRounds; ++round) {
        PendingCalls calls;
        std::atomic<int> added{0};
        std::vector<uint32_t> ids(kCallers);
        std::vector<status_t> statuses(kCallers, UNKNOWN_ERROR);
        std::vector<int32_t> values(kCallers, -1);
        std::vector<std::thread> callers;
        for (int c = 0; c < kCallers; ++c) {
            callers.emplace_back([&, c] {
                Parcel reply;
                PendingCalls::Call call(&reply, false);
                if (!calls.add(&call)) return;
                ids[c] = call.id();
                added.fetch_add(1);
                while (!call.done()) {
                    calls.setSleeping(&call, true);
                    if (!call.done()) call.sleep();
                    calls.setSleeping(&call, false);
                }
                statuses[c] = call.status();
                if (call.status() == NO_ERROR) {
                    reply.setDataPosition(0);
                    values[c] = reply.readInt32();
                }
                calls.remove(&call);
            });
        }
        while (added.load() < kCallers) std::this_thread::yield();
        std::thread waker([&] {
            for (int i = 0; i < kCallers; ++i) calls.wakeOneSleeper(false);
        });
        std::thread replier([&] {
            for (int c = 0; c < kCallers; c += 2) {
                Parcel reply;
                reply.writeInt32(c);
                (void)calls.finish(ids[c], NO_ERROR, &reply);
            }
        });
        replier.join();
        calls.failAll();
        waker.join();
        for (std::thread& caller : callers) caller.join();
        for (int c = 0; c < kCallers; ++c) {
            if (statuses[c] == NO_ERROR) {
                EXPECT_EQ(0, c % 2) << "caller " << c << " got a reply it was never sent";
                EXPECT_EQ(c, values[c]) << "caller " << c << " got another call's reply";
            } else {
                EXPECT_EQ(DEAD_OBJECT, statuses[c]) << "caller " << c;
            }
        }
        EXPECT_EQ(0u, calls.size());
    }
}

// While the connection is paused, only a caller that runs one of the peer's
// transactions may be asked to read: waking another would spend the only
// wake-up on a caller that goes back to sleep.
TEST(PendingCallsTest, APausedConnectionHandsTheReadingOnlyToACallerThatMayRead) {
    PendingCalls calls;
    Parcel plainReply;
    Parcel nestedReply;
    PendingCalls::Call plain(&plainReply, false);
    PendingCalls::Call nested(&nestedReply, true);
    ASSERT_TRUE(calls.add(&plain));
    ASSERT_TRUE(calls.add(&nested));
    calls.setSleeping(&plain, true);
    calls.setSleeping(&nested, true);
    auto nestedWakes = std::async(std::launch::async, [&nested] { nested.sleep(); });
    calls.wakeOneSleeper(true);
    const bool woken = nestedWakes.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(woken) << "the wake-up went to a caller that may not read while paused";
    // Lets the sleeper go where the wake-up went astray.
    if (!woken) calls.failAll();
    nestedWakes.get();
    calls.setSleeping(&nested, false);
    calls.wakeOneSleeper(true);
    calls.wakeOneSleeper(false);
    plain.sleep();
    calls.setSleeping(&plain, false);
    calls.remove(&plain);
    calls.remove(&nested);
}

TEST(IncomingBudgetTest, PausesAtTheSoftLimitAndResumesOnceWhenHalfHaveDrained) {
    IncomingBudget budget;
    const char* why = nullptr;
    for (size_t i = 0; i + 1 < IncomingBudget::kMaxIncoming; ++i) {
        ASSERT_TRUE(budget.admit(100, 0, &why));
    }
    EXPECT_FALSE(budget.paused());
    ASSERT_TRUE(budget.admit(100, 0, &why));
    EXPECT_TRUE(budget.paused());
    int resumes = 0;
    for (size_t i = 0; i < IncomingBudget::kMaxIncoming; ++i) {
        if (budget.release(100, 0)) ++resumes;
        if (i + 1 < IncomingBudget::kMaxIncoming / 2 + 1) {
            EXPECT_TRUE(budget.paused())
                << "resumed with " << IncomingBudget::kMaxIncoming - i - 1 << " still waiting";
        }
    }
    EXPECT_FALSE(budget.paused());
    EXPECT_EQ(1, resumes) << "the socket must be looked at again once, when the pause ends";
}

TEST(IncomingBudgetTest, TheHardLimitsCutThePeerOffWithTheirReason) {
    struct Case {
        const char* name;
        size_t bytes;
        size_t fds;
        size_t admitted;  // admitted before the one refused
    };
    const Case cases[] = {
        {"transactions", 1, 0, IncomingBudget::kHardMaxIncoming},
        {"bytes", IncomingBudget::kHardMaxIncomingBytes / 4, 0, 4},
        {"fds", 1, 8, IncomingBudget::kMaxIncomingFds / 8},
    };
    for (const Case& c : cases) {
        IncomingBudget budget;
        const char* why = nullptr;
        for (size_t i = 0; i < c.admitted; ++i)
            ASSERT_TRUE(budget.admit(c.bytes, c.fds, &why)) << c.name << " " << i;
        EXPECT_FALSE(budget.admit(c.bytes, c.fds, &why)) << c.name;
        EXPECT_NE(nullptr, why) << c.name;
    }
}

// Releases that race with the admission that pauses: the pause never stays
// on with too little left to end it.
TEST(IncomingBudgetTest, APauseNeverOutlivesTheWorkThatCouldEndIt) {
    for (int round = 0; round < 200; ++round) {
        IncomingBudget budget;
        const char* why = nullptr;
        for (size_t i = 0; i + 1 < IncomingBudget::kMaxIncoming; ++i)
            ASSERT_TRUE(budget.admit(1, 0, &why));
        std::thread drainer([&] {
            for (size_t i = 0; i + 1 < IncomingBudget::kMaxIncoming; ++i) (void)budget.release(1, 0);
        });
        ASSERT_TRUE(budget.admit(1, 0, &why));
        drainer.join();
        // One transaction is left: below half, so nothing more would resume it.
        EXPECT_FALSE(budget.paused()) << "round " << round;
    }
}

TEST(IncomingQueueTest, KeepsTheOrderAndMovesAWholeQueueBehindAnother) {
    IncomingQueue first;
    IncomingQueue second;
    for (uint32_t code = 1; code <= 3; ++code) {
        auto incoming = std::make_unique<IncomingTransaction>();
        incoming->code = code;
        (code < 3 ? first : second).push(std::move(incoming));
    }
    second.moveTo(&first);
    EXPECT_TRUE(second.empty());
    for (uint32_t code = 1; code <= 3; ++code) {
        std::unique_ptr<IncomingTransaction> next = first.pop();
        ASSERT_NE(nullptr, next);
        EXPECT_EQ(code, next->code);
    }
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(nullptr, first.pop());
}

}  // namespace
}  // namespace android
