// MachineLoad: how much of the machine other work takes while a benchmark
// program runs, so that figures measured beside a busy build are not taken
// for the code's own.
//
// A sample reads the machine's CPU time from /proc/stat (every state but
// idle and iowait counts as busy, steal included: a vCPU the hypervisor
// gave away is as lost to the run as one a build took) and this run's own:
// every process of this process group, live or not yet reaped, from
// /proc/<pid>/stat, plus the children already reaped (getrusage). Between
// two samples, the busy time that was not the run's own, over the time
// passed, is the number of cores other work kept busy.
//
// The limit and how long to wait for quiet come from the environment:
// FM_BENCH_QUIET_CORES (default 1.0) and FM_BENCH_QUIET_WAIT (seconds,
// default 300). Not thread-safe; the main thread of a program uses it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace fmbench {

struct CpuSample {
    uint64_t machineBusyTicks = 0;
    uint64_t ownTicks = 0;
    int64_t ns = 0;
};

CpuSample sampleCpu();
// Cores kept busy by other work between `before` and `after`.
double otherBusyCores(const CpuSample& before, const CpuSample& after);

struct QuietPolicy {
    double maxOtherCores;
    std::chrono::seconds waitBound;
};

// The policy the environment sets.
QuietPolicy quietPolicy();

// Samples the machine in one-second windows until other work keeps at most
// policy.maxOtherCores busy over one, or policy.waitBound has passed.
// Returns the last window's load.
double waitForQuiet(const QuietPolicy& policy);

// "1.5 cores busy with other work, load average 3.2": for the console.
std::string describeLoad(double otherCores);

}  // namespace fmbench
