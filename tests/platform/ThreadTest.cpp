/*
 * Checks the Thread class by running a ScriptedThread whose Script says how readyToRun() and
 * threadLoop() behave, and which writes what it saw into a Record. The Record belongs to the
 * fixture, so it can be read after the thread object has been destroyed. Gates hold a thread at a
 * known point and Counters tell the test how far it has got, so no test relies on sleeping. At the
 * end the fixture waits for the object's destructor, since that still writes to the Record.
 */
#include <utils/Thread.h>

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

namespace android {
namespace {

// Far longer than any step should take. It only turns a hang into a failed expectation.
constexpr auto kBound = std::chrono::seconds(20);

pid_t currentTid() { return static_cast<pid_t>(syscall(SYS_gettid)); }

// A one-way latch that a test thread waits on with a generous bound.
class Gate {
public:
    void open() {
        std::lock_guard<std::mutex> guard(mLock);
        mOpen = true;
        // Notifying with the lock held keeps a woken waiter from returning, and perhaps destroying
        // the gate, before notify_all() is done.
        mChanged.notify_all();
    }
    [[nodiscard]] bool wait() {
        std::unique_lock<std::mutex> lock(mLock);
        // The predicate covers both a gate opened before the wait and spurious wake-ups. The
        // result is false only if the gate is still closed after kBound.
        return mChanged.wait_for(lock, kBound, [this] { return mOpen; });
    }

private:
    std::mutex mLock;
    std::condition_variable mChanged;
    bool mOpen = false;
};

// A count that a test thread can wait to reach, with a generous bound.
class Counter {
public:
    int increment() {
        std::lock_guard<std::mutex> guard(mLock);
        ++mValue;
        mChanged.notify_all();
        return mValue;
    }
    int value() {
        std::lock_guard<std::mutex> guard(mLock);
        return mValue;
    }
    // Compares with >=, so a target that has already been passed succeeds at once. The count never
    // goes down.
    [[nodiscard]] bool waitAtLeast(int target) {
        std::unique_lock<std::mutex> lock(mLock);
        return mChanged.wait_for(lock, kBound, [&] { return mValue >= target; });
    }

private:
    std::mutex mLock;
    std::condition_variable mChanged;
    int mValue = 0;
};

// What a ScriptedThread did, kept outside it so it can be read after its end.
struct Record {
    std::atomic<int> readyCalls{0};
    Counter passes;
    // No thread has the id -1, so it marks a value not yet written.
    std::atomic<pid_t> loopTid{-1};
    std::atomic<pid_t> destructorTid{-1};
    std::atomic<int> priorityInLoop{0};
    std::atomic<size_t> stackInLoop{0};
    // Starts as NO_ERROR so that a call that never happened cannot pass for the WOULD_BLOCK the
    // test expects.
    std::atomic<status_t> joinFromOwnThread{NO_ERROR};
    std::atomic<status_t> exitAndWaitFromOwnThread{NO_ERROR};
    Gate destroyed;   // opened by the destructor
};

// The defaults describe a thread that gets ready and makes one pass. The gates are borrowed and
// must live until the thread has finished waiting on them.
struct Script {
    status_t ready = NO_ERROR;
    bool repeat = false;          // threadLoop's answer
    Gate* holdReady = nullptr;    // readyToRun waits for this gate
    Gate* holdLoop = nullptr;     // each pass waits for this gate
    bool joinItself = false;      // the pass calls join() and requestExitAndWait()
};

class ScriptedThread : public Thread {
public:
    ScriptedThread(Record* record, Script script) : mRecord(record), mScript(script) {}
    ~ScriptedThread() override {
        // The id is stored before the gate opens, so whoever gets through the gate reads the final
        // value. Opening it is the last use of the Record, which may be gone right afterwards.
        mRecord->destructorTid = currentTid();
        mRecord->destroyed.open();
    }

    status_t readyToRun() override {
        mRecord->readyCalls++;
        if (mScript.holdReady != nullptr) {
            EXPECT_TRUE(mScript.holdReady->wait());
        }
        return mScript.ready;
    }

private:
    bool threadLoop() override {
        mRecord->loopTid = currentTid();
        // On Linux the nice value belongs to the single thread, and PRIO_PROCESS with a thread id
        // reads just that one.
        mRecord->priorityInLoop = getpriority(PRIO_PROCESS, static_cast<id_t>(currentTid()));
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            size_t size = 0;
            pthread_attr_getstacksize(&attr, &size);
            mRecord->stackInLoop = size;
            pthread_attr_destroy(&attr);
        }
        if (mScript.joinItself) {
            mRecord->joinFromOwnThread = join();
            mRecord->exitAndWaitFromOwnThread = requestExitAndWait();
        }
        // Counted after everything above has been recorded and before the hold. A test that has
        // seen the pass can therefore read those fields while the thread is still kept inside
        // threadLoop().
        mRecord->passes.increment();
        if (mScript.holdLoop != nullptr) {
            EXPECT_TRUE(mScript.holdLoop->wait());
        }
        return mScript.repeat;
    }

    Record* const mRecord;
    const Script mScript;
};

Script failingReady() {
    Script s;
    s.ready = UNKNOWN_ERROR;
    return s;
}
Script repeating(Gate* holdReady = nullptr) {
    Script s;
    s.repeat = true;
    s.holdReady = holdReady;
    return s;
}
Script holding(Gate* holdLoop) {
    Script s;
    s.holdLoop = holdLoop;
    return s;
}
Script joiningItself() {
    Script s;
    s.joinItself = true;
    return s;
}

class ThreadTest : public ::testing::Test {
protected:
    // Meant for one call per test: mRecord is shared, and its destroyed gate opens with the first
    // object that dies.
    sp<ScriptedThread> make(Script script = Script()) {
        mMade = true;
        return sp<ScriptedThread>::make(&mRecord, script);
    }

    // join() may return before the ended thread has dropped its reference, so
    // the object, which reports into mRecord, may still be alive here.
    void TearDown() override {
        // The test body's own references are gone by now, so only the thread can still hold the
        // object. Without an object nobody would open the gate, and the wait would run to its
        // bound and fail.
        if (mMade) {
            EXPECT_TRUE(mRecord.destroyed.wait());
        }
    }

    Record mRecord;
    bool mMade = false;
};

TEST_F(ThreadTest, ThreadLoopReturningFalseRunsOnce) {
    sp<ScriptedThread> thread = make();
    EXPECT_FALSE(thread->isRunning());
    EXPECT_EQ(thread->getTid(), -1);
    ASSERT_EQ(thread->run("once"), NO_ERROR);
    EXPECT_EQ(thread->join(), NO_ERROR);
    EXPECT_FALSE(thread->isRunning());
    EXPECT_EQ(thread->getTid(), -1);
    EXPECT_EQ(mRecord.readyCalls.load(), 1);
    EXPECT_EQ(mRecord.passes.value(), 1);
}

TEST_F(ThreadTest, FailingReadyToRunEndsTheThreadWithoutAPass) {
    sp<ScriptedThread> thread = make(failingReady());
    // readyToRun() runs on the new thread, so its failure does not appear in the result of run(),
    // only in the missing pass.
    ASSERT_EQ(thread->run("not-ready"), NO_ERROR);
    EXPECT_EQ(thread->join(), NO_ERROR);
    EXPECT_EQ(mRecord.readyCalls.load(), 1);
    EXPECT_EQ(mRecord.passes.value(), 0);
    EXPECT_FALSE(thread->isRunning());
}

TEST_F(ThreadTest, ThreadLoopRepeatsWhileTrueUntilExitIsRequested) {
    sp<ScriptedThread> thread = make(repeating());
    ASSERT_EQ(thread->run("repeating"), NO_ERROR);
    ASSERT_TRUE(mRecord.passes.waitAtLeast(3));
    EXPECT_TRUE(thread->isRunning());
    EXPECT_EQ(thread->requestExitAndWait(), NO_ERROR);
    EXPECT_FALSE(thread->isRunning());
    // Read after the thread has ended, so the number is final, and the later join() must not
    // change it.
    const int passes = mRecord.passes.value();
    EXPECT_GE(passes, 3);
    EXPECT_EQ(thread->join(), NO_ERROR);  // nothing left to wait for
    EXPECT_EQ(mRecord.passes.value(), passes);
    EXPECT_EQ(mRecord.readyCalls.load(), 1);
}

TEST_F(ThreadTest, ExitRequestedBeforeTheFirstPassSkipsThreadLoop) {
    // Holding readyToRun() makes the order certain: the exit request is in place before the thread
    // can reach its first pass. The script repeats, so a request that got lost would leave join()
    // waiting for ever.
    Gate ready;
    sp<ScriptedThread> thread = make(repeating(&ready));
    ASSERT_EQ(thread->run("early-exit"), NO_ERROR);
    thread->requestExit();
    ready.open();
    EXPECT_EQ(thread->join(), NO_ERROR);
    EXPECT_EQ(mRecord.readyCalls.load(), 1);
    EXPECT_EQ(mRecord.passes.value(), 0);
}

TEST_F(ThreadTest, SecondRunWhileBusyIsRefused) {
    Gate release;
    sp<ScriptedThread> thread = make(holding(&release));
    ASSERT_EQ(thread->run("busy"), NO_ERROR);
    ASSERT_TRUE(mRecord.passes.waitAtLeast(1));
    // The refusal must also leave the running thread alone, which the single readyToRun() call and
    // single pass confirm below.
    EXPECT_EQ(thread->run("busy"), INVALID_OPERATION);
    EXPECT_TRUE(thread->isRunning());
    release.open();
    EXPECT_EQ(thread->join(), NO_ERROR);
    EXPECT_EQ(mRecord.readyCalls.load(), 1);
    EXPECT_EQ(mRecord.passes.value(), 1);
}

TEST_F(ThreadTest, FreshRunAfterTheFirstEndedWorks) {
    sp<ScriptedThread> thread = make(repeating());
    ASSERT_EQ(thread->run("first"), NO_ERROR);
    ASSERT_TRUE(mRecord.passes.waitAtLeast(1));
    ASSERT_EQ(thread->requestExitAndWait(), NO_ERROR);
    // Both runs add to the same counter, so the second is measured from here. If the first ended
    // at 5, the test waits for 7, which a run stopped by a stale exit request would not reach.
    const int firstPasses = mRecord.passes.value();

    // The exit request of the first run does not carry over to the second.
    ASSERT_EQ(thread->run("second"), NO_ERROR);
    EXPECT_TRUE(thread->isRunning());
    ASSERT_TRUE(mRecord.passes.waitAtLeast(firstPasses + 2));
    EXPECT_EQ(thread->requestExitAndWait(), NO_ERROR);
    EXPECT_FALSE(thread->isRunning());
    EXPECT_EQ(mRecord.readyCalls.load(), 2);
}

TEST_F(ThreadTest, RunningThreadKeepsItsObjectAliveAndReleasesItOnItsOwnThread) {
    Gate release;
    sp<ScriptedThread> thread = make(holding(&release));
    ASSERT_EQ(thread->run("keep-alive"), NO_ERROR);
    ASSERT_TRUE(mRecord.passes.waitAtLeast(1));
    thread.clear();  // the last outside reference
    // The thread is held inside its pass, so its own reference is the only one left and must have
    // kept the destructor from running.
    EXPECT_EQ(mRecord.destructorTid.load(), -1);
    release.open();
    // The object dies with its thread's reference, on that thread, which
    // therefore must not be joined by anyone.
    ASSERT_TRUE(mRecord.destroyed.wait());
    EXPECT_EQ(mRecord.destructorTid.load(), mRecord.loopTid.load());
}

TEST_F(ThreadTest, JoinFromItsOwnThreadWouldBlock) {
    sp<ScriptedThread> thread = make(joiningItself());
    ASSERT_EQ(thread->run("self-join"), NO_ERROR);
    EXPECT_EQ(thread->join(), NO_ERROR);
    // The thread made both calls on itself during its pass. Waiting for its own end could never
    // finish, so they have to return at once, and the outside join() above then completes as
    // usual.
    EXPECT_EQ(mRecord.joinFromOwnThread.load(), WOULD_BLOCK);
    EXPECT_EQ(mRecord.exitAndWaitFromOwnThread.load(), WOULD_BLOCK);
}

TEST_F(ThreadTest, TidIsTheRunningThreadsKernelId) {
    Gate release;
    sp<ScriptedThread> thread = make(holding(&release));
    ASSERT_EQ(thread->run("tid"), NO_ERROR);
    const pid_t tid = thread->getTid();  // known as soon as run() returns
    EXPECT_GT(tid, 0);
    // Rules out the id of the thread that called run(); the pass then confirms the value from
    // inside.
    EXPECT_NE(tid, currentTid());
    ASSERT_TRUE(mRecord.passes.waitAtLeast(1));
    EXPECT_EQ(mRecord.loopTid.load(), tid);
    release.open();
    EXPECT_EQ(thread->join(), NO_ERROR);
}

TEST_F(ThreadTest, StackSizeIsAppliedAndAnImpossibleOneRefused) {
    constexpr size_t kStack = 1024 * 1024;
    sp<ScriptedThread> thread = make();
    // One byte can hold no stack. The refusal must leave the object idle, since the next run()
    // uses the same one.
    EXPECT_EQ(thread->run("tiny-stack", PRIORITY_DEFAULT, 1), BAD_VALUE);
    EXPECT_FALSE(thread->isRunning());
    ASSERT_EQ(thread->run("big-stack", PRIORITY_DEFAULT, kStack), NO_ERROR);
    EXPECT_EQ(thread->join(), NO_ERROR);
    // At least, not exactly, because the system may round the size up.
    EXPECT_GE(mRecord.stackInLoop.load(), kStack);
}

// Linux keeps 15 characters of a thread name plus the terminator, so the cases lie below, at and
// above that limit.
struct NameCase {
    const char* label;
    const char* name;
    const char* comm;  // what the kernel then reports
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.label; }

class ThreadNameTest : public ThreadTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(ThreadNameTest, NameGoesToTheKernel) {
    Gate release;
    sp<ScriptedThread> thread = make(holding(&release));
    ASSERT_EQ(thread->run(GetParam().name), NO_ERROR);
    ASSERT_TRUE(mRecord.passes.waitAtLeast(1));
    // This entry exists only while the thread does, so the gate stays shut until the name has been
    // read.
    std::ifstream comm("/proc/self/task/" + std::to_string(thread->getTid()) + "/comm");
    std::string name;
    std::getline(comm, name);
    release.open();
    EXPECT_EQ(thread->join(), NO_ERROR);
    EXPECT_EQ(name, GetParam().comm);
}

INSTANTIATE_TEST_SUITE_P(Cases, ThreadNameTest,
                         ::testing::Values(NameCase{"Short", "RdsThread", "RdsThread"},
                                           NameCase{"Fifteen", "FMRadioService1", "FMRadioService1"},
                                           NameCase{"CutToFifteen", "FMRadioServiceWorker", "FMRadioServic" "eW"}),
                         [](const auto& info) { return std::string(info.param.label); });

// Whether a fresh thread of this process may take `nice`.
bool mayTakeNice(int nice) {
    bool permitted = false;
    // Tried on a throwaway thread because the change affects only the thread it names. The test
    // thread keeps its own nice value, which an unprivileged process might not be able to restore.
    std::thread([&] { permitted = setpriority(PRIO_PROCESS, static_cast<id_t>(currentTid()), nice) == 0; })
        .join();
    return permitted;
}

struct PriorityCase {
    const char* label;
    int offset;     // from the test thread's nice value, for a priority always permitted
    int priority;   // used when offset is 0
};

void PrintTo(const PriorityCase& c, std::ostream* os) { *os << c.label; }

class ThreadPriorityTest : public ThreadTest, public ::testing::WithParamInterface<PriorityCase> {};

TEST_P(ThreadPriorityTest, PriorityIsAppliedWherePermittedAndQuietlySkippedElsewhere) {
    // getpriority() may return -1 as a valid nice value, so only errno can tell an error, and it
    // has to be cleared first.
    errno = 0;
    const int inherited = getpriority(PRIO_PROCESS, static_cast<id_t>(currentTid()));
    ASSERT_EQ(errno, 0);
    // 19 is the least urgent nice value. With an offset of 3, an inherited 0 gives 3, while an
    // inherited 18 gives 19 instead of 21.
    const int priority = GetParam().offset != 0 ? std::min(inherited + GetParam().offset, 19) : GetParam().priority;
    const bool permitted = mayTakeNice(priority);
    if (GetParam().offset != 0) {
        ASSERT_TRUE(permitted) << "lowering urgency is always permitted";
    }

    sp<ScriptedThread> thread = make();
    ASSERT_EQ(thread->run("nice", priority), NO_ERROR);
    EXPECT_EQ(thread->join(), NO_ERROR);
    // Makes sure the priority below was really recorded, because its initial 0 could equal the
    // inherited value.
    EXPECT_EQ(mRecord.passes.value(), 1);
    // A refused priority does not fail run(); the thread simply keeps the nice value it got from
    // its creator.
    EXPECT_EQ(mRecord.priorityInLoop.load(), permitted ? priority : inherited);
}

// LessUrgent works without privileges, while the outcome of UrgentAudio depends on what
// mayTakeNice() finds on the machine.
INSTANTIATE_TEST_SUITE_P(Cases, ThreadPriorityTest,
                         ::testing::Values(PriorityCase{"LessUrgent", 3, 0},
                                           PriorityCase{"UrgentAudio", 0, PRIORITY_URGENT_AUDIO}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace android
