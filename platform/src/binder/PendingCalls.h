// PendingCalls: the two-way calls of one connection that wait for replies.
//
// A call lives on its caller's stack from add() to remove(), in one of
// kMaxPendingCalls slots; its id names the slot, with a sequence number
// beside it, so that a stale or forged reply finds no call. It ends once: with
// its reply, or with DEAD_OBJECT when the connection ends, whichever comes
// first (an atomic state decides). A caller that neither reads the socket
// nor has its answer sleeps on its own semaphore; it is woken when its call
// ends or when it is asked to take over the reading (wakeOneSleeper()), and
// looks again either way, so a stray wake-up is harmless.
//
// Thread-safe, without locks: a thread that touches another thread's call
// first pins its slot, and remove() waits until no pin is left, so that no
// call is used after its caller has gone.
#pragma once

#include <semaphore.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include <binder/Parcel.h>

#include "OutgoingQueue.h"

namespace android {

class PendingCalls {
public:
    static constexpr size_t kMaxPendingCalls = 64;

    class Call {
    public:
        // `readsWhilePaused`: the caller runs a transaction of the same
        // connection, which may not finish until this call is answered, so
        // it reads the socket even while the connection is paused.
        Call(Parcel* reply, bool readsWhilePaused);
        ~Call();
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

        uint32_t id() const { return mId; }
        bool readsWhilePaused() const { return mReadsWhilePaused; }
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
        const bool mReadsWhilePaused;
        status_t mStatus = NO_ERROR;
        std::atomic<uint32_t> mState{kWaiting};
        std::atomic<bool> mSleeping{false};
        sem_t mWake;
    };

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
    // Wakes one sleeping caller to take over the reading, if any sleeps;
    // while `paused`, only one that reads while paused.
    void wakeOneSleeper(bool paused);

private:
    // An id: the slot in the top bits, a sequence number below.
    static constexpr uint32_t kSlotBits = 6;
    static constexpr uint32_t kSequenceBits = 32 - kSlotBits;
    static constexpr uint32_t kSequenceMask = (1u << kSequenceBits) - 1;
    static_assert(kMaxPendingCalls == 1u << kSlotBits, "one bit of mFree per slot");
    static size_t slotOf(uint32_t id) { return id >> kSequenceBits; }
    static constexpr uintptr_t kPinned = 1;

    // The call in `slot`, pinned, or null where none is there.
    Call* pin(size_t slot);
    void unpin(size_t slot, Call* call) { mSlots[slot].store(call); }

    std::atomic<Call*> mSlots[kMaxPendingCalls] = {};
    // Bit i set: slot i is free.
    std::atomic<uint64_t> mFree{~uint64_t{0}};
    std::atomic<uint32_t> mNextSequence{1};
    // Callers asleep, so that wakeOneSleeper() looks only when one is.
    std::atomic<size_t> mSleepers{0};
};

}  // namespace android
