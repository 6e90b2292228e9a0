#include "common/Samples.h"

#include <algorithm>
#include <cmath>

namespace fmbench {

Samples::Samples(const benchmark::State& state) {
    values_.reserve(static_cast<size_t>(state.max_iterations));
}

double Samples::percentileUs(double percent) {
    if (values_.empty()) return 0;
    if (!sorted_) {
        std::sort(values_.begin(), values_.end());
        sorted_ = true;
    }
    const double rank = std::ceil(percent / 100.0 * static_cast<double>(values_.size()));
    const size_t index = rank < 1 ? 0 : static_cast<size_t>(rank) - 1;
    return static_cast<double>(values_[std::min(index, values_.size() - 1)]) / 1000.0;
}

void Samples::report(benchmark::State& state) {
    state.counters["p50_us"] = percentileUs(50);
    state.counters["p99_us"] = percentileUs(99);
}

}  // namespace fmbench
