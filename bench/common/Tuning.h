// Tuning: how long and how often the figures are measured, shared by the
// programs so that the whole run stays within a few minutes on two cores.
// Each latency or throughput figure is the median of kRepetitions runs of at
// least kMinSeconds each, one per round (Main.h), each round running every
// benchmark of the program once in a random order; its spread is their
// coefficient of variation.
#pragma once

#include <sched.h>

namespace fmbench {

constexpr int kRepetitions = 9;
constexpr double kMinSeconds = 0.3;

// The cores this process may run on (its affinity, as nproc counts them).
inline int usableCores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    const int cores = CPU_COUNT(&set);
    return cores > 0 ? cores : 1;
}

}  // namespace fmbench
