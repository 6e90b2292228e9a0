// Tuning: how long and how often the figures are measured, shared by the
// programs so that the whole run stays within a few minutes on two cores.
// Each latency or throughput figure is the median of kRepetitions runs of at
// least kMinSeconds each (bench/run interleaves the repetitions of a
// program's benchmarks); its spread is their coefficient of variation.
#pragma once

#include <unistd.h>

namespace fmbench {

constexpr int kRepetitions = 9;
constexpr double kMinSeconds = 0.3;

inline int onlineCores() {
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    return cores > 0 ? static_cast<int>(cores) : 1;
}

}  // namespace fmbench
