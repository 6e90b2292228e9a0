// The station list of a scan: as an aligned table for people and as one
// JSON object per station for scripts.
//
// Pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fmradio/Json.h"
#include "fmradio/RdsDecoder.h"
#include "fmradio/ServiceState.h"

namespace fmradio {

struct Station {
    uint32_t frequencyKHz = 0;
    RdsInfo rds;
    std::optional<Reception> reception;  // where the tuner reported it
    // Whether a scan read the station's RDS: false where it did not get to
    // it (--quick, a scan stopped first); nothing outside a scan.
    std::optional<bool> rdsRead = std::nullopt;
};

// The table of a scan, a line at a time as stations are read, every line
// ending in a newline:
//
//       MHz  Signal  Stereo  PI    PS        PTY               RadioText
//     88.9      73%  yes     D302  POP 889   Pop Music         Now playing: the Top 40
//     97.25     34%  no      D307  JAZZ 97   Jazz Music        Late night jazz
//    101.8      55%  yes     -     -         -                 -
//    103.2      78%  yes     ?     ?         ?                 (RDS not read)
//
// Columns have fixed widths (a PS has 8 characters, a PTY name at most 16),
// frequencies aligned at the decimal point, the signal as a percentage of
// the tuner's range (signalPercent); "-" marks what the station did not
// send and what the tuner did not report, "?" RDS that was not read. A row longer than `maxWidth` characters (0: no limit) has its
// RadioText cut there, ending in "…". All text is shown through printable().
std::string stationHeader();
std::string stationRow(const Station& station, size_t maxWidth);

// The members of the RdsField bits in `fields`: "pi" ("D3C1"), "ps", "pty"
// and "pty_name", "radiotext" and "radiotext_ab" ("A"/"B"), "clock"
// ("2025-03-01T15:03+01:00"), "tp" and "ta", "music", "di", "ptyn",
// "af_khz" (a list); null for what the station did not send.
void addRdsJson(const RdsInfo& rds, unsigned fields, JsonObject* json);

// {"type":"station","frequency_khz":88100, then every RDS member}, and
// "signal", "signal_percent" and "stereo" where the station carries a
// reception, "rds_read" where it says whether its RDS was read.
JsonObject stationJson(const Station& station);

// The PI as four upper-case hex digits.
std::string formatPi(uint16_t pi);

}  // namespace fmradio
