// The clock every figure is timed with: std::chrono::steady_clock, the one
// Google Benchmark itself times with on Linux. It reads CLOCK_MONOTONIC,
// which all processes share, so a time taken in one process can be compared
// with one taken in another.
#pragma once

#include <chrono>
#include <cstdint>

namespace fmbench {

inline int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace fmbench
