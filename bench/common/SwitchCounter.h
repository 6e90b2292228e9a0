// SwitchCounter: the context switches of some threads of a process over a
// benchmark run, per operation, as a counter of the run. It shows what the
// kernel did beside the timed operations: which side woke, and how often.
// Read from /proc before and after the timed loop (ProcStats.h).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>

#include "common/ProcStats.h"

namespace fmbench {

class SwitchCounter {
public:
    // Counts the threads of `pid` whose name starts with `prefix` (all for "").
    SwitchCounter(std::string counter, pid_t pid, std::string prefix)
        : counter_(std::move(counter)), pid_(pid), prefix_(std::move(prefix)),
          before_(switchesOf(pid_, prefix_)) {}

    void report(benchmark::State& state, int64_t operations) const {
        if (operations <= 0) return;
        state.counters[counter_] = static_cast<double>(switchesOf(pid_, prefix_) - before_) /
                                   static_cast<double>(operations);
    }

private:
    std::string counter_;
    pid_t pid_;
    std::string prefix_;
    uint64_t before_;
};

}  // namespace fmbench
