// Reception: what the tuner hears at a frequency, and where a seek ends.
//
// Frequencies here are in 62.5 Hz units (16 per kHz), the finer of V4L2's
// two tuner units, so both units convert exactly into them. Pure functions.
#pragma once

#include <cstdint>
#include <vector>

#include <tuner-sim/Station.h>

namespace tunersim {

constexpr uint32_t kUnitsPerKHz = 16;
constexpr uint32_t kCapLowUnitsPerUnit = 1000;  // 62.5 kHz in 62.5 Hz units
constexpr uint32_t kSeekStepKHz = 100;

constexpr uint32_t kHzUnits(uint32_t kHz) {
    return kHz * kUnitsPerKHz;
}

// A frequency in the unit V4L2 uses while CAP_LOW is `capLow`, rounded to the
// nearest, and back.
uint32_t toDeviceUnit(uint32_t units, bool capLow);
uint32_t fromDeviceUnit(uint32_t value, bool capLow);

// The station the tuner is on at `units` (within kCaptureKHz), or null.
const Station* stationAt(const std::vector<Station>& stations, uint32_t units);

// Signal strength at `units`: the strongest station's strength, falling off
// linearly to 0 at kFalloffKHz from it.
int32_t signalAt(const std::vector<Station>& stations, uint32_t units);

struct SeekOutcome {
    bool found = false;
    uint32_t units = 0;  // the station's frequency when found
    uint32_t steps = 0;  // 100 kHz steps travelled, for the seek's duration
};

// The first station beyond the one at `fromUnits`, going up or down, that is
// at least `threshold` strong. With `wrap` the search goes on past the band's
// edge from the other edge, at most one full turn.
SeekOutcome seekFrom(const std::vector<Station>& stations, uint32_t fromUnits, bool upward, bool wrap,
                     int32_t threshold);

}  // namespace tunersim
