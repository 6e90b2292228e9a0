#include "Reception.h"

#include <algorithm>

namespace tunersim {

namespace {

constexpr uint32_t kLow = kHzUnits(kBandLowKHz);
constexpr uint32_t kHigh = kHzUnits(kBandHighKHz);
constexpr uint32_t kStep = kHzUnits(kSeekStepKHz);

uint32_t distance(uint32_t a, uint32_t b) {
    return a > b ? a - b : b - a;
}

uint32_t stepsFor(uint32_t units) {
    return (units + kStep - 1) / kStep;
}

}  // namespace

uint32_t toDeviceUnit(uint32_t units, bool capLow) {
    return capLow ? units : (units + kCapLowUnitsPerUnit / 2) / kCapLowUnitsPerUnit;
}

uint32_t fromDeviceUnit(uint32_t value, bool capLow) {
    return capLow ? value : value * kCapLowUnitsPerUnit;
}

const Station* stationAt(const std::vector<Station>& stations, uint32_t units) {
    for (const Station& station : stations) {
        if (distance(kHzUnits(station.frequencyKHz), units) < kHzUnits(kCaptureKHz)) {
            return &station;
        }
    }
    return nullptr;
}

int32_t signalAt(const std::vector<Station>& stations, uint32_t units) {
    const int64_t falloff = kHzUnits(kFalloffKHz);
    int64_t best = 0;
    for (const Station& station : stations) {
        const int64_t d = distance(kHzUnits(station.frequencyKHz), units);
        if (d < falloff) {
            best = std::max(best, station.strength * (falloff - d) / falloff);
        }
    }
    return static_cast<int32_t>(best);
}

SeekOutcome seekFrom(const std::vector<Station>& stations, uint32_t fromUnits, bool upward, bool wrap,
                     int32_t threshold) {
    // Distance travelled to reach `units`: straight on, or past the edge and
    // in from the other one (the jump between the edges is one step).
    auto travel = [&](uint32_t units) -> int64_t {
        if (upward) {
            if (units > fromUnits) return units - fromUnits;
            return wrap ? int64_t(kHigh - fromUnits) + kStep + (units - kLow) : -1;
        }
        if (units < fromUnits) return fromUnits - units;
        return wrap ? int64_t(fromUnits - kLow) + kStep + (kHigh - units) : -1;
    };

    SeekOutcome outcome;
    int64_t nearest = -1;
    for (const Station& station : stations) {
        const uint32_t units = kHzUnits(station.frequencyKHz);
        if (station.strength < threshold || distance(units, fromUnits) < kHzUnits(kCaptureKHz)) {
            continue;
        }
        const int64_t d = travel(units);
        if (d >= 0 && (nearest < 0 || d < nearest)) {
            nearest = d;
            outcome.units = units;
        }
    }
    if (nearest >= 0) {
        outcome.found = true;
        outcome.steps = stepsFor(static_cast<uint32_t>(nearest));
    } else if (wrap) {
        outcome.steps = stepsFor(kHigh - kLow) + 1;
    } else {
        outcome.steps =
            stepsFor(upward ? kHigh - std::min(fromUnits, kHigh) : std::max(fromUnits, kLow) - kLow);
    }
    return outcome;
}

}  // namespace tunersim
