// Samples: the per-operation latencies of one benchmark run, and their
// percentiles, reported as the run's counters "p50_us" and "p99_us".
//
// Room is reserved up front for every iteration the run may make, so adding
// a sample never allocates inside the timed loop.
#pragma once

#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

namespace fmbench {

class Samples {
public:
    explicit Samples(const benchmark::State& state);

    void add(int64_t ns) {
        if (mValues.size() < mValues.capacity()) mValues.push_back(ns);
    }
    size_t size() const { return mValues.size(); }

    // Nearest-rank percentile in microseconds; 0 when there is no sample.
    double percentileUs(double percent);
    // Sets the counters p50_us and p99_us of the run.
    void report(benchmark::State& state);

private:
    std::vector<int64_t> mValues;
    bool mSorted = false;
};

}  // namespace fmbench
