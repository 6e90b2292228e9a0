// RdsCycle: the sequence of RDS groups a station sends, one group at a time.
//
// Even slots carry 0A (PS, four segments in turn); odd slots carry 2A
// (RadioText segments in turn), except that the first odd slot after a
// restart and the first one in each new minute of the clock carry 4A (clock
// time). A station without RadioText sends 0A in every slot. Block layouts
// follow EN 50067; the PS is padded with spaces to 8 characters and a
// RadioText shorter than 64 characters ends with 0x0D.
//
// Not thread-safe: the device calls it under its lock.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include <tuner-sim/Station.h>

namespace tunersim {

// Blocks A, B, C, D of one group (information bits only).
using RdsGroup = std::array<uint16_t, 4>;

class RdsCycle {
public:
    void restart();
    // The next group of `station` (which has RDS), with the clock at `utc`
    // and the local time `offsetHalfHours` from it.
    RdsGroup next(const Station& station, std::time_t utc, int offsetHalfHours);

private:
    unsigned mSlot = 0;
    unsigned mPsSegment = 0;
    unsigned mTextSegment = 0;
    std::optional<int64_t> mClockMinute;  // the minute the last 4A told
};

RdsGroup psGroup(const Station& station, unsigned segment);
RdsGroup radioTextGroup(const Station& station, unsigned segment);
RdsGroup clockGroup(const Station& station, std::time_t utc, int offsetHalfHours);
// Number of 2A segments the station's RadioText takes (0 for no text).
unsigned radioTextSegments(const std::string& text);

}  // namespace tunersim
