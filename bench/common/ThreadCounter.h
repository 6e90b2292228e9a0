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
        : name_(std::move(name)), pid_(pid), prefix_(std::move(prefix)),
          before_(totalOf(pid_, prefix_)) {}

    void report(benchmark::State& state, int64_t operations) const {
        if (operations <= 0) return;
        const ThreadStat after = totalOf(pid_, prefix_);
        const double count = static_cast<double>(operations);
        state.counters[name_ + "_switches"] =
            static_cast<double>(after.switches - before_.switches) / count;
        state.counters[name_ + "_cpu_us"] = static_cast<double>(after.runNs - before_.runNs) / 1e3 / count;
    }

private:
    std::string name_;
    pid_t pid_;
    std::string prefix_;
    ThreadStat before_;
};

}  // namespace fmbench
