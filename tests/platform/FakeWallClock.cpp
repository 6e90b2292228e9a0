/*
 * Answers clock_gettime with a raw system call, then shifts the wall clock by a chosen offset and
 * counts successful monotonic queries; both values are atomics, so threads may ask for the time
 * while a test changes the offset.
 */
#include "FakeWallClock.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

namespace {

std::atomic<time_t> gOffset{0};
std::atomic<int> gMonotonicQueries{0};

}  // namespace

namespace fake_clock {

void setWallClockOffset(time_t seconds) {
    gOffset.store(seconds);
}
int monotonicQueries() {
    return gMonotonicQueries.load();
}

}  // namespace fake_clock

// Sanitizer runtimes may read the clock before they are set up themselves.
extern "C" __attribute__((no_sanitize("address", "thread", "undefined"))) int clock_gettime(
    clockid_t clock, struct timespec* tp) noexcept {
    // Calling clock_gettime by name here would come straight back into this function.
    const long rc = syscall(SYS_clock_gettime, clock, tp);
    if (rc != 0) return -1;
    if (clock == CLOCK_REALTIME) tp->tv_sec += gOffset.load(std::memory_order_relaxed);
    if (clock == CLOCK_MONOTONIC) gMonotonicQueries.fetch_add(1, std::memory_order_relaxed);
    return 0;
}
