#define LOG_TAG "binder"

#include "ThreadPool.h"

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
        ALOGE("cannot create the binder pool's %s: %s", what, strerror(errno));
        abort();
    }
    return fd;
}

uint32_t eventsFor(ThreadPool::Interest interest) {
    switch (interest) {
        case ThreadPool::Interest::kReadable:
            return EPOLLIN | EPOLLONESHOT;
        case ThreadPool::Interest::kReadableEdge:
            return EPOLLIN | EPOLLRDHUP | EPOLLET;
        case ThreadPool::Interest::kWritable:
            return EPOLLOUT | EPOLLONESHOT;
        default:
            return EPOLLONESHOT;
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

bool ThreadPool::beginHandling() {
    std::lock_guard<std::mutex> lock(mStopLock);
    if (mStopping) return false;
    ++mHandling;
    tHandling = true;
    return true;
}

void ThreadPool::endHandling() {
    std::unique_lock<std::mutex> lock(mStopLock);
    --mHandling;
    tHandling = false;
    if (!mStopping) return;
    mHandlersDone.notify_all();
    park(&lock);
}

void ThreadPool::parkIfStopping() {
    if (!mStopping.load()) return;
    std::unique_lock<std::mutex> lock(mStopLock);
    if (!mStopping || !tHandling) return;
    --mHandling;
    tHandling = false;
    mHandlersDone.notify_all();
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
        ALOGE("cannot start binder thread %zu: %s", number, strerror(err));
        return;
    }
    mSpawned = number;
    ++mThreads;
}

void ThreadPool::willBlock() {
    if (mWaiting.load() != 0) return;
    std::lock_guard<std::mutex> lock(mLock);
    if (mWaiting.load() == 0 && mSpawned > 0 && mSpawned < mMaxThreads) spawnLocked();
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
    for (;;) {
        if (!counted) ++mWaiting;
        counted = false;
        epoll_event ev;
        const int n = epoll_wait(mEpoll, &ev, 1, -1);
        --mWaiting;
        if (n < 0) {
            if (errno != EINTR) ALOGE("binder thread cannot wait: %s", strerror(errno));
            continue;
        }
        if (n == 0) continue;
        if (!beginHandling()) {
            std::unique_lock<std::mutex> lock(mStopLock);
            park(&lock);
        }
        if (ev.data.u64 == kWorkId) {
            runOneWork();
        } else if (sp<PollSource> source = findSource(ev.data.u64); source != nullptr) {
            source->onEvent(ev.events);
        }
        endHandling();
    }
}

void ThreadPool::enqueue(std::function<void()> work) {
    {
        std::lock_guard<std::mutex> lock(mLock);
        if (mWorkCount == mWork.size()) growWorkLocked();
        mWork[(mWorkHead + mWorkCount) % mWork.size()] = std::move(work);
        ++mWorkCount;
    }
    ringWork();
}

void ThreadPool::ringWork() {
    const uint64_t one = 1;
    if (::write(mWorkEvent, &one, sizeof(one)) != sizeof(one)) {
        ALOGE("cannot signal the binder work queue: %s", strerror(errno));
    }
}

void ThreadPool::growWorkLocked() {
    std::vector<std::function<void()>> grown(2 * mWork.size());
    for (size_t i = 0; i < mWorkCount; ++i) grown[i] = std::move(mWork[(mWorkHead + i) % mWork.size()]);
    mWork.swap(grown);
    mWorkHead = 0;
}

void ThreadPool::runOneWork() {
    std::function<void()> work;
    bool more;
    {
        std::lock_guard<std::mutex> lock(mLock);
        // Another thread woken for the same item may have taken it.
        if (mWorkCount == 0) return;
        work = std::move(mWork[mWorkHead]);
        mWork[mWorkHead] = nullptr;
        mWorkHead = (mWorkHead + 1) % mWork.size();
        more = --mWorkCount > 0;
    }
    // Rings queued together wake one thread: it passes the rest on, so that
    // the items run side by side.
    if (more) ringWork();
    willBlock();
    work();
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
        ALOGE("cannot watch fd %d: %s", fd, strerror(errno));
        mSources.erase(*id);
        *id = 0;
        return false;
    }
    return true;
}

void ThreadPool::rearm(int fd, uint64_t id, Interest interest) {
    epoll_event ev{};
    ev.events = eventsFor(interest);
    ev.data.u64 = id;
    epoll_ctl(mEpoll, EPOLL_CTL_MOD, fd, &ev);
}

void ThreadPool::watchHangUp(int fd, uint64_t id) {
    epoll_event ev{};
    ev.events = EPOLLRDHUP | EPOLLONESHOT;
    ev.data.u64 = id;
    epoll_ctl(mEpoll, EPOLL_CTL_MOD, fd, &ev);
}

void ThreadPool::disarm(int fd, uint64_t id) {
    epoll_event ev{};
    ev.events = EPOLLONESHOT;
    ev.data.u64 = id;
    epoll_ctl(mEpoll, EPOLL_CTL_MOD, fd, &ev);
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
