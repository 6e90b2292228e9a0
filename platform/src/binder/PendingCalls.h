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
// Call channels. In a process with binder threads, a slot may own a socket
// pair whose far end went to the peer with the first call made in the slot
// (ReplyRoutes.h on the other side): the slot's later calls go there, the
// peer sends their replies there, and the caller blocks on its near end,
// woken by its own reply and nothing else. Where the peer sends a reply over
// the connection instead (it names one of this side's own objects, which
// must stay ordered with the peer's releases, or frames wait in the peer's
// outgoing queue), it says so on the channel, and the caller reads the
// connection. Where the peer could not keep the channel, it closes its end;
// the connection's end shuts the channel down, and closes it once no call
// uses it (the connection itself may live on in its proxies). A caller that
// finds its channel ended leaves it, and the slot gets a new one with its
// next call.
//
// Thread-safe, without locks: a thread that touches another thread's call
// first pins its slot, and remove() waits until no pin is left, so that no
// call is used after its caller has gone. A slot's channel is used only by
// the caller that holds the slot, and by whoever pins its call, and is
// closed only once no pin is left.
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
        // Done, or being ended by another thread.
        bool ending() const { return mState.load() != kWaiting; }
        // Read once done().
        status_t status() const { return mStatus; }

        // Ends the call with `reply` (swapped in: the old contents stay in
        // `reply` for the caller to drop unlocked) and `status`; false where
        // it had ended already. `endChannel`: the connection has ended, and
        // the call's channel is shut down so that its caller leaves it.
        [[nodiscard]] bool finish(status_t status, Parcel* reply, bool endChannel = false);

        // The near end of the call's reply channel, or -1.
        int channel() const { return mChannel.load(); }
        // Read once done(): the channel was shut down by the call's end.
        bool channelEnded() const { return mChannelEnded; }

        // The caller, where it has nothing to do: until a post.
        void sleep();
        // The caller's frame, where it had to be queued.
        OutgoingQueue::Ticket ticket;

    private:
        friend class PendingCalls;
        enum State : uint32_t { kWaiting, kFinishing, kDone };

        uint32_t mId = 0;
        // Set by the caller once the call is in its slot, where whoever ends
        // the call may look: either it sees the channel, or the caller sees
        // the call ending before it blocks on the channel.
        std::atomic<int> mChannel{-1};
        bool mChannelEnded = false;
        bool mChannelDropped = false;
        Parcel* const mReply;
        const bool mReadsWhilePaused;
        status_t mStatus = NO_ERROR;
        std::atomic<uint32_t> mState{kWaiting};
        std::atomic<bool> mSleeping{false};
        sem_t mWake;
    };

    PendingCalls();
    ~PendingCalls();
    PendingCalls(const PendingCalls&) = delete;
    PendingCalls& operator=(const PendingCalls&) = delete;

    // The slot an id names.
    static size_t slotOf(uint32_t id) { return id >> kSequenceBits; }

    // Gives `call` its id; false where kMaxPendingCalls already wait.
    [[nodiscard]] bool add(Call* call);
    void remove(Call* call);
    size_t size() const;

    // Gives `call` its slot's reply channel, making one where the slot has
    // none; `farEnd` then receives the end to send with the call, for the
    // caller to close once it is sent (else -1: the peer has it). False
    // where no socket pair can be made.
    [[nodiscard]] bool openChannel(Call* call, int* farEnd);
    // The call's channel did not reach the peer, or has ended: the slot has
    // none from now on, and it is closed once the call is removed.
    void dropChannel(Call* call);
    // The call's new channel reached the peer, which holds a route for the
    // slot from now on (a later channel replaces it in place).
    void channelDelivered(const Call* call);
    // Slots whose channels this process has given to its peers (each peer
    // holds a route for one, unless it refused it), counted until the
    // connection is destroyed.
    static size_t routesGiven();

    // Ends the call `id` with `reply`, and wakes it; false where no such
    // call waits (a reply the peer had no call for).
    [[nodiscard]] bool finish(uint32_t id, status_t status, Parcel* reply);
    // Ends every call with DEAD_OBJECT, and the slots' channels: an idle
    // slot's at once, a busy one's as its call is removed; no slot gets a
    // channel from now on.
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
    static constexpr uintptr_t kPinned = 1;

    // The call in `slot`, pinned, or null where none is there.
    Call* pin(size_t slot);
    // Closes `slot`'s channel, if any, as the slot's holder.
    void closeChannel(size_t slot);
    void unpin(size_t slot, Call* call) { mSlots[slot].store(call); }

    std::atomic<Call*> mSlots[kMaxPendingCalls] = {};
    // Each slot's reply channel (near end), or -1: touched only by the
    // caller that holds the slot, which mFree hands from one to the next.
    int mChannels[kMaxPendingCalls];
    // Bit i set: the peer holds a route for slot i.
    std::atomic<uint64_t> mRouted{0};
    // Bit i set: slot i is free.
    std::atomic<uint64_t> mFree{~uint64_t{0}};
    std::atomic<uint32_t> mNextSequence{1};
    // failAll() has run.
    std::atomic<bool> mEnded{false};
    // Callers asleep, so that wakeOneSleeper() looks only when one is.
    std::atomic<size_t> mSleepers{0};
};

}  // namespace android
