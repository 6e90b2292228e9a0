// The station list of a scan: as an aligned table for people and as one
// JSON object per station for scripts.
//
// Pure functions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fmradio/Json.h"
#include "fmradio/RdsDecoder.h"

namespace fmradio {

struct Station {
    uint32_t frequencyKHz = 0;
    RdsInfo rds;
};

// A header line and one line per station, every line ending in a newline:
//
//      MHz  PI    PS        PTY        RadioText
//     88.1   D3C1  BAYERN 1  Pop Music  Hits and news around the clock
//     97.25  D307  JAZZ 97   Jazz Music Late night jazz
//    104.6   -     -         -          -
//
// Columns are as wide as their widest entry, frequencies aligned at the
// decimal point; "-" marks what the station did not send. All text is shown
// through printable().
std::string formatStationTable(const std::vector<Station>& stations);

// {"type":"station","frequency_khz":88100,"pi":"D3C1","ps":"BAYERN 1",
//  "pty":10,"pty_name":"Pop Music","radiotext":"...","clock":"2025-03-01T15:03+01:00"}, with
// null for what the station did not send.
JsonObject stationJson(const Station& station);

// The PI as four upper-case hex digits.
std::string formatPi(uint16_t pi);

}  // namespace fmradio
