#include "PendingCalls.h"

#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

#include "ParcelObjects.h"

namespace android {

PendingCalls::Call::Call(Parcel* reply, bool readsWhilePaused)
    : mReply(reply), mReadsWhilePaused(readsWhilePaused) {
    sem_init(&mWake, 0, 0);
}

PendingCalls::Call::~Call() {
    sem_destroy(&mWake);
}

bool PendingCalls::Call::finish(status_t status, Parcel* reply, bool endChannel) {
    uint32_t waiting = kWaiting;
    if (!mState.compare_exchange_strong(waiting, kFinishing)) return false;
    const int channel = mChannel.load();
    if (endChannel && channel >= 0) {
        // Wakes the caller blocked on it; published with the state below.
        shutdown(channel, SHUT_RDWR);
        mChannelEnded = true;
    }
    if (status == NO_ERROR && reply != nullptr) ParcelObjects::swap(reply, mReply);
    mStatus = status;
    mState.store(kDone);
    return true;
}

void PendingCalls::Call::sleep() {
    while (sem_wait(&mWake) != 0 && errno == EINTR) {
    }
}

namespace {

std::atomic<size_t> gRoutesGiven{0};

}  // namespace

PendingCalls::PendingCalls() {
    std::fill(std::begin(mChannels), std::end(mChannels), -1);
}

PendingCalls::~PendingCalls() {
    for (int channel : mChannels) {
        if (channel >= 0) close(channel);
    }
    gRoutesGiven.fetch_sub(static_cast<size_t>(__builtin_popcountll(mRouted.load())));
}

bool PendingCalls::add(Call* call) {
    uint64_t free = mFree.load();
    size_t slot;
    do {
        if (free == 0) return false;
        slot = static_cast<size_t>(__builtin_ctzll(free));
    } while (!mFree.compare_exchange_weak(free, free & ~(uint64_t{1} << slot)));
    // Id 0 marks a one-way call on the wire.
    do {
        call->mId = (static_cast<uint32_t>(slot) << kSequenceBits) |
                    (mNextSequence.fetch_add(1) & kSequenceMask);
    } while (call->mId == 0);
    mSlots[slot].store(call);
    return true;
}

void PendingCalls::remove(Call* call) {
    const size_t slot = slotOf(call->mId);
    // A pin is held for a few instructions only.
    for (Call* expected = call; !mSlots[slot].compare_exchange_weak(expected, nullptr);
         expected = call) {
        sched_yield();
    }
    if (call->mChannelDropped) {
        close(call->mChannel.load());
    } else if (mEnded.load()) {
        closeChannel(slot);
    }
    mFree.fetch_or(uint64_t{1} << slot);
}

void PendingCalls::closeChannel(size_t slot) {
    if (mChannels[slot] < 0) return;
    close(mChannels[slot]);
    mChannels[slot] = -1;
}

bool PendingCalls::openChannel(Call* call, int* farEnd) {
    *farEnd = -1;
    // A call made as the connection ends gets none: it fails over the
    // connection, and a new channel would stay with its slot.
    if (mEnded.load()) return false;
    int& channel = mChannels[slotOf(call->mId)];
    if (channel < 0) {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return false;
        channel = ends[0];
        *farEnd = ends[1];
    }
    call->mChannel.store(channel);
    return true;
}

void PendingCalls::channelDelivered(const Call* call) {
    const uint64_t bit = uint64_t{1} << slotOf(call->mId);
    if ((mRouted.fetch_or(bit) & bit) == 0) gRoutesGiven.fetch_add(1);
}

size_t PendingCalls::routesGiven() {
    return gRoutesGiven.load();
}

void PendingCalls::dropChannel(Call* call) {
    if (call->mChannel.load() < 0 || call->mChannelDropped) return;
    mChannels[slotOf(call->mId)] = -1;
    call->mChannelDropped = true;
}

size_t PendingCalls::size() const {
    return kMaxPendingCalls - static_cast<size_t>(__builtin_popcountll(mFree.load()));
}

PendingCalls::Call* PendingCalls::pin(size_t slot) {
    Call* call = mSlots[slot].load();
    for (;;) {
        if (call == nullptr) return nullptr;
        if ((reinterpret_cast<uintptr_t>(call) & kPinned) != 0) {
            // Pinned by the other thread that ends calls; it lets go at once.
            sched_yield();
            call = mSlots[slot].load();
            continue;
        }
        Call* pinned = reinterpret_cast<Call*>(reinterpret_cast<uintptr_t>(call) | kPinned);
        if (mSlots[slot].compare_exchange_weak(call, pinned)) return call;
    }
}

bool PendingCalls::finish(uint32_t id, status_t status, Parcel* reply) {
    const size_t slot = slotOf(id);
    Call* call = pin(slot);
    if (call == nullptr) return false;
    const bool finished = call->mId == id && call->finish(status, reply);
    if (finished) sem_post(&call->mWake);
    unpin(slot, call);
    return finished;
}

void PendingCalls::failAll() {
    mEnded.store(true);
    for (size_t slot = 0; slot < kMaxPendingCalls; ++slot) {
        Call* call = pin(slot);
        if (call == nullptr) continue;
        if (call->finish(DEAD_OBJECT, nullptr, true)) sem_post(&call->mWake);
        unpin(slot, call);
    }
    // The idle slots' channels close now, not with the connection, which its
    // proxies may keep long after its end. A slot is taken as add() takes
    // it, so that no caller uses it meanwhile; a busy one's caller closes
    // its channel on remove().
    for (size_t slot = 0; slot < kMaxPendingCalls; ++slot) {
        const uint64_t bit = uint64_t{1} << slot;
        if ((mFree.fetch_and(~bit) & bit) == 0) continue;
        closeChannel(slot);
        mFree.fetch_or(bit);
    }
}

void PendingCalls::setSleeping(Call* call, bool sleeping) {
    if (call->mSleeping.exchange(sleeping) == sleeping) return;
    if (sleeping) {
        mSleepers.fetch_add(1);
    } else {
        mSleepers.fetch_sub(1);
    }
}

void PendingCalls::wakeOneSleeper(bool paused) {
    if (mSleepers.load() == 0) return;
    for (uint64_t used = ~mFree.load(); used != 0; used &= used - 1) {
        const auto slot = static_cast<size_t>(__builtin_ctzll(used));
        Call* call = pin(slot);
        if (call == nullptr) continue;
        const bool woken =
            call->mSleeping.load() && !call->done() && (!paused || call->mReadsWhilePaused);
        if (woken) sem_post(&call->mWake);
        unpin(slot, call);
        if (woken) return;
    }
}

}  // namespace android
