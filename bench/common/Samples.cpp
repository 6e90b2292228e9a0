/*
 * Collects latencies in nanoseconds and reports percentiles in microseconds, sorting once at the
 * first request, so all samples must be added before then.
 */
#include "common/Samples.h"

#include <algorithm>
#include <cmath>

namespace fmbench {

Samples::Samples(const benchmark::State& state) {
    mValues.reserve(static_cast<size_t>(state.max_iterations));
}

double Samples::percentileUs(double percent) {
    if (mValues.empty()) return 0;
    if (!mSorted) {
        std::sort(mValues.begin(), mValues.end());
        mSorted = true;
    }
    // With 10 samples, p50 has rank 5 and index 4; p99 rounds 9.9 up to rank 10, index 9.
    const double rank = std::ceil(percent / 100.0 * static_cast<double>(mValues.size()));
    const size_t index = rank < 1 ? 0 : static_cast<size_t>(rank) - 1;
    return static_cast<double>(mValues[std::min(index, mValues.size() - 1)]) / 1000.0;
}

void Samples::report(benchmark::State& state) {
    state.counters["p50_us"] = percentileUs(50);
    state.counters["p99_us"] = percentileUs(99);
}

}  // namespace fmbench
