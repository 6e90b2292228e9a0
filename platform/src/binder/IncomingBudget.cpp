/*
 * Counts what a connection has received but not finished, and switches its pause on and off.
 * admit() tests the hard limits, raises the counters and pauses at the lower limits; each
 * admission needs one release() with the same numbers, which ends the pause below half. admit()
 * only reads the process-wide fd count, which chargeProcessFds() and unchargeProcessFds() change
 * separately.
 */
#include "IncomingBudget.h"

#include <sys/resource.h>

#include <algorithm>

#include "Frame.h"

namespace android {

namespace {

std::atomic<size_t> gProcessFds{0};

}  // namespace

size_t IncomingBudget::processFdShare() {
    // Worked out once, on first use. A limit of 1024 gives 256; a limit of 40 gives 16 and not 10,
    // so that one frame with the most fds still fits.
    static const size_t share = [] {
        rlimit limit{};
        if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
            return size_t{256};
        return std::max<size_t>(kMaxFrameFds, static_cast<size_t>(limit.rlim_cur / 4));
    }();
    return share;
}

size_t IncomingBudget::processFds() {
    return gProcessFds.load();
}

void IncomingBudget::chargeProcessFds(size_t fds) {
    gProcessFds.fetch_add(fds);
}

void IncomingBudget::unchargeProcessFds(size_t fds) {
    gProcessFds.fetch_sub(fds);
}

bool IncomingBudget::admit(size_t bytes, size_t fds, const char** why) {
    // Releases only lower the counts, so a check that passes stays true.
    if (mTransactions.load() >= kHardMaxIncoming || mBytes.load() + bytes > kHardMaxIncomingBytes) {
        *why = "more incoming transactions than the connection holds";
        return false;
    }
    if (fds > 0 && mFds.load() + fds > kMaxIncomingFds) {
        *why = "more fds in waiting transactions than the connection holds";
        return false;
    }
    if (fds > 0 && gProcessFds.load() + fds > processFdShare()) {
        *why = "more fds in waiting transactions than the process holds";
        return false;
    }
    const size_t transactions = mTransactions.fetch_add(1) + 1;
    const size_t total = mBytes.fetch_add(bytes) + bytes;
    if (fds > 0) mFds.fetch_add(fds);
    if (transactions >= kMaxIncoming || total >= kMaxIncomingBytes) {
        mPaused.store(true);
        // Whatever finished since the counts above may already have drained
        // it, and then no release() would see the pause.
        if (drainedBelowHalf()) mPaused.store(false);
    }
    return true;
}

bool IncomingBudget::release(size_t bytes, size_t fds) {
    mTransactions.fetch_sub(1);
    mBytes.fetch_sub(bytes);
    if (fds > 0) mFds.fetch_sub(fds);
    // exchange() lets only one of several releasing threads return true for the same pause.
    return mPaused.load() && drainedBelowHalf() && mPaused.exchange(false);
}

bool IncomingBudget::drainedBelowHalf() const {
    // Both counts must be under half: 127 transactions can end the pause, 128 cannot. The distance
    // from the 256 that set it stops it from flipping with each transaction.
    return mTransactions.load() < kMaxIncoming / 2 && mBytes.load() < kMaxIncomingBytes / 2;
}

}  // namespace android
