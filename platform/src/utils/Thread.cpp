// Runs an object's threadLoop() on a detached pthread, again and again until it returns false or
// an exit is requested. run() starts the thread and returns once the thread has recorded its id;
// trampoline() is the thread's whole course, from taking over the arguments to marking the run as
// ended. The state is shared under mLock, and waiters are woken through mStateChanged. Runs are
// numbered, as the same object can be run again after one has ended.
#define LOG_TAG "Thread"

#include <utils/Thread.h>

#include <log/log.h>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace android {

namespace {

// Linux keeps 15 characters of a thread's name.
constexpr size_t kNameMax = 15;

pid_t currentTid() { return static_cast<pid_t>(syscall(SYS_gettid)); }

void applyPriority(pid_t tid, int32_t priority) {
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(tid), priority) == 0) return;
    // Raising urgency needs a privilege most processes lack; that is expected.
    if (errno == EACCES || errno == EPERM) return;
    ALOGW("setpriority(%d) for thread %d failed: %s", priority, tid, strerror(errno));
}

}  // namespace

// What run() hands to the new thread: run() owns it until pthread_create() succeeds, trampoline()
// from then on.
struct Thread::Start {
    Thread* thread;
    uint64_t run;
    int32_t priority;
    bool named;
    char name[kNameMax + 1];
};

Thread::Thread(bool /*canCallJava*/) {}

Thread::~Thread() = default;

status_t Thread::readyToRun() { return NO_ERROR; }

status_t Thread::run(const char* name, int32_t priority, size_t stack) {
    // Declared before the lock so that, should it hold the last reference, the
    // object goes only after the lock has been released.
    sp<Thread> dropOnFailure;
    std::unique_lock<std::mutex> lock(mLock);
    if (mRunning) return INVALID_OPERATION;

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (stack != 0 && pthread_attr_setstacksize(&attr, stack) != 0) {
        pthread_attr_destroy(&attr);
        return BAD_VALUE;
    }

    auto start = std::make_unique<Start>();
    start->thread = this;
    start->run = ++mRuns;
    start->priority = priority;
    start->named = name != nullptr;
    if (name != nullptr) {
        strncpy(start->name, name, kNameMax);
        start->name[kNameMax] = '\0';
    }

    mRunning = true;
    mExitPending = false;
    // Keeps the object alive while the thread runs, even if every outside reference goes.
    mHoldSelf = this;
    pthread_t handle;
    const int err = pthread_create(&handle, &attr, &Thread::trampoline, start.get());
    pthread_attr_destroy(&attr);
    if (err != 0) {
        mRunning = false;
        dropOnFailure = std::move(mHoldSelf);
        return -err;
    }
    // The thread owns the Start by now, but it cannot get past its own lock of mLock, and so
    // cannot free it, until the wait below lets go.
    const uint64_t run = start.release()->run;
    mStateChanged.wait(lock, [&] { return mRunsStarted >= run; });
    return NO_ERROR;
}

void* Thread::trampoline(void* arg) {
    std::unique_ptr<Start> start(static_cast<Start*>(arg));
    Thread* const self = start->thread;
    const pid_t tid = currentTid();
    if (start->named) pthread_setname_np(pthread_self(), start->name);
    applyPriority(tid, start->priority);
    {
        std::lock_guard<std::mutex> guard(self->mLock);
        self->mTid = tid;
        self->mRunsStarted = start->run;
    }
    self->mStateChanged.notify_all();

    // Any other result ends the run without a single threadLoop(); run() does not report it, as it
    // waits only for the start.
    if (self->readyToRun() == NO_ERROR) {
        while (!self->exitPending() && self->threadLoop()) {
        }
    }

    // Outlives the guard below, as dropping the last reference destroys mLock too.
    sp<Thread> hold;
    {
        std::lock_guard<std::mutex> guard(self->mLock);
        self->mRunning = false;
        self->mTid = -1;
        hold = std::move(self->mHoldSelf);
        // Notified under the lock: a waiter that wakes may drop the last outside
        // reference, but `hold` keeps the object and its condition alive.
        self->mStateChanged.notify_all();
    }
    return nullptr;
}

// Only sets the flag: it is looked at between calls of threadLoop(), and a blocked one is not
// woken.
void Thread::requestExit() {
    std::lock_guard<std::mutex> guard(mLock);
    mExitPending = true;
}

bool Thread::exitPending() const {
    std::lock_guard<std::mutex> guard(mLock);
    return mExitPending;
}

void Thread::waitForEndLocked(std::unique_lock<std::mutex>& lock, uint64_t run) {
    // The run number matters where the object is run again before the waiter wakes: waiting on run
    // 1, it finds mRunning true but mRuns at 2, and returns.
    mStateChanged.wait(lock, [&] { return !mRunning || mRuns != run; });
}

status_t Thread::requestExitAndWait() {
    std::unique_lock<std::mutex> lock(mLock);
    if (!mRunning) return NO_ERROR;
    // A thread waiting for its own end would wait forever.
    if (mTid == currentTid()) return WOULD_BLOCK;
    mExitPending = true;
    waitForEndLocked(lock, mRuns);
    return NO_ERROR;
}

// Leaves the exit flag alone, so threadLoop() has to end by itself or by another's request.
status_t Thread::join() {
    std::unique_lock<std::mutex> lock(mLock);
    if (!mRunning) return NO_ERROR;
    if (mTid == currentTid()) return WOULD_BLOCK;
    waitForEndLocked(lock, mRuns);
    return NO_ERROR;
}

bool Thread::isRunning() const {
    std::lock_guard<std::mutex> guard(mLock);
    return mRunning;
}

pid_t Thread::getTid() const {
    std::lock_guard<std::mutex> guard(mLock);
    return mTid;
}

}  // namespace android
