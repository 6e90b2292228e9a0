// ThreadCounter: what some threads of a process did over a benchmark run,
// per operation: their context switches ("NAME_switches": how often they
// slept and woke) and their CPU time ("NAME_cpu_us"), as counters of the
// run. It shows where a figure's time went beside the timed operations.
// Read from /proc before and after the timed loop (ProcStats.h).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>

#include "common/ProcStats.h"

namespace fmbench {

class ThreadCounter {
public:
    // Counts the threads of `pid` whose name starts with `prefix` (all for "").
    ThreadCounter(std::string name, pid_t pid, std::string prefix)
        : mName(std::move(name)),
          mPid(pid),
          mPrefix(std::move(prefix)),
          mBefore(totalOf(mPid, mPrefix)) {}

    void report(benchmark::State& state, int64_t operations) const {
        if (operations <= 0) return;
        const ThreadStat after = totalOf(mPid, mPrefix);
        const double count = static_cast<double>(operations);
        state.counters[mName + "_switches"] =
            static_cast<double>(after.switches - mBefore.switches) / count;
        state.counters[mName + "_cpu_us"] =
            static_cast<double>(after.runNs - mBefore.runNs) / 1e3 / count;
    }

private:
    std::string mName;
    pid_t mPid;
    std::string mPrefix;
    ThreadStat mBefore;
};

}  // namespace fmbench
