#include "common/Arrivals.h"

#include "common/Clock.h"

namespace fmbench {

// Sequentially consistent on purpose: the arriver's count-then-target and
// the waiter's target-then-count must not both miss each other.
void Arrivals::arrive() {
    mLastNs.store(nowNs());
    const uint64_t now = mCount.fetch_add(1) + 1;
    if (now >= mTarget.load()) {
        std::lock_guard<std::mutex> guard(mLock);
        mReached.notify_one();
    }
}

bool Arrivals::waitFor(uint64_t target, std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> guard(mLock);
    mTarget.store(target);
    const bool reached = mReached.wait_for(guard, bound, [&] { return mCount.load() >= target; });
    mTarget.store(UINT64_MAX);
    return reached;
}

}  // namespace fmbench
