// fmradio end to end, over fmradiod --simulate with the three stations of
// data/three.stations: what a person and a script see, and the exit status.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>

#include "JsonOutput.h"
#include "SimulatedHost.h"
#include "TextShape.h"

namespace fmradio {
namespace {

using test::contains;
using test::Finished;
using test::jsonLines;
using test::Process;
using test::runFmradio;
using test::SimulatedHost;
using test::startFmradio;
using test::TempDir;
using test::waitUntil;

// Stops a running fmradio as Ctrl-C does; its exit status, or -1.
int interrupt(Process& process) {
    process.signal(SIGINT);
    int status = 0;
    // A process that SIGINT killed outright has not exited in the sense of WIFEXITED and gives -1.
    // A 130 in the tests is therefore a status fmradio chose itself after handling the signal.
    if (!process.waitExit(&status) || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Gives each test a directory of its own and, once startHost is called, a simulated service in it.
// The host is not started in SetUp, because tests pass it different arguments and environments,
// and some first run fmradio without it.
class FmradioTest : public testing::Test {
protected:
    void startHost(const std::vector<std::string>& arguments = {},
                   const std::vector<std::string>& environment = {}) {
        host = SimulatedHost::start(dir, "three.stations", arguments, environment);
        // ASSERT_NE returns from the function it stands in, which works only in a function
        // returning void.
        ASSERT_NE(host, nullptr);
    }

    // Waits until the service has closed the radio.
    bool radioClosed() {
        // Each try runs a new "fmradio --json status", which reports the state without opening the
        // radio itself. No output counts as not closed yet, so a failed run is simply tried again
        // until waitUntil gives up.
        return waitUntil([&] {
            const std::vector<nlohmann::json> state =
                jsonLines(runFmradio(dir, {"--json", "status"}).out);
            return !state.empty() && state[0]["radio_open"] == false;
        });
    }

    // Declared before the host, so it is destroyed after it: members go in reverse order, and the
    // host's directory outlives the host.
    TempDir dir;
    std::unique_ptr<SimulatedHost> host;
};

// Compares the whole output, blanks included, so a change to a column's width or to the closing
// line fails here. The last station sends no RDS and shows "-" in those columns.
TEST_F(FmradioTest, ScanListsExactlyTheStationsWithTheirRds) {
    startHost();
    const Finished run = runFmradio(dir, {"scan"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(
        run.out,
        "   MHz  Signal  Stereo  PI    PS        PTY               RadioText\n"
        " 88.9      48%  yes     D302  POP 889   Pop Music         Now playing: the Top 40 countdown\n"
        " 93.3      55%  yes     D305  KLASSIK   Serious Classics  Bach: Brandenburg Concerto No. 3\n"
        "101.8      36%  yes     -     -         -                 -\n"
        "3 stations found\n");
}

// The same three stations as objects. What the table shows as "-" is null here, so a script can
// tell a missing name from an empty one.
TEST_F(FmradioTest, ScanGivesScriptsOneObjectPerStation) {
    startHost();
    const Finished run = runFmradio(dir, {"scan", "--json"});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<nlohmann::json> stations = jsonLines(run.out);
    // An ASSERT, since the lines below index the first three elements.
    ASSERT_EQ(stations.size(), 3u) << run.out;
    EXPECT_EQ(stations[0]["type"], "station");
    EXPECT_EQ(stations[0]["frequency_khz"], 88900);
    EXPECT_EQ(stations[0]["pi"], "D302");
    EXPECT_EQ(stations[0]["ps"], "POP 889");
    EXPECT_EQ(stations[0]["pty"], 10);
    EXPECT_EQ(stations[0]["radiotext"], "Now playing: the Top 40 countdown");
    // The tuner's signal where it rested on the station: its strength.
    EXPECT_EQ(stations[0]["signal"], 31500);
    // V4L2 gives the signal on a scale up to 65535: 31500 of it is 48.07%, shown as 48, and 36000
    // is 54.93%, shown as 55, so the share is rounded and not cut off.
    EXPECT_EQ(stations[0]["signal_percent"], 48);
    EXPECT_EQ(stations[0]["rds_read"], true);
    EXPECT_EQ(stations[0]["stereo"], true);
    EXPECT_EQ(stations[1]["frequency_khz"], 93300);
    EXPECT_EQ(stations[1]["signal"], 36000);
    EXPECT_EQ(stations[1]["ps"], "KLASSIK");
    EXPECT_EQ(stations[2]["frequency_khz"], 101800);
    EXPECT_TRUE(stations[2]["ps"].is_null());
    EXPECT_TRUE(stations[2]["pi"].is_null());
}

// The question mark means that RDS was not read, unlike the "-" of a full scan, which means that
// the station was listened to and sent none. The last row shows the difference: 101.8 has "-"
// there and "?" here.
TEST_F(FmradioTest, AQuickScanListsTheStationsWithoutReadingRds) {
    startHost();
    const Finished run = runFmradio(dir, {"scan", "--quick"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "   MHz  Signal  Stereo  PI    PS        PTY               RadioText\n"
              " 88.9      48%  yes     ?     ?         ?                 (RDS not read)\n"
              " 93.3      55%  yes     ?     ?         ?                 (RDS not read)\n"
              "101.8      36%  yes     ?     ?         ?                 (RDS not read)\n"
              "3 stations found\n");
}

// At two groups a second, reading each station takes seconds.
TEST_F(FmradioTest, AStoppedScanKeepsTheStationsItHasRead) {
    // The slow rate leaves a window between the first station's row and the second's, in which the
    // scan can be interrupted.
    startHost({}, {"TUNER_SIM_RDS_RATE=2"});
    auto scan = startFmradio(dir, {"scan"});
    ASSERT_NE(scan, nullptr);
    // The row must be readable while the scan still runs, so this also checks that each station is
    // written out as soon as it is read and not held back until the end.
    ASSERT_TRUE(waitUntil([&] { return contains(scan->out(), " 88.9      48%  yes     D302"); }))
        << scan->out() << scan->err();
    // 130 is 128 plus SIGINT's number, 2, the status a shell gives for a command ended by Ctrl-C.
    EXPECT_EQ(interrupt(*scan), 130);
    EXPECT_TRUE(contains(scan->out(),
                         "   MHz  Signal  Stereo  PI    PS        PTY               RadioText\n"
                         " 88.9      48%  yes     D302"))
        << scan->out();
    // The stations found and not read yet are kept, saying so.
    EXPECT_TRUE(contains(scan->out(),
                         " 93.3      55%  yes     ?     ?         ?                 (RDS not read)\n"
                         "101.8      36%  yes     ?     ?         ?                 (RDS not read)\n"
                         "3 stations found before the scan was stopped\n"))
        << scan->out();
    EXPECT_EQ(scan->err(), "fmradio: interrupted\n");
}

// A tuner whose hardware seek finds a station but stays where it was, as
// vivid's does, in each of the seek modes V4L2 describes: fmradio searches
// by signal, says so once, and finds what a working seek finds.
class FmradioStuckSeekTest : public FmradioTest, public testing::WithParamInterface<const char*> {};

// The parameter is the seek mode the simulated tuner claims to have. The expected output is the
// same for all four, since the search by signal must not depend on what the hardware can do.
TEST_P(FmradioStuckSeekTest, ScanAndSeekFindTheStationsBySignal) {
    startHost({}, {"TUNER_SIM_SEEK_TUNES=0", std::string("TUNER_SIM_SEEK_MODES=") + GetParam()});
    const std::string input = dir.path() + "/commands";
    // The three seeks start from 97.0, where the scan must have returned to. Up from there is
    // 101.8; up again passes the top of the band and comes round to 88.9; down from 88.9 passes
    // the bottom and ends at 101.8. So the search wraps in both directions, also for a tuner that
    // is only "bounded".
    std::ofstream(input) << "tune 97.0\nscan --quick\nstatus\nseek up\nseek up\nseek down\n";
    const Finished run = runFmradio(dir, {"interactive"}, input);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(contains(run.out,
                         "   MHz  Signal  Stereo  PI    PS        PTY               RadioText\n"
                         " 88.9      48%  yes     ?     ?         ?                 (RDS not read)\n"
                         " 93.3      55%  yes     ?     ?         ?                 (RDS not read)\n"
                         "101.8      36%  yes     ?     ?         ?                 (RDS not read)\n"
                         "3 stations found\n"))
        << run.out;
    // Back where it was before the scan.
    EXPECT_TRUE(contains(run.out, "Frequency:       97.0 MHz\n")) << run.out;
    EXPECT_TRUE(contains(run.out,
                         "Found a station at 101.8 MHz\nFound a station at 88.9 MHz\n"
                         "Found a station at 101.8 MHz\n"))
        << run.out;
    // Compares all of the error output: the scan and the three seeks run in one process, and the
    // notice may stand there once only.
    EXPECT_EQ(run.err, "fmradio: the tuner's seek did not move; searching by signal\n");
}

INSTANTIATE_TEST_SUITE_P(SeekModes, FmradioStuckSeekTest,
                         testing::Values("both", "bounded", "wrap", "none"));

// A scan of a tuner whose seek works is the tuner's own, and leaves the
// radio where it was.
TEST_F(FmradioTest, AScanReturnsToTheFrequencyItStartedOn) {
    startHost();
    const std::string input = dir.path() + "/commands";
    // 97.0 carries no station, so the status can show it only if the scan went back there; staying
    // on the last station found would show 101.8.
    std::ofstream(input) << "tune 97.0\nscan --quick\nstatus\n";
    const Finished run = runFmradio(dir, {"interactive"}, input);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(contains(run.out, "3 stations found\n")) << run.out;
    EXPECT_TRUE(contains(run.out, "Frequency:       97.0 MHz\n")) << run.out;
    // An empty error output shows that the hardware seek was used: a fallback to the search by
    // signal would have announced itself here.
    EXPECT_EQ(run.err, "");
}

// A command that prints its result once and ends, with what it must print as text and as JSON.
struct OneShot {
    const char* name;
    std::vector<std::string> arguments;
    const char* human;  // the whole standard output
    const char* json;   // the one object of --json
};

// Test names show the case, not its bytes.
void PrintTo(const OneShot& p, std::ostream* os) {
    *os << p.name;
}

// Takes the host from FmradioTest and the case from WithParamInterface, which lets a fixture with
// state of its own have parameters.
class FmradioCommandTest : public FmradioTest, public testing::WithParamInterface<OneShot> {};

// Runs the command twice, as text and with --json, and compares the whole output each time.
TEST_P(FmradioCommandTest, PrintsItsResult) {
    startHost();
    const Finished run = runFmradio(dir, GetParam().arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, GetParam().human);

    // A fresh host, so that the tuner starts where it did for the first run.
    host.reset();
    startHost();
    std::vector<std::string> withJson = GetParam().arguments;
    // Put in front of the command, as an option may stand anywhere on the line.
    withJson.insert(withJson.begin(), "--json");
    const Finished json = runFmradio(dir, withJson);
    EXPECT_EQ(json.status, 0) << json.err;
    const std::vector<nlohmann::json> objects = jsonLines(json.out);
    ASSERT_EQ(objects.size(), 1u) << json.out;
    // Parsed values are compared, so the order of the keys and the blanks in the expected text do
    // not matter.
    EXPECT_EQ(objects[0], nlohmann::json::parse(GetParam().json));
}

// The results are those of a host just started. That is why Status finds everything closed and the
// frequency unit unknown, which the JSON gives as 0, and why the down seek does not depend on an
// earlier tune. The names become part of the test names, so they may hold letters and digits only.
INSTANTIATE_TEST_SUITE_P(
    Commands, FmradioCommandTest,
    testing::Values(
        OneShot{"Tune",
                {"tune", "93.3MHz"},
                "Tuned to 93.3 MHz\n",
                R"({"type":"tuned","frequency_khz":93300})"},
        OneShot{"SeekDown",
                {"seek", "down"},
                "Found a station at 101.8 MHz\n",
                R"({"type":"seek","direction":"down","frequency_khz":101800})"},
        OneShot{"MuteOn", {"mute", "on"}, "Muted\n", R"({"type":"mute","muted":true})"},
        OneShot{"MuteOff", {"mute", "off"}, "Unmuted\n", R"({"type":"mute","muted":false})"},
        OneShot{"Mono", {"mono"}, "Mono output\n", R"({"type":"output","mode":"mono"})"},
        OneShot{"Stereo", {"stereo"}, "Stereo output\n", R"({"type":"output","mode":"stereo"})"},
        OneShot{"Antenna", {"antenna", "1"}, "Antenna 1\n", R"({"type":"antenna","antenna":1})"},
        OneShot{"RdsOn", {"rds", "on"}, "RDS on\n", R"({"type":"rds","enabled":true})"},
        OneShot{"Status",
                {"status"},
                "Device:          closed\n"
                "Powered on:      no\n"
                "Radio open:      no\n"
                "Frequency unit:  not known (never opened)\n"
                "Audio mode:      stereo\n"
                "Seek threshold:  15\n"
                "Seeking:         no\n"
                "RDS thread:      none\n"
                "Client:          none\n",
                R"({"type":"status","device":"closed","powered_on":false,"radio_open":false,
                    "freq_units_per_mhz":0,"audio_mode":"stereo","seek_rssi_threshold":15,
                    "seeking":false,"rds_thread":"none","client":"none","session":false})"}),
    [](const testing::TestParamInfo<OneShot>& info) { return std::string(info.param.name); });

TEST_F(FmradioTest, PlayShowsTheStationUntilInterrupted) {
    startHost();
    auto player = startFmradio(dir, {"play", "88.9"});
    ASSERT_NE(player, nullptr);
    // The RadioText is the last line expected below, so once it has arrived the lines before it
    // are there to be compared.
    ASSERT_TRUE(waitUntil([&] { return contains(player->out(), "Text   Now playing"); }))
        << player->out() << player->err();
    // 0 and not 130: once it plays, Ctrl-C is the ordinary way to end the command. A scan cut
    // short, or a play still waiting for the service, ends with 130.
    EXPECT_EQ(interrupt(*player), 0) << player->err();
    // The simulator sends the time of day, so the clock is checked by shape.
    EXPECT_TRUE(test::shapedLike(player->out(),
                                 "Playing 88.9 MHz (Ctrl-C stops)\n"
                                 "Signal 48%, stereo\n"
                                 "PTY    Pop Music\n"
                                 "Clock  ####-##-## ##:## (UTC+##:##)\n"
                                 "PS     POP 889\n"
                                 "Text   Now playing: the Top 40 countdown\n"))
        << player->out();

    // The service closed the radio as its client went.
    EXPECT_TRUE(radioClosed());
}

// Each character a partial text shows is the whole text's there, or the
// placeholder.
bool fillsTowards(const std::string& partial, const std::string& whole) {
    // A partial text longer than the whole one is refused first, which also keeps the index below
    // within both. Against "POP 889", "PO_ 88" passes, its gap standing for the P, while "PO_ 98"
    // fails at the 9. An empty text passes.
    if (partial.size() > whole.size()) return false;
    for (size_t i = 0; i < partial.size(); ++i) {
        if (partial[i] != '_' && partial[i] != whole[i]) return false;
    }
    return true;
}

// --partial: the PS and RadioText as they fill, marked, before the whole
// ones; without it (PlayShowsTheStationUntilInterrupted) only whole texts.
TEST_F(FmradioTest, PlayWithPartialShowsTheTextsAsTheyFill) {
    startHost();
    const std::string ps = "POP 889";
    const std::string text = "Now playing: the Top 40 countdown";
    auto scripted = startFmradio(dir, {"--partial", "--json", "play", "88.9"});
    ASSERT_NE(scripted, nullptr);
    // The closing quote after the key keeps "radiotext_partial" from matching, so this waits for
    // the whole text.
    ASSERT_TRUE(waitUntil([&] { return contains(scripted->out(), R"("radiotext":"Now playing)"); }))
        << scripted->out() << scripted->err();
    std::vector<std::string> psFilling;
    std::vector<std::string> textFilling;
    for (const nlohmann::json& o : jsonLines(scripted->out())) {
        // Other objects, such as those for tuning and reception, are passed over. A station object
        // has the partial keys only while a text is filling, hence the checks with contains().
        if (o["type"] != "station") continue;
        if (o.contains("ps_partial")) psFilling.push_back(o["ps_partial"]);
        if (o.contains("radiotext_partial")) textFilling.push_back(o["radiotext_partial"]);
        // The station sends one text: once whole, nothing fills.
        if (!o["radiotext"].is_null()) {
            EXPECT_FALSE(o.contains("radiotext_partial")) << o;
        }
    }
    // Without these two checks the loops below would pass on empty lists, having compared nothing.
    ASSERT_FALSE(psFilling.empty()) << scripted->out();
    ASSERT_FALSE(textFilling.empty()) << scripted->out();
    for (const std::string& p : psFilling) EXPECT_TRUE(fillsTowards(p, ps)) << p;
    for (const std::string& t : textFilling) EXPECT_TRUE(fillsTowards(t, text)) << t;
    EXPECT_EQ(interrupt(*scripted), 0);
    // The second run starts only after the service has closed the radio for the first, so it opens
    // the radio anew and sees the texts fill again.
    ASSERT_TRUE(radioClosed());

    auto person = startFmradio(dir, {"--partial", "play", "88.9"});
    ASSERT_NE(person, nullptr);
    ASSERT_TRUE(waitUntil([&] {
        return contains(person->out(), "Text   Now playing: the Top 40 countdown\n");
    })) << person->out()
        << person->err();
    // For a person a partial text is marked by an ellipsis at the end of its line. The next check
    // wants the same PS once more without it, as the whole text.
    EXPECT_TRUE(std::regex_search(person->out(), std::regex("\nPS     [^\n]*\u2026\n")))
        << person->out();
    EXPECT_TRUE(contains(person->out(), "\nPS     POP 889\n")) << person->out();
    EXPECT_EQ(interrupt(*person), 0);
}

TEST_F(FmradioTest, PlaySaysWhenAStationSendsNoRds) {
    startHost();
    auto player = startFmradio(dir, {"--json", "play", "101.8"});
    ASSERT_NE(player, nullptr);
    // The notice comes only after fmradio has listened for a while in vain, so the test waits for
    // it rather than for a fixed time.
    ASSERT_TRUE(waitUntil([&] { return contains(player->out(), R"("type":"no_rds")"); }))
        << player->out() << player->err();
    EXPECT_EQ(interrupt(*player), 0);
    // The exact list, in order: tuned, reception, then the notice. A station object, or a second
    // notice, would fail the comparison.
    EXPECT_EQ(jsonLines(player->out()),
              (std::vector<nlohmann::json>{{{"type", "tuned"}, {"frequency_khz", 101800}},
                                           {{"type", "reception"},
                                            {"frequency_khz", 101800},
                                            {"signal", 23600},
                                            {"signal_percent", 36},
                                            {"stereo", true}},
                                           {{"type", "no_rds"}, {"frequency_khz", 101800}}}));
}

TEST_F(FmradioTest, AnInterruptedScanStopsAndClosesTheRadio) {
    startHost();
    auto scan = startFmradio(dir, {"--json", "scan"});
    ASSERT_NE(scan, nullptr);
    // The station without RDS keeps it listening for seconds.
    ASSERT_TRUE(waitUntil([&] { return contains(scan->out(), R"("frequency_khz":93300)"); }))
        << scan->out() << scan->err();
    // By now 93.3 has been reported and 101.8 is still being listened to, so the signal arrives in
    // the middle of the scan.
    EXPECT_EQ(interrupt(*scan), 130);
    EXPECT_TRUE(contains(scan->err(), "fmradio: interrupted\n")) << scan->err();
    // The error is told twice, as a line on the error output and as the last object on the
    // standard output, so a script reading only the objects learns that the list is incomplete.
    EXPECT_EQ(jsonLines(scan->out()).back(),
              nlohmann::json::parse(R"({"type":"error","message":"interrupted"})"));

    EXPECT_TRUE(radioClosed());
}

TEST_F(FmradioTest, EventsShowsEverythingFromPowerOn) {
    startHost();
    auto watcher = startFmradio(dir, {"--json", "events", "88.9"});
    ASSERT_NE(watcher, nullptr);
    // Group 2A carries RadioText, and seeing one means that the events of powering on, opening and
    // tuning have gone before it.
    ASSERT_TRUE(waitUntil([&] { return contains(watcher->out(), R"("group":"2A")"); }))
        << watcher->out() << watcher->err();
    EXPECT_EQ(interrupt(*watcher), 0) << watcher->err();

    const std::vector<nlohmann::json> objects = jsonLines(watcher->out());
    // Must hold before the first objects are read by their index.
    ASSERT_GE(objects.size(), 7u);
    EXPECT_EQ(objects[0],
              nlohmann::json::parse(
                  R"({"type":"event","code":0,"name":"POWER_ON_CHIP","status":0,"value":0})"));
    EXPECT_EQ(objects[1]["name"], "OPEN_FM_RADIO");
    EXPECT_EQ(objects[2],
              nlohmann::json::parse(
                  R"({"type":"event","code":11,"name":"SET_FM_FREQ","status":0,"value":88900})"));
    // Without this flag the loop would pass on a run that brought no RDS group at all.
    bool sawGroup = false;
    for (const nlohmann::json& o : objects) {
        if (o["type"] == "rds_group") {
            sawGroup = true;
            EXPECT_EQ(o["blocks"].size(), 4u);
            // The first block of an RDS group is the station's PI code, so it is the same in each
            // group from 88.9: D302.
            EXPECT_EQ(o["blocks"][0], "D302");
        }
    }
    EXPECT_TRUE(sawGroup);
}

// The service logs an error only where something failed: fmradio asks for
// nothing twice, nor for what the service does itself.
TEST_F(FmradioTest, OrdinaryUseLeavesNoErrorInTheHostLog) {
    startHost();
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"tune", "88.9"}, std::vector<std::string>{"mute", "on"},
          std::vector<std::string>{"mono"}, std::vector<std::string>{"rds", "on"},
          std::vector<std::string>{"status"}}) {
        const Finished run = runFmradio(dir, arguments);
        EXPECT_EQ(run.status, 0) << arguments[0] << ": " << run.err;
        // Each command runs as a client of its own. Waiting for the radio to close lets the next
        // one start from a closed radio, and lets anything logged while closing reach the log
        // before it is read.
        ASSERT_TRUE(radioClosed());
    }
    auto player = startFmradio(dir, {"play", "93.3"});
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(waitUntil([&] { return contains(player->out(), "PS     KLASSIK"); })) << player->err();
    EXPECT_EQ(interrupt(*player), 0);
    ASSERT_TRUE(radioClosed());
    // Matches the log's form, the level E for error followed by the service's tag, so warnings and
    // other components' lines do not count.
    EXPECT_FALSE(contains(host->process().err(), " E FMRadioService_native")) << host->process().err();
}

TEST_F(FmradioTest, InteractiveKeepsTheRadioOpenBetweenCommands) {
    startHost();
    const std::string input = dir.path() + "/commands";
    // The empty line must be passed over without an error. The second status comes after quit, so
    // it must never run.
    std::ofstream(input) << "tune 88.9\n\nseek up\nstatus\nmute on\nquit\nstatus\n";
    const Finished run = runFmradio(dir, {"interactive"}, input);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(contains(run.out, "Tuned to 88.9 MHz\nFound a station at 93.3 MHz\n")) << run.out;
    EXPECT_TRUE(contains(run.out, "Radio open:      yes\n")) << run.out;
    EXPECT_TRUE(contains(run.out, "Client:          registered\n")) << run.out;
    EXPECT_TRUE(contains(run.out, "Muted\n")) << run.out;
    // Nothing after quit.
    EXPECT_EQ(run.out.find("Device:"), run.out.rfind("Device:"));
}

TEST_F(FmradioTest, InteractiveGoesOnAfterABadLineAndFailsAtTheEnd) {
    startHost();
    const std::string input = dir.path() + "/commands";
    // Two bad lines, one with a frequency outside the band and one with an unknown command,
    // followed by a good one that must still run.
    std::ofstream(input) << "tune 200\nfly away\ntune 93.3\n";
    const Finished run = runFmradio(dir, {"interactive"}, input);
    // 1 and not 2: the command line itself, "interactive", was in order, and the failure lies in
    // what was read afterwards.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "Tuned to 93.3 MHz\n");
    EXPECT_TRUE(contains(run.err, "fmradio: '200' is outside the FM band (87.5 to 108 MHz)\n"))
        << run.err;
    EXPECT_TRUE(contains(run.err, "fmradio: unknown command 'fly' (type help)\n")) << run.err;
}

// A station is named at the prompt as on the command line: one parsing path.
TEST_F(FmradioTest, ThePromptNamesPresetsAndFrequenciesAsTheCommandLineDoes) {
    startHost();
    const std::string config = dir.path() + "/config";
    // Set in the test's own process, from which the fmradio runs inherit it. It is unset again
    // after the last run, so that later tests do not find these presets.
    ASSERT_EQ(setenv("XDG_CONFIG_HOME", config.c_str(), 1), 0);
    const Finished noFile = runFmradio(dir, {"tune", "abc"});
    // 2, as for other errors in the command line: the word could not be turned into a frequency.
    EXPECT_EQ(noFile.status, 2);
    EXPECT_EQ(
        noFile.err,
        "fmradio: 'abc' is neither a frequency (such as 98.1) nor a preset: there is no presets file " +
            config + "/fmradio/presets yet (fmradio scan --save makes one)\n");
    // Saving makes the directory along with the file. The stream below replaces the contents but
    // could not create a missing directory.
    ASSERT_EQ(runFmradio(dir, {"scan", "--quick", "--save"}).status, 0);
    std::ofstream(config + "/fmradio/presets")
        << "88900\tD302\tPOP 889\n93300\tD305\tKLASSIK\n101800\t-\tROCK ON\n";

    const std::string input = dir.path() + "/commands";
    // "klassik" finds KLASSIK in any case, and 3 is the third preset, 101.8. "rock on" unquoted is
    // two words, so it fails as too many arguments; quoted it is the third preset again. "abc"
    // matches nothing in both commands, and 7 is more than the 3 presets held. That leaves five
    // tunings and four errors.
    std::ofstream(input)
        << "tune klassik\ntune 3\ntune 98,1\ntune 98100kHz\ntune rock on\ntune \"rock on\"\n"
           "tune abc\nplay abc\ntune 7\n";
    const Finished run = runFmradio(dir, {"interactive"}, input);
    const Finished line = runFmradio(dir, {"tune", "abc"});
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              "Tuned to 93.3 MHz\nTuned to 101.8 MHz\nTuned to 98.1 MHz\nTuned to 98.1 MHz\nTuned to "
              "101.8 MHz\n");
    EXPECT_EQ(line.status, 2);
    const std::string neither =
        "fmradio: 'abc' is neither a frequency (such as 98.1) nor a preset in " + config +
        "/fmradio/presets (fmradio presets lists them)\n";
    // The single command and the prompt must give the same sentence, so one string is compared
    // with both.
    EXPECT_EQ(line.err, neither);
    EXPECT_EQ(run.err, "fmradio: too many arguments for tune (usage: tune FREQ|PRESET)\n" + neither +
                           neither + "fmradio: there is no preset 7: " + config +
                           "/fmradio/presets holds 3 (fmradio presets lists them)\n");
}

// presets needs no service: it lists and edits the file.
TEST_F(FmradioTest, PresetsListsRemovesAndMovesThePresets) {
    const std::string config = dir.path() + "/config";
    ASSERT_EQ(setenv("XDG_CONFIG_HOME", config.c_str(), 1), 0);
    // Run before the host is started, which shows that listing presets works without the service.
    // A missing file is an empty list with status 0, but removing from it is an error.
    const Finished none = runFmradio(dir, {"presets"});
    EXPECT_EQ(none.status, 0) << none.err;
    EXPECT_EQ(none.out,
              "No presets in " + config + "/fmradio/presets (fmradio scan --save makes them)\n");
    EXPECT_EQ(runFmradio(dir, {"presets", "rm", "1"}).status, 2);
    startHost();
    ASSERT_EQ(runFmradio(dir, {"scan", "--save"}).status, 0);

    const Finished list = runFmradio(dir, {"presets"});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out,
              "  #     MHz  PI    PS\n"
              "  1    88.9  D302  POP 889\n"
              "  2    93.3  D305  KLASSIK\n"
              "  3   101.8  -     -\n");
    // The list goes from 88.9, 93.3, 101.8 to 101.8, 88.9, 93.3. Removing number 2 then takes
    // 88.9, not 93.3 as it would have before the move, and leaves 101.8 and 93.3.
    const Finished moved = runFmradio(dir, {"presets", "mv", "3", "1"});
    EXPECT_EQ(moved.status, 0) << moved.err;
    EXPECT_TRUE(contains(moved.out, "Moved preset 3 (101.8 MHz) to 1\n")) << moved.out;
    const Finished removed = runFmradio(dir, {"presets", "rm", "2"});
    EXPECT_EQ(removed.status, 0) << removed.err;
    EXPECT_TRUE(contains(removed.out, "Removed preset 2 (88.9 MHz, POP 889)\n")) << removed.out;
    const Finished json = runFmradio(dir, {"--json", "presets"});
    EXPECT_EQ(jsonLines(json.out), (std::vector<nlohmann::json>{{{"type", "preset"},
                                                                 {"number", 1},
                                                                 {"frequency_khz", 101800},
                                                                 {"pi", nullptr},
                                                                 {"ps", nullptr}},
                                                                {{"type", "preset"},
                                                                 {"number", 2},
                                                                 {"frequency_khz", 93300},
                                                                 {"pi", "D305"},
                                                                 {"ps", "KLASSIK"}}}));
    // The numbers name the presets as the list shows them.
    const Finished tuned = runFmradio(dir, {"tune", "2"});
    EXPECT_EQ(tuned.out, "Tuned to 93.3 MHz\n");
    // The target is checked like the source: with two presets left, 3 is out of range, although
    // one could read it as "to the end".
    const Finished outOfRange = runFmradio(dir, {"presets", "mv", "1", "3"});
    EXPECT_EQ(outOfRange.status, 2);
    EXPECT_EQ(outOfRange.err,
              "fmradio: there is no preset 3: there are 2 (fmradio presets lists them)\n");
    unsetenv("XDG_CONFIG_HOME");
}

TEST_F(FmradioTest, SurveyReadsTheSignalOnEveryChannelOfTheBand) {
    // 101.8 MHz (23600) below the threshold, which a hardware seek passes.
    startHost({"-p", "fm.rx.seek.rssi=26000"});
    const Finished json = runFmradio(dir, {"--json", "survey"});
    EXPECT_EQ(json.status, 0) << json.err;
    const std::vector<nlohmann::json> rows = jsonLines(json.out);
    // One row for each 100 kHz with both ends counted: (108000 - 87500) / 100 + 1 = 206.
    ASSERT_EQ(rows.size(), 206u) << json.out;
    EXPECT_EQ(rows.front()["frequency_khz"], 87500);
    EXPECT_EQ(rows.back()["frequency_khz"], 108000);
    // Keyed by frequency, so that the checks below need not work out a row's index.
    std::map<uint32_t, nlohmann::json> at;
    for (const nlohmann::json& row : rows) at[row["frequency_khz"].get<uint32_t>()] = row;
    EXPECT_EQ(at[88900]["signal"], 31500);
    EXPECT_EQ(at[93300]["signal"], 36000);
    EXPECT_EQ(at[93300]["signal_percent"], 55);
    // The survey sees it all the same.
    EXPECT_EQ(at[101800]["signal"], 23600);
    EXPECT_EQ(at[101800]["stereo"], true);
    EXPECT_EQ(at[97000]["signal"], 0);

    const Finished chart = runFmradio(dir, {"survey"});
    EXPECT_EQ(chart.status, 0) << chart.err;
    // The chart's top label is the strongest signal found, 55% at 93.3. The 40% checked next is
    // the threshold: 26000 of 65535 is 39.67%.
    EXPECT_EQ(chart.out.rfind("Signal\n    55% |", 0), 0u) << chart.out;
    EXPECT_TRUE(contains(chart.out, "    40% |")) << chart.out;
    EXPECT_TRUE(contains(chart.out, "  seek threshold\n")) << chart.out;
    EXPECT_TRUE(contains(chart.out, " 108 MHz\n")) << chart.out;
    // The stations the search by signal finds are marked: two, not the weak one.
    const size_t marks = chart.out.find("  stations\n");
    ASSERT_NE(marks, std::string::npos) << chart.out;
    // Cuts out the line that ends in "stations": from just after the newline before it up to that
    // word. Only the carets of this line are counted, not others in the chart.
    const std::string line =
        chart.out.substr(chart.out.rfind('\n', marks) + 1, marks - chart.out.rfind('\n', marks) - 1);
    EXPECT_EQ(std::count(line.begin(), line.end(), '^'), 2) << chart.out;
}

// The survey steps the whole band and then goes back to the frequency the
// radio had, as a scan does, also where this fmradio did not tune it.
TEST_F(FmradioTest, ASurveyReturnsToTheFrequencyItStartedOn) {
    startHost();
    // Tuned by a separate run, so the interactive one has to learn the frequency from the service
    // and cannot rely on one it set itself.
    ASSERT_EQ(runFmradio(dir, {"tune", "93.3"}).status, 0);
    const std::string input = dir.path() + "/commands";
    std::ofstream(input) << "status\nsurvey\nstatus\n";
    const Finished run = runFmradio(dir, {"interactive"}, input);
    EXPECT_EQ(run.status, 0) << run.err;
    // 108.0 is the last channel the survey visits, where the radio would be if it were not tuned
    // back.
    EXPECT_EQ(run.out.find("Frequency:       108.0 MHz\n"), std::string::npos) << run.out;
    // The first and the last match differ only if the line occurs twice, before the survey and
    // after it. If it were missing, both would be npos and the check would fail.
    EXPECT_NE(run.out.rfind("Frequency:       93.3 MHz\n"), run.out.find("Frequency:       93.3 MHz\n"))
        << run.out;
}

// A socket directory that cannot be used, and the part of the message that says why. DIR in the
// message stands for the test's directory, whose path is known only at run time.
struct Unreachable {
    const char* name;
    const char* directory;  // under the test's directory
    const char* message;    // after "cannot reach the FM radio service: "
};

class FmradioSocketDirectoryTest : public testing::TestWithParam<Unreachable> {};

// Which path is wrong, and how, rather than a raw log line and an errno.
TEST_P(FmradioSocketDirectoryTest, SaysWhatIsWrongWithWhichPath) {
    TempDir dir;
    // A plain file, so that the cases can name it as the directory itself or as a parent of it.
    std::ofstream(dir.path() + "/file") << "not a directory\n";
    const std::string directory = dir.path() + GetParam().directory;
    // As a user runs it: without the log level CI sets for the platform.
    auto run =
        Process::start({FMRADIO_PATH, "status"}, {"BINDER_SOCKET_DIR=" + directory, "ANDROID_LOG_MIN"},
                       dir.path() + "/out", dir.path() + "/err");
    ASSERT_NE(run, nullptr);
    int status = 0;
    ASSERT_TRUE(run->waitExit(&status));
    // Status 1, not 2: the command line is right, but the service cannot be reached.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    std::string expected = GetParam().message;
    // Puts the real path in for each DIR. The message names the first part of the path that is
    // wrong: for /file/binder that is the file and not the directory below it.
    for (size_t at; (at = expected.find("DIR")) != std::string::npos;)
        expected.replace(at, 3, dir.path());
    EXPECT_EQ(run->err(), "fmradio: cannot reach the FM radio service: its socket directory " +
                              directory + " cannot be used, as " + expected +
                              " (BINDER_SOCKET_DIR names it; give fmradio the one fmradiod uses)\n");
}

INSTANTIATE_TEST_SUITE_P(
    Paths, FmradioSocketDirectoryTest,
    testing::Values(Unreachable{"UnderAFile", "/file/binder", "DIR/file is not a directory"},
                    Unreachable{"UnderAMissingDirectory", "/missing/binder",
                                "DIR/missing does not exist"},
                    Unreachable{"IsAFile", "/file", "DIR/file is not a directory"}),
    [](const testing::TestParamInfo<Unreachable>& info) { return std::string(info.param.name); });

// A command that fails, with the host set up to make it fail. The message is kept without the
// "fmradio: " prefix, because the JSON form has none.
struct Failure {
    const char* name;
    std::vector<std::string> hostArguments;
    std::vector<std::string> hostEnvironment;
    std::vector<std::string> arguments;
    const char* message;
};

// Test names show the case, not its bytes.
void PrintTo(const Failure& p, std::ostream* os) {
    *os << p.name;
}

class FmradioFailureTest : public FmradioTest, public testing::WithParamInterface<Failure> {};

// As text, the message goes to the error output and the standard output stays empty. With --json,
// it must also be the last object on the standard output. Both runs use the same host, so a case
// must fail the same way a second time.
TEST_P(FmradioFailureTest, SaysWhatFailedAndExitsWithOne) {
    startHost(GetParam().hostArguments, GetParam().hostEnvironment);
    const Finished run = runFmradio(dir, GetParam().arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(contains(run.err, std::string("fmradio: ") + GetParam().message + "\n")) << run.err;

    std::vector<std::string> withJson = GetParam().arguments;
    withJson.insert(withJson.begin(), "--json");
    const Finished json = runFmradio(dir, withJson);
    EXPECT_EQ(json.status, 1);
    const std::vector<nlohmann::json> objects = jsonLines(json.out);
    ASSERT_FALSE(objects.empty());
    // Only the last object is compared, as a command may report something before it fails.
    EXPECT_EQ(objects.back(), (nlohmann::json{{"type", "error"}, {"message", GetParam().message}}));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FmradioFailureTest,
    testing::Values(
        // No station reaches a threshold of 40000 (61%).
        Failure{"SeekFindsNothing",
                {"-p", "fm.rx.seek.rssi=40000"},
                {},
                {"seek", "up"},
                "the seek up found no station"},
        Failure{"ScanFindsNothing", {"-p", "fm.rx.seek.rssi=40000"}, {}, {"scan"}, "no stations found"},
        // The simulator answers for another path, so the service finds no tuner.
        Failure{"NoTuner",
                {},
                {"TUNER_SIM_DEVICE=/dev/radio-elsewhere"},
                {"tune", "88.9"},
                "cannot power the tuner on: there is no radio device at /dev/radio0 on the service's "
                "host, or it "
                "is not a tuner (load a tuner's driver, such as vivid)"},
        // A seek of 2 s per step outlasts a timeout of 1 s.
        Failure{"NoAnswerInTime",
                {},
                {"TUNER_SIM_SEEK_STEP_MS=2000"},
                {"--timeout", "1", "seek", "up"},
                "no answer from the service within 1 s (waiting for SEEK_FM)"}),
    [](const testing::TestParamInfo<Failure>& info) { return std::string(info.param.name); });

// Whether `pid` has SIGINT and SIGTERM blocked, as fmradio does once it
// turns them into its own stops.
bool catchesInterrupts(pid_t pid) {
    // SigBlk is a mask in hexadecimal in which signal n has bit n - 1. SIGINT, 2, is 0x2 and
    // SIGTERM, 15, is 0x4000, so both bits of 0x4002 must be set; others may be too. Without such
    // a line the answer is false.
    std::istringstream status(test::readFile("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigBlk:", 0) != 0) continue;
        // 7 is the length of "SigBlk:"; stoull itself skips the tab after it.
        const unsigned long long blocked = std::stoull(line.substr(7), nullptr, 16);
        const unsigned long long both = (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1));
        return (blocked & both) == both;
    }
    return false;
}

// A command whose service stays silent, with the signal that ends it, or 0 where its own timeout
// must.
struct Unanswered {
    const char* name;
    std::vector<std::string> arguments;
    int signal;  // sent once it waits; 0 for none
    int exit;
    const char* message;
};

// Test names show the case, not its bytes.
void PrintTo(const Unanswered& p, std::ostream* os) {
    *os << p.name;
}

class FmradioUnansweredTest : public FmradioTest, public testing::WithParamInterface<Unanswered> {};

// A host that accepts connections but runs nothing (stopped) never answers.
TEST_P(FmradioUnansweredTest, EndsAtASignalOrItsTimeout) {
    startHost();
    // SIGSTOP cannot be caught, so the host freezes with its sockets still open: connecting works,
    // but no answer comes.
    host->process().signal(SIGSTOP);
    auto fmradio = startFmradio(dir, GetParam().arguments);
    ASSERT_NE(fmradio, nullptr);
    if (GetParam().signal != 0) {
        // A signal sent before fmradio has blocked it would kill the process by default, and the
        // test would see a death by signal instead of an exit status. Hence the wait for the mask.
        ASSERT_TRUE(waitUntil([&] { return catchesInterrupts(fmradio->pid()); }));
        fmradio->signal(GetParam().signal);
    }
    int status = 0;
    ASSERT_TRUE(fmradio->waitExit(&status));
    // A stopped process acts on no signal but SIGKILL until it is continued, so the host is woken
    // before the status is judged and the test can end.
    host->process().signal(SIGCONT);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), GetParam().exit);
    EXPECT_TRUE(contains(fmradio->err(), std::string("fmradio: ") + GetParam().message + "\n"))
        << fmradio->err();
}

// A signal's status is 128 plus its number: 130 for SIGINT, 143 for SIGTERM. A timeout is an
// ordinary failure, 1. Play ends with 130 here, as it was stopped before it played anything.
INSTANTIATE_TEST_SUITE_P(
    Cases, FmradioUnansweredTest,
    testing::Values(Unanswered{"StatusAtCtrlC", {"status"}, SIGINT, 130, "interrupted"},
                    Unanswered{"TuneAtSigterm", {"tune", "88.9"}, SIGTERM, 143, "interrupted"},
                    Unanswered{"PlayAtCtrlC", {"play", "88.9"}, SIGINT, 130, "interrupted"},
                    Unanswered{"TuneTimesOut",
                               {"--timeout", "1", "tune", "88.9"},
                               0,
                               1,
                               "no answer from the FM radio service (fmradioservice) within 1 s"},
                    Unanswered{"StatusTimesOut",
                               {"--timeout", "1", "status"},
                               0,
                               1,
                               "no answer from the FM radio service (fmradioservice) within 1 s"}),
    [](const testing::TestParamInfo<Unanswered>& info) { return std::string(info.param.name); });

// The parameter is a whole command line. These cases start no host, so they do not use
// FmradioTest.
class FmradioWithoutHostTest : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(FmradioWithoutHostTest, SaysTheServiceIsNotRunning) {
    TempDir dir;
    const Finished run = runFmradio(dir, GetParam());
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(contains(run.err, "fmradio: the FM radio service is not running (start fmradiod)\n"))
        << run.err;
}

// Interactive is among them: it must fail at once rather than offer a prompt at which no command
// could work.
INSTANTIATE_TEST_SUITE_P(Commands, FmradioWithoutHostTest,
                         testing::Values(std::vector<std::string>{"scan"},
                                         std::vector<std::string>{"status"},
                                         std::vector<std::string>{"play", "98.1"},
                                         std::vector<std::string>{"interactive"},
                                         std::vector<std::string>{"--json", "tune", "98.1"}));

// Without any command fmradio prints its usage as an error, on the error output and with status 2.
// Asked for with --help, the same text is the result, on the standard output with status 0. No
// case needs a service.
TEST(FmradioUsageTest, ABadCommandLineExitsWithTwo) {
    TempDir dir;
    const Finished none = runFmradio(dir, {});
    EXPECT_EQ(none.status, 2);
    EXPECT_TRUE(contains(
        none.err,
        "Usage: fmradio [--json | --hex] [--rbds] [--partial] [--timeout SECONDS] [--force] COMMAND"))
        << none.err;

    const Finished bad = runFmradio(dir, {"tune", "120"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err, "fmradio: '120' is outside the FM band (87.5 to 108 MHz)\n");

    const Finished help = runFmradio(dir, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(contains(help.out, "Usage: fmradio")) << help.out;
}

// The command cannot be parsed, yet the error takes the form --json asks for, because that option
// is kept even when the parse fails.
TEST(FmradioUsageTest, ScriptsGetAnErrorObjectForABadCommandLineToo) {
    TempDir dir;
    const Finished bad = runFmradio(dir, {"--json", "tune", "120"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(jsonLines(bad.out),
              (std::vector<nlohmann::json>{
                  {{"type", "error"}, {"message", "'120' is outside the FM band (87.5 to 108 MHz)"}}}));
}

TEST(FmradioUsageTest, SaysItsVersion) {
    TempDir dir;
    const Finished text = runFmradio(dir, {"--version"});
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(text.out.rfind("fmradio ", 0), 0u) << text.out;
    // The driver binder runs on: the sockets', or the kernel's where it opens.
    const size_t binder = text.out.find("\nbinder: ");
    ASSERT_NE(binder, std::string::npos) << text.out;
    // 16 is the length of either text: the newline, "binder: " and a six-letter word with the
    // blank after it.
    EXPECT_TRUE(text.out.compare(binder, 16, "\nbinder: socket ") == 0 ||
                text.out.compare(binder, 16, "\nbinder: kernel ") == 0)
        << text.out;
    const Finished json = runFmradio(dir, {"--json", "--version"});
    EXPECT_EQ(jsonLines(json.out).at(0)["type"], "version");
    // Skips the 9 characters of "\nbinder: " and drops the newline at the end, 10 in all. This
    // needs the binder line to be the last one printed.
    EXPECT_EQ(jsonLines(json.out).at(0)["binder"],
              text.out.substr(binder + 9, text.out.size() - binder - 10));
}

}  // namespace
}  // namespace fmradio
