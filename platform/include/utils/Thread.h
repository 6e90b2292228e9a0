// Thread: a RefBase object that owns one native thread at a time.
//
// run() starts a thread that calls readyToRun() once and then threadLoop()
// again and again while it returns true and no exit has been requested. The
// running thread holds a strong reference to the object, so the object lives
// at least until its thread ends. When threadLoop() returns false, or after
// requestExit(), the thread ends and the object is ready for a fresh run().
//
// run() refuses with INVALID_OPERATION while an earlier run is still going.
// The name goes to pthread_setname_np (cut to the 15 characters Linux keeps);
// the priority is applied as the new thread's nice value where the process is
// permitted to, and quietly skipped where it is not. A stack size of 0 keeps
// the default.
//
// run() returns once the new thread has named itself and set its priority, so
// getTid() and isRunning() describe it from then on; a stack size the system
// refuses gives BAD_VALUE and a thread that cannot be created its -errno.
//
// The running thread's strong reference is dropped after the thread has
// marked itself ended and woken its waiters; if it was the last, the object is
// destroyed on its own thread, which is detached, so nothing ever joins itself.
//
// All methods may be called from any thread. requestExitAndWait() and join()
// called from the object's own thread return WOULD_BLOCK instead of deadlocking.
// One lock (mLock) guards the state below; no virtual method is called with it held.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include <utils/Errors.h>
#include <utils/RefBase.h>
#include <utils/ThreadDefs.h>

namespace android {

class Thread : virtual public RefBase {
public:
    // canCallJava is kept for the platform's signature; it changes nothing here.
    explicit Thread(bool canCallJava = true);
    virtual ~Thread();

    virtual status_t run(const char* name, int32_t priority = PRIORITY_DEFAULT, size_t stack = 0);
    // Asks the thread to end after the current threadLoop() pass; does not wait.
    virtual void requestExit();
    // Runs once on the new thread before the first threadLoop(); a status other
    // than NO_ERROR ends the thread without calling threadLoop().
    virtual status_t readyToRun();

    // Requests exit and waits for the thread to end.
    status_t requestExitAndWait();
    // Waits for the thread to end without asking it to.
    status_t join();
    bool isRunning() const;
    // Kernel thread id of the running thread, or -1.
    pid_t getTid() const;

protected:
    bool exitPending() const;

private:
    struct Start;

    virtual bool threadLoop() = 0;

    static void* trampoline(void* start);
    // Waits until the run numbered `run` has ended (or a later one began).
    void waitForEndLocked(std::unique_lock<std::mutex>& lock, uint64_t run);

    mutable std::mutex mLock;
    // Signalled when a run has started (named, priority set) and when it ends.
    std::condition_variable mStateChanged;
    bool mRunning = false;
    bool mExitPending = false;
    pid_t mTid = -1;
    // Runs begun and runs that have reached their first instruction.
    uint64_t mRuns = 0;
    uint64_t mRunsStarted = 0;
    // The reference the running thread holds on its object.
    sp<Thread> mHoldSelf;
};

}  // namespace android
