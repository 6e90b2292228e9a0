// PendingCalls: the two-way calls of one connection that wait for replies.
//
// A call lives on its caller's stack from add() to remove(). It ends once:
// with its reply, or with DEAD_OBJECT when the connection ends, whichever
// comes first (an atomic state decides). A caller that neither reads the
// socket nor has its answer sleeps on its own semaphore; it is woken when its
// call ends or when it is asked to take over the reading (wakeOneSleeper()),
// and looks again either way, so a stray wake-up is harmless.
//
// Thread-safe. mLock guards the list; every post to a call's semaphore is
// made under it, so none reaches a call after remove().
#pragma once

#include <semaphore.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include <binder/Parcel.h>

#include "OutgoingQueue.h"

namespace android {

class PendingCalls {
public:
    static constexpr size_t kMaxPendingCalls = 64;

    class Call {
    public:
        explicit Call(Parcel* reply);
        ~Call();
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

        uint32_t id() const { return mId; }
        bool done() const { return mState.load() == kDone; }
        // Read once done().
        status_t status() const { return mStatus; }

        // Ends the call with `reply` (swapped in: the old contents stay in
        // `reply` for the caller to drop unlocked) and `status`; false where
        // it had ended already.
        [[nodiscard]] bool finish(status_t status, Parcel* reply);

        // The caller, where it has nothing to do: until a post.
        void sleep();
        // The caller's frame, where it had to be queued.
        OutgoingQueue::Ticket ticket;

    private:
        friend class PendingCalls;
        enum State : uint32_t { kWaiting, kFinishing, kDone };

        uint32_t mId = 0;
        Parcel* const mReply;
        status_t mStatus = NO_ERROR;
        std::atomic<uint32_t> mState{kWaiting};
        // Guarded by the table's lock.
        bool mSleeping = false;
        sem_t mWake;
    };

    PendingCalls();

    // Gives `call` its id; false where kMaxPendingCalls already wait.
    [[nodiscard]] bool add(Call* call);
    void remove(Call* call);
    size_t size() const;

    // Ends the call `id` with `reply`, and wakes it; false where no such
    // call waits (a reply the peer had no call for).
    [[nodiscard]] bool finish(uint32_t id, status_t status, Parcel* reply);
    // Ends every call with DEAD_OBJECT.
    void failAll();

    // The caller is about to sleep, or has stopped sleeping: while it does,
    // it may be asked to read.
    void setSleeping(Call* call, bool sleeping);
    // Wakes one sleeping caller to take over the reading, if any sleeps.
    void wakeOneSleeper();

private:
    Call* findLocked(uint32_t id) const;

    mutable std::mutex mLock;
    // Few, so a vector (reserved once) serves.
    std::vector<Call*> mCalls;
    uint32_t mNextId = 1;
    // Callers asleep; read without the lock to skip it where none sleeps.
    std::atomic<size_t> mSleepers{0};
};

}  // namespace android
