// ThreadPool: the process's binder threads and the one epoll set they wait in.
//
// Pollers and followers: at most kMaxPollers threads at a time wait in
// epoll_wait (more would only contend for the epoll set on every event);
// the others sleep on a condition variable. A poller that takes an event
// and leaves no other poller behind wakes a follower to poll in its place
// (or starts a thread), then handles the event; a thread that is done takes
// queued work first, then polls where there is room, else sleeps. So a
// quiet exchange costs one wake-up per event, and work handed on wakes a
// sleeping thread directly. A thread that takes work where none polls has
// a follower poll in its place too: no follower sleeps while nobody watches.
//  - work: incoming transactions that the reader of a socket hands on, so
//    that they run beside each other, and death notices. Queued work wakes a
//    follower; where none sleeps it rings a poller through an eventfd.
//  - a source: the thread calls its onEvent(). Most sources (a published
//    service's listening socket, a connection's socket that has frames
//    waiting for room, timers) are one-shot: the handler re-arms the source
//    with rearm() once it no longer uses it, so one thread serves it at a
//    time. A connection's socket is edge-triggered and stays armed: each
//    arrival wakes a poller, and the connection decides who reads.
// start() starts the first thread; more are started on demand, whenever a
// thread leaves the wait to run something and none is left waiting, up to
// the maximum. Threads that join() come on top and never count. Nothing
// times out: an idle process sleeps in epoll_wait.
//
// At exit. Once the pool serves, exit() first stops it (an atexit handler,
// so it runs before the destructors of every static object built before
// the pool started, such as interface descriptors): no thread starts on a
// new event, nor on the next transaction of the one it handles, and exit
// waits up to kExitWait for the handlers already running, so that none of
// them uses an object that static destruction destroys. Threads then stay
// parked until the process ends.
//
// Thread-safe. The pool is never destroyed; its threads end with the process.
// mLock guards the work queue and who sleeps or starts (the count of
// pollers is an atomic, so that polling again costs no lock); mStopLock
// the stop and the exit's wait for running handlers, which count
// themselves without it; mSourcesLock the sources.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <utils/Errors.h>
#include <utils/RefBase.h>

namespace android {

class PollSource : public virtual RefBase {
public:
    // Runs on a binder thread, once per readiness of the source's fd.
    virtual void onEvent(uint32_t events) = 0;
};

class ThreadPool {
public:
    static constexpr std::chrono::milliseconds kExitWait{500};

    static ThreadPool& self();

    void start();
    // Makes the calling thread a binder thread; does not return.
    [[noreturn]] void join();
    void setMaxThreads(size_t maxThreads);
    size_t maxThreads() const;
    // Whether any thread serves the pool (started or joined): without one,
    // no source's event is ever handled.
    bool hasThreads() const { return mThreads.load() > 0; }

    void enqueue(std::function<void()> work);

    // What a source waits for (kNothing: registered, not armed yet).
    // kReadableEdge stays armed: every arrival of data (or the peer's
    // hang-up) reports it again, so it needs no rearm(), and two threads may
    // handle it at once; rearm() with it reports it once more where it is
    // readable.
    enum class Interest { kReadable, kReadableEdge, kWritable, kNothing };

    // Registers `fd` for `interest`. `id` is set before the first
    // event can reach the source; false where fd cannot be watched. An fd is
    // registered once; a second interest in the same socket needs a dup().
    [[nodiscard]] bool addSource(const sp<PollSource>& source, int fd, uint64_t* id,
                                 Interest interest = Interest::kReadable);
    void rearm(int fd, uint64_t id, Interest interest = Interest::kReadable);
    // Stops reporting the source until rearm(); an event already on its way
    // may still arrive.
    void disarm(int fd, uint64_t id);
    // Takes the source's fd out of the epoll set, so that a write into it
    // costs its writer nothing for the set (a disarmed fd still costs a
    // callback per write), until watchAgain() puts it back, armed for
    // `interest` and reported at once where it is ready. The source stays
    // registered meanwhile.
    void unwatch(int fd);
    void watchAgain(int fd, uint64_t id, Interest interest);
    void removeSource(int fd, uint64_t id);

    // Called by a binder thread before it runs something that may block.
    void willBlock();
    // Called by a binder thread between the transactions of one event (a
    // stream of one-way calls can be long): parks it once exit has begun.
    void parkIfStopping();

private:
    ThreadPool();
    static void* threadMain(void* number);
    // `counted`: spawnLocked() already counted the thread as waiting.
    [[noreturn]] void loop(bool counted);
    void spawnLocked();
    // Registers stopAtExit() once, as the pool first gets a thread.
    void stopAtExitLocked();
    static void stopAtExit();
    // Around the handling of one event: false where the pool has stopped,
    // and the thread must park instead.
    [[nodiscard]] bool beginHandling();
    void endHandling();
    void leaveHandling();
    [[noreturn]] void park(std::unique_lock<std::mutex>* lock);
    // Runs an event's or a work item's handler, unless exit has begun.
    template <typename Handler>
    void handle(const Handler& handler);
    // Takes and runs one queued item; false where none was left.
    bool runQueuedWork();
    // Counts the thread as a poller where there is room (without the lock).
    [[nodiscard]] bool enterPolling();
    // Waits in epoll_wait once and handles what it brought.
    void pollOnce();
    // Where no thread polls, wakes a follower to, or starts one.
    void keepSomeoneWatchingLocked();
    std::function<void()> takeWorkLocked();
    // Wakes a follower, where one sleeps.
    bool wakeFollowerLocked();
    // Has a thread come for queued work: a follower, else a poller rung.
    void offerWorkLocked();
    // Starts a thread where none waits and the maximum allows.
    void spawnIfRoomLocked();
    void growWorkLocked();
    sp<PollSource> findSource(uint64_t id);
    // Arms `fd` for `interest` with epoll_ctl's `op` (EPOLL_CTL_MOD or _ADD).
    void arm(int op, int fd, uint64_t id, Interest interest);

    static constexpr uint64_t kWorkId = 0;
    static constexpr size_t kFirstWorkSlots = 64;
    static constexpr size_t kMaxPollers = 2;

    const int mEpoll;
    const int mWorkEvent;

    mutable std::mutex mLock;
    // A ring of queued items, grown when full and never shrunk, so that a
    // steady stream of work allocates nothing.
    std::vector<std::function<void()>> mWork;
    size_t mWorkHead = 0;
    // Written under the lock; read without it, as a hint, by a thread
    // looking for something to do.
    std::atomic<size_t> mWorkCount{0};
    size_t mMaxThreads = 15;
    size_t mSpawned = 0;
    // Threads started or joined; read without the lock.
    std::atomic<size_t> mThreads{0};
    // The pollers (threads in epoll_wait), the followers asleep and the
    // threads starting.
    std::atomic<size_t> mWaiting{0};
    // Threads in (or entering) epoll_wait, at most kMaxPollers: entered and
    // left without the lock, so that a thread going back to the wait takes
    // none. Only the poller that leaves none behind takes it, to wake a
    // follower.
    std::atomic<size_t> mPollers{0};
    // A thread asleep until work or a turn to poll comes (on its stack).
    struct Follower {
        std::condition_variable wake;
        bool woken = false;
    };
    // Asleep, the latest last.
    std::vector<Follower*> mFollowers;

    std::mutex mStopLock;
    std::condition_variable mHandlersDone;
    std::atomic<size_t> mHandling{0};
    // Written under mStopLock; read without it by every handler.
    std::atomic<bool> mStopping{false};
    bool mStopRegistered = false;

    std::mutex mSourcesLock;
    std::unordered_map<uint64_t, wp<PollSource>> mSources;
    uint64_t mNextSourceId = kWorkId + 1;
};

}  // namespace android
