#define LOG_TAG "binder"

#include "ThreadPool.h"

#include "ErrnoText.h"

#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <log/log.h>

namespace android {

namespace {

int createOrDie(int fd, const char* what) {
    if (fd < 0) {
        ALOGE("cannot create the binder pool's %s: %s", what, errnoText(errno).c_str());
        abort();
    }
    return fd;
}

uint32_t eventsFor(ThreadPool::Interest interest) {
    switch (interest) {
        case ThreadPool::Interest::kReadable: return EPOLLIN | EPOLLONESHOT;
        case ThreadPool::Interest::kReadableEdge: return EPOLLIN | EPOLLRDHUP | EPOLLET;
        case ThreadPool::Interest::kWritable: return EPOLLOUT | EPOLLONESHOT;
        default: return EPOLLONESHOT;
    }
}

}  // namespace

void* ThreadPool::threadMain(void* arg) {
    char name[16];
    snprintf(name, sizeof(name), "binder:%d_%zu", getpid(), reinterpret_cast<size_t>(arg));
    pthread_setname_np(pthread_self(), name);
    self().loop(true);
}

ThreadPool& ThreadPool::self() {
    // Never destroyed: its threads outlive static destruction.
    static ThreadPool* const pool = new ThreadPool();
    return *pool;
}

ThreadPool::ThreadPool()
    : mEpoll(createOrDie(epoll_create1(EPOLL_CLOEXEC), "epoll set")),
      mWorkEvent(createOrDie(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK), "work event")) {
    // A doorbell: edge-triggered, so that every write wakes one waiting
    // thread and nothing needs re-arming. Its count is never read (2^64
    // writes are out of reach).
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLET;
    ev.data.u64 = kWorkId;
    if (epoll_ctl(mEpoll, EPOLL_CTL_ADD, mWorkEvent, &ev) != 0) createOrDie(-1, "work queue");
    mWork.resize(kFirstWorkSlots);
}

namespace {

// Set on a binder thread while it handles an event.
thread_local bool tHandling = false;

}  // namespace

void ThreadPool::start() {
    std::lock_guard<std::mutex> lock(mLock);
    stopAtExitLocked();
    if (mSpawned == 0) spawnLocked();
}

void ThreadPool::stopAtExitLocked() {
    if (mStopRegistered) return;
    mStopRegistered = true;
    if (atexit(&ThreadPool::stopAtExit) != 0) ALOGE("cannot stop the binder pool at exit");
}

void ThreadPool::stopAtExit() {
    ThreadPool& pool = self();
    std::unique_lock<std::mutex> lock(pool.mStopLock);
    pool.mStopping = true;
    // exit() may come from a handler itself, which cannot finish first.
    const size_t own = tHandling ? 1 : 0;
    if (!pool.mHandlersDone.wait_for(lock, kExitWait, [&] { return pool.mHandling <= own; })) {
        ALOGW("exiting while %zu binder threads still run", pool.mHandling - own);
    }
}

// The count is kept without the lock, so that handling an event costs none:
// a handler counts itself before it looks at the stop, and the stop is set
// before the count is read, so one of the two sees the other.
bool ThreadPool::beginHandling() {
    ++mHandling;
    if (mStopping) {
        leaveHandling();
        return false;
    }
    tHandling = true;
    return true;
}

void ThreadPool::endHandling() {
    tHandling = false;
    leaveHandling();
    if (!mStopping) return;
    std::unique_lock<std::mutex> lock(mStopLock);
    park(&lock);
}

void ThreadPool::leaveHandling() {
    --mHandling;
    if (!mStopping) return;
    // Under the lock, so that the exit's wait cannot miss it.
    std::lock_guard<std::mutex> lock(mStopLock);
    mHandlersDone.notify_all();
}

void ThreadPool::parkIfStopping() {
    if (!mStopping.load()) return;
    if (!tHandling) return;
    tHandling = false;
    leaveHandling();
    std::unique_lock<std::mutex> lock(mStopLock);
    park(&lock);
}

void ThreadPool::park(std::unique_lock<std::mutex>* lock) {
    for (;;) mHandlersDone.wait(*lock);
}

void ThreadPool::setMaxThreads(size_t maxThreads) {
    std::lock_guard<std::mutex> lock(mLock);
    mMaxThreads = maxThreads;
}

size_t ThreadPool::maxThreads() const {
    std::lock_guard<std::mutex> lock(mLock);
    return mMaxThreads;
}

void ThreadPool::spawnLocked() {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const size_t number = mSpawned + 1;
    // Counted as waiting at once, so that a burst does not start one thread
    // per item, and before it starts, since it uncounts itself when it wakes.
    ++mWaiting;
    const int err = pthread_create(&thread, &attr, threadMain, reinterpret_cast<void*>(number));
    pthread_attr_destroy(&attr);
    if (err != 0) {
        --mWaiting;
        ALOGE("cannot start binder thread %zu: %s", number, errnoText(err).c_str());
        return;
    }
    mSpawned = number;
    ++mThreads;
}

void ThreadPool::willBlock() {
    if (mWaiting.load() != 0) return;
    std::lock_guard<std::mutex> lock(mLock);
    spawnIfRoomLocked();
}

void ThreadPool::join() {
    {
        std::lock_guard<std::mutex> lock(mLock);
        stopAtExitLocked();
    }
    ++mThreads;
    loop(false);
}

void ThreadPool::loop(bool counted) {
    // Counted as waiting by spawnLocked() until now; counted below as what
    // it becomes.
    if (counted) --mWaiting;
    for (;;) {
        if (mWorkCount.load() > 0 && runQueuedWork()) continue;
        // A thread that finds room polls without the lock: queued work rings
        // the doorbell wherever it wakes no follower, so work that comes
        // meanwhile wakes a poller.
        if (enterPolling()) {
            pollOnce();
            continue;
        }
        std::unique_lock<std::mutex> lock(mLock);
        // Tested again under the lock that a poller leaving last takes to
        // wake a follower: either that poller sees this one asleep, or this
        // one sees the room it left.
        if (mWorkCount.load() > 0) continue;
        if (enterPolling()) {
            lock.unlock();
            pollOnce();
            continue;
        }
        // The last to fall asleep is the first woken: work stays on few
        // threads, whose caches are warm.
        Follower self;
        mFollowers.push_back(&self);
        ++mWaiting;
        self.wake.wait(lock, [&self] { return self.woken; });
    }
}

bool ThreadPool::runQueuedWork() {
    std::unique_lock<std::mutex> lock(mLock);
    if (mWorkCount.load() == 0) return false;
    std::function<void()> work = takeWorkLocked();
    lock.unlock();
    // Destroyed without the lock, since it may hold the last reference, and
    // while still counted as handling, so that exit waits for what that
    // reference's end does.
    handle([&work] {
        work();
        work = nullptr;
    });
    return true;
}

bool ThreadPool::enterPolling() {
    size_t pollers = mPollers.load();
    while (pollers < kMaxPollers) {
        if (mPollers.compare_exchange_weak(pollers, pollers + 1)) {
            ++mWaiting;
            return true;
        }
    }
    return false;
}

void ThreadPool::pollOnce() {
    epoll_event ev;
    const int n = epoll_wait(mEpoll, &ev, 1, -1);
    const int err = errno;
    --mWaiting;
    const size_t left = mPollers.fetch_sub(1) - 1;
    if (n < 0 && err != EINTR) ALOGE("binder thread cannot wait: %s", errnoText(err).c_str());
    // The doorbell only says that work is queued: the loop takes it (and
    // has someone watch meanwhile).
    if (n <= 0 || ev.data.u64 == kWorkId) return;
    if (left == 0) {
        // Someone watches while this thread handles the event.
        std::lock_guard<std::mutex> lock(mLock);
        keepSomeoneWatchingLocked();
    }
    // The source's last reference may go with the handler: dropped inside
    // it, for exit to wait for.
    handle([this, &ev] {
        if (sp<PollSource> source = findSource(ev.data.u64); source != nullptr) {
            source->onEvent(ev.events);
        }
    });
}

void ThreadPool::keepSomeoneWatchingLocked() {
    if (mPollers.load() == 0 && !wakeFollowerLocked()) spawnIfRoomLocked();
}

template <typename Handler>
void ThreadPool::handle(const Handler& handler) {
    if (!beginHandling()) {
        std::unique_lock<std::mutex> lock(mStopLock);
        park(&lock);
    }
    handler();
    endHandling();
}

bool ThreadPool::wakeFollowerLocked() {
    if (mFollowers.empty()) return false;
    Follower* follower = mFollowers.back();
    mFollowers.pop_back();
    // Uncounted here rather than by the follower, so that the counts are
    // right before it runs.
    --mWaiting;
    follower->woken = true;
    follower->wake.notify_one();
    return true;
}

void ThreadPool::spawnIfRoomLocked() {
    if (mWaiting.load() == 0 && mSpawned > 0 && mSpawned < mMaxThreads) spawnLocked();
}

std::function<void()> ThreadPool::takeWorkLocked() {
    std::function<void()> work = std::move(mWork[mWorkHead]);
    mWork[mWorkHead] = nullptr;
    mWorkHead = (mWorkHead + 1) % mWork.size();
    --mWorkCount;
    // The rest runs beside it (rings made together reached one thread, this
    // one); and someone stays to watch the sources.
    if (mWorkCount.load() > 0) offerWorkLocked();
    keepSomeoneWatchingLocked();
    return work;
}

void ThreadPool::enqueue(std::function<void()> work) {
    std::lock_guard<std::mutex> lock(mLock);
    const size_t count = mWorkCount.load();
    if (count == mWork.size()) growWorkLocked();
    mWork[(mWorkHead + count) % mWork.size()] = std::move(work);
    ++mWorkCount;
    offerWorkLocked();
}

void ThreadPool::offerWorkLocked() {
    // With no thread asleep, a poller takes it. Rung even where none polls:
    // a thread that is just entering the wait, without the lock, must not
    // sleep past it.
    if (wakeFollowerLocked()) return;
    const uint64_t one = 1;
    if (::write(mWorkEvent, &one, sizeof(one)) != sizeof(one)) {
        ALOGE("cannot signal the binder work queue: %s", errnoText(errno).c_str());
    }
}

void ThreadPool::growWorkLocked() {
    std::vector<std::function<void()>> grown(2 * mWork.size());
    for (size_t i = 0; i < mWorkCount; ++i) grown[i] = std::move(mWork[(mWorkHead + i) % mWork.size()]);
    mWork.swap(grown);
    mWorkHead = 0;
}

bool ThreadPool::addSource(const sp<PollSource>& source, int fd, uint64_t* id, Interest interest) {
    // Under the lock that findSource() takes, so that the handler sees `id`.
    std::lock_guard<std::mutex> lock(mSourcesLock);
    *id = mNextSourceId++;
    mSources.emplace(*id, source);
    epoll_event ev{};
    ev.events = eventsFor(interest);
    ev.data.u64 = *id;
    if (epoll_ctl(mEpoll, EPOLL_CTL_ADD, fd, &ev) != 0) {
        ALOGE("cannot watch fd %d: %s", fd, errnoText(errno).c_str());
        mSources.erase(*id);
        *id = 0;
        return false;
    }
    return true;
}

void ThreadPool::arm(int op, int fd, uint64_t id, Interest interest) {
    // The next handler of the source takes mSourcesLock in findSource()
    // after this event can fire: so whatever the thread that arms did before
    // happens before the next handler starts. The epoll set orders the two
    // in the kernel only, which the language (and the thread sanitizer) does
    // not see.
    { std::lock_guard<std::mutex> lock(mSourcesLock); }
    epoll_event ev{};
    ev.events = eventsFor(interest);
    ev.data.u64 = id;
    epoll_ctl(mEpoll, op, fd, &ev);
}

void ThreadPool::rearm(int fd, uint64_t id, Interest interest) {
    arm(EPOLL_CTL_MOD, fd, id, interest);
}

void ThreadPool::disarm(int fd, uint64_t id) {
    epoll_event ev{};
    ev.events = EPOLLONESHOT;
    ev.data.u64 = id;
    epoll_ctl(mEpoll, EPOLL_CTL_MOD, fd, &ev);
}

void ThreadPool::unwatch(int fd) {
    epoll_ctl(mEpoll, EPOLL_CTL_DEL, fd, nullptr);
}

void ThreadPool::watchAgain(int fd, uint64_t id, Interest interest) {
    arm(EPOLL_CTL_ADD, fd, id, interest);
}

void ThreadPool::removeSource(int fd, uint64_t id) {
    epoll_ctl(mEpoll, EPOLL_CTL_DEL, fd, nullptr);
    std::lock_guard<std::mutex> lock(mSourcesLock);
    mSources.erase(id);
}

sp<PollSource> ThreadPool::findSource(uint64_t id) {
    std::lock_guard<std::mutex> lock(mSourcesLock);
    auto it = mSources.find(id);
    return it != mSources.end() ? it->second.promote() : nullptr;
}

}  // namespace android
