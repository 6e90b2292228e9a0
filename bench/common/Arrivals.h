// Arrivals: counts what a receiving thread got (a message off a raw socket,
// a callback on the listener) and the time the latest one came, for the
// benchmark thread that waits for them.
//
// arrive() wakes the waiter only once the awaited count is reached, so a
// stream of arrivals costs the receiver no wake-up of the waiter per item.
// One receiving thread and one waiting thread at a time.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace fmbench {

class Arrivals {
public:
    void arrive();

    uint64_t count() const { return mCount.load(); }
    // nowNs() of the latest arrival.
    int64_t lastNs() const { return mLastNs.load(); }

    // Waits until `target` arrivals have been counted, at most `bound`.
    bool waitFor(uint64_t target, std::chrono::milliseconds bound);

private:
    std::atomic<uint64_t> mCount{0};
    std::atomic<int64_t> mLastNs{0};
    std::atomic<uint64_t> mTarget{UINT64_MAX};
    std::mutex mLock;
    std::condition_variable mReached;
};

}  // namespace fmbench
