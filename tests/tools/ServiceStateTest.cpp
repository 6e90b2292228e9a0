// The service's dump as fmradio status shows it.
#include "fmradio/ServiceState.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace fmradio {
namespace {

// As the service writes it.
constexpr char kDump[] =
    "device: open\npoweredOn: true\nradioOpen: true\nfreqUnitsPerMHz: 16000\naudioMode: 1\n"
    "seekRssiThreshold: 15\nseeking: false\nrdsThread: running\nclient: registered\n";

TEST(ServiceStateTest, ReadsKeyValueLines) {
    // Each line is split at its first colon only, so "d: x: y" keeps "x: y" as its value. Spaces
    // around key and value are dropped, an empty line gives no entry, and a line without a colon
    // becomes a key with an empty value, as "c:" does.
    const StateLines lines = parseServiceState("a: 1\n\n  b :  two words \nno colon\nc:\nd: x: y");
    EXPECT_EQ(lines,
              (StateLines{{"a", "1"}, {"b", "two words"}, {"no colon", ""}, {"c", ""}, {"d", "x: y"}}));
}

TEST(ServiceStateTest, ShowsTheStateInWords) {
    // Values line up two spaces after the longest label, here "Frequency unit:". The unit is
    // derived: 1,000,000 Hz / 16000 = 62.5 Hz.
    EXPECT_EQ(formatServiceState(parseServiceState(kDump)),
              "Device:          open\n"
              "Powered on:      yes\n"
              "Radio open:      yes\n"
              "Frequency unit:  62.5 Hz (16000 per MHz)\n"
              "Audio mode:      stereo\n"
              "Seek threshold:  15\n"
              "Seeking:         no\n"
              "RDS thread:      running\n"
              "Client:          registered\n");
}

TEST(ServiceStateTest, ShowsUnknownKeysAndValuesAsTheyAre) {
    // An audio mode without a known word keeps its number. The escape byte comes out as U+FFFD,
    // since a terminal given it raw would take ESC[2J as the order to clear the screen.
    EXPECT_EQ(formatServiceState(parseServiceState("audioMode: 7\nnew key: \x1B[2J\n")),
              "Audio mode:  7\n"
              "new key:     \xEF\xBF\xBD[2J\n");
}

TEST(ServiceStateTest, GivesScriptsTypedValues) {
    const nlohmann::json j = nlohmann::json::parse(serviceStateJson(parseServiceState(kDump)).text());
    // Comparing parsed objects leaves key order and spacing free, but a quoted "true" or "16000"
    // would still fail.
    EXPECT_EQ(j, nlohmann::json::parse(R"({"type":"status","device":"open","powered_on":true,
        "radio_open":true,"freq_units_per_mhz":16000,"audio_mode":"stereo","seek_rssi_threshold":15,
        "seeking":false,"rds_thread":"running","client":"registered"})"));
}

// What the tuner answers while the radio is open.
constexpr char kTunerLines[] =
    "frequencyKHz: 88900\nsignal: 48000\nrxsubchans: stereo rds\nmute: true\n";

TEST(ServiceStateTest, ShowsWhatTheTunerReports) {
    // 48000 of 65535 is 73.2, shown as 73%.
    EXPECT_EQ(formatServiceState(parseServiceState(kTunerLines)),
              "Frequency:  88.9 MHz\n"
              "Signal:     73%\n"
              "Receiving:  stereo rds\n"
              "Muted:      yes\n");
    const nlohmann::json j =
        nlohmann::json::parse(serviceStateJson(parseServiceState(kTunerLines)).text());
    EXPECT_EQ(j, nlohmann::json::parse(
                     R"({"type":"status","frequency_khz":88900,"signal":48000,"signal_percent":73,
        "rxsubchans":["stereo","rds"],"muted":true})"));
    // "none" must become an empty list, not a list holding the word.
    EXPECT_EQ(nlohmann::json::parse(serviceStateJson(parseServiceState("rxsubchans: none")).text()),
              nlohmann::json::parse(R"({"type":"status","rxsubchans":[]})"));
}

TEST(ServiceStateTest, ReadsTheReceptionWhereTheTunerReportsIt) {
    struct Case {
        const char* dump;
        std::optional<uint32_t> signal;
        bool stereo;
    };
    // A reading needs both lines and a signal that fits uint32_t: 4294967296 is 2^32 and would
    // wrap to 0, a believable signal, if it were merely cut to size.
    for (const Case& c : {
             Case{kTunerLines, 48000, true},
             Case{"signal: 0\nrxsubchans: mono\n", 0, false},
             Case{"signal: 65535\nrxsubchans: none\n", 65535, false},
             Case{kDump, std::nullopt, false},           // radio not open
             Case{"signal: 48\n", std::nullopt, false},  // half a reading
             Case{"signal: -1\nrxsubchans: stereo\n", std::nullopt, false},
             Case{"signal: 4294967296\nrxsubchans: stereo\n", std::nullopt, false},
         }) {
        const std::optional<Reception> reception = receptionOf(parseServiceState(c.dump));
        // Stops at a mismatch, so that past the next line both optionals hold a value and may be
        // dereferenced.
        ASSERT_EQ(reception.has_value(), c.signal.has_value()) << c.dump;
        if (!reception) continue;
        EXPECT_EQ(reception->signal, *c.signal) << c.dump;
        EXPECT_EQ(reception->stereo, c.stereo) << c.dump;
    }
}

TEST(ServiceStateTest, KeepsHugeNumbersAsText) {
    const nlohmann::json j = nlohmann::json::parse(
        serviceStateJson(parseServiceState("big: 99999999999999999999\nneg: -3\n")).text());
    // Twenty digits exceed the largest 64-bit integer, about 1.8e19; as a string none of them is
    // lost.
    EXPECT_EQ(j["big"], "99999999999999999999");
    EXPECT_EQ(j["neg"], -3);
}

}  // namespace
}  // namespace fmradio
