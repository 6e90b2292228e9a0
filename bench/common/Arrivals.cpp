#include "common/Arrivals.h"

#include "common/Clock.h"

namespace fmbench {

// Sequentially consistent on purpose: the arriver's count-then-target and
// the waiter's target-then-count must not both miss each other.
void Arrivals::arrive() {
    lastNs_.store(nowNs());
    const uint64_t now = count_.fetch_add(1) + 1;
    if (now >= target_.load()) {
        std::lock_guard<std::mutex> guard(lock_);
        reached_.notify_one();
    }
}

bool Arrivals::waitFor(uint64_t target, std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> guard(lock_);
    target_.store(target);
    const bool reached = reached_.wait_for(guard, bound, [&] { return count_.load() >= target; });
    target_.store(UINT64_MAX);
    return reached;
}

}  // namespace fmbench
