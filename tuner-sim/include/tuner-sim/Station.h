// Station: one FM station the simulated tuner receives, and the station file.
//
// Signal model. `strength` is on the scale of V4L2's `signal` field: it is
// what VIDIOC_G_TUNER reports when tuned exactly to the station, and what a
// hardware seek compares with the threshold written by VIDIOC_S_TUNER. Away
// from the station the signal falls off linearly, reaching 0 at kFalloffKHz.
// Within kCaptureKHz of the station the tuner is "on" it: stereo (when the
// station sends it) and RDS (when it has any) are received; anywhere else the
// tuner hears mono noise and no RDS. Stations lie at least kMinSpacingKHz
// apart, so no frequency is on two stations at once.
//
// Station file. Plain ASCII, one station per line, fields separated by blanks:
//
//     # kHz   strength  PI    PTY  PS          RadioText
//     88100   45        D3C1  10   "BAYERN 1"  "Hits and news around the clock"
//     91300   20        -                       (a station without RDS)
//
// frequency in kHz (87500..108000), strength (0..65535), PI as four hex
// digits or "-" for a station without RDS (then nothing follows), PTY
// (0..31), PS in double quotes (1..8 characters) and RadioText in double
// quotes (0..64 characters). Inside quotes \" and \\ stand for " and \; text
// uses the characters 0x20..0x7D. '#' starts a comment outside quotes; blank
// lines are ignored. The first bad line refuses the whole file, with its line
// number and the reason. TP, TA, music/speech, stereo and the A/B flag take
// their defaults below; tests set them through the C++ API.
//
// Pure functions and plain data: no locks, no threads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tunersim {

constexpr uint32_t kBandLowKHz = 87500;
constexpr uint32_t kBandHighKHz = 108000;
constexpr uint32_t kCaptureKHz = 50;
constexpr uint32_t kFalloffKHz = 200;
constexpr uint32_t kMinSpacingKHz = 100;
constexpr size_t kMaxPsLength = 8;
constexpr size_t kMaxRadioTextLength = 64;

struct Station {
    uint32_t frequencyKHz = 0;
    uint16_t strength = 0;
    bool hasRds = true;  // false: the station sends no RDS; pi..textAB unused
    uint16_t pi = 0;
    uint8_t pty = 0;        // 0..31
    std::string ps;         // 1..8 characters, sent padded with spaces to 8
    std::string radioText;  // 0..64 characters; empty: no 2A groups
    bool textAB = false;    // RadioText A/B flag: flip it when the text changes
    bool tp = false;        // traffic programme
    bool ta = false;        // traffic announcement
    bool music = true;      // MS bit: music (true) or speech
    bool stereo = true;     // sent in stereo (also DI bit d0)
};

// Outcome of checking, parsing or loading stations; ok() when reason is empty.
struct StationStatus {
    unsigned line = 0;  // 1-based line of the station file at fault; 0 otherwise
    std::string reason;

    bool ok() const { return reason.empty(); }
    // "line 7: PTY 40 is not in 0..31", or the reason alone when line is 0.
    std::string message() const;
};

// Checks every field's range, the text characters and the spacing between
// stations. Stations may come in any order.
[[nodiscard]] StationStatus checkStations(const std::vector<Station>& stations);

// Parses station-file text into *stations (replaced only on success), sorted
// by frequency.
[[nodiscard]] StationStatus parseStations(std::string_view text, std::vector<Station>* stations);

// The largest station file read.
constexpr size_t kMaxStationFileBytes = 1024 * 1024;

// Reads and parses the station file at `path`, a regular file of at most
// kMaxStationFileBytes; one that cannot be read, or is not such a file, is
// reported with line 0 and the reason. A line holding a NUL byte is bad; the
// reasons show control bytes of the file as \xNN.
[[nodiscard]] StationStatus readStationFile(const std::string& path, std::vector<Station>* stations);

}  // namespace tunersim
