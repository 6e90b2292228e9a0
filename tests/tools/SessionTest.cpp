// fmradio on ... off end to end: a session holder keeps the radio on for
// the commands of other processes, play and events attach and detach, and
// the holder ends with the service; one-shot commands do not take the radio
// from another live client.
//
// The test process is a child subreaper, so that a holder (which leaves its
// parent at once) is reparented here and its end can be waited for.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "JsonOutput.h"
#include "SimulatedHost.h"
#include "fmradio/ClientSlot.h"
#include "fmradio/Radio.h"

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

class SessionTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        host = SimulatedHost::start(dir);
        ASSERT_NE(host, nullptr);
    }

    void TearDown() override {
        if (holder > 0) {
            kill(holder, SIGKILL);
            waitpid(holder, nullptr, 0);
        }
    }

    // fmradio --json on ARGUMENTS; the holder's pid.
    void turnOn(const std::vector<std::string>& arguments = {}) {
        std::vector<std::string> on = {"--json", "on"};
        on.insert(on.end(), arguments.begin(), arguments.end());
        const Finished run = runFmradio(dir, on);
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        const std::vector<nlohmann::json> objects = jsonLines(run.out);
        ASSERT_EQ(objects.size(), 1u) << run.out;
        ASSERT_EQ(objects[0]["type"], "session");
        holder = objects[0]["pid"].get<pid_t>();
    }

    // Waits for the holder to end; its wait status, or nothing.
    std::optional<int> holderEnd() {
        int status = 0;
        if (!waitUntil([&] { return waitpid(holder, &status, WNOHANG) == holder; }))
            return std::nullopt;
        holder = 0;
        return status;
    }
    // ... its exit status, or -1 when it did not exit.
    int holderExit() {
        const std::optional<int> status = holderEnd();
        return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
    }

    // fmradio --json events 88.9 attached to the session, once it shows a
    // version-B group (the host's simulator sends the PS in those, as vivid
    // does); null where it shows none.
    std::unique_ptr<Process> attachEvents() {
        std::unique_ptr<Process> watcher = startFmradio(dir, {"--json", "events", "88.9"});
        if (watcher == nullptr) return nullptr;
        const bool shown = waitUntil([&] { return contains(watcher->out(), R"("group":"0B")"); });
        EXPECT_TRUE(shown) << watcher->out() << watcher->err();
        if (!shown) return nullptr;
        return watcher;
    }

    // The session has ended: `watcher`, attached to it, says so and fails;
    // the holder exits with 0.
    void expectTheEndHeardBy(Process& watcher) {
        int exit = 0;
        ASSERT_TRUE(watcher.waitExit(&exit));
        EXPECT_TRUE(WIFEXITED(exit) && WEXITSTATUS(exit) == 1);
        EXPECT_TRUE(contains(watcher.err(), "fmradio: the session has ended\n")) << watcher.err();
        EXPECT_EQ(holderExit(), 0);
    }

    nlohmann::json status() {
        const Finished run = runFmradio(dir, {"--json", "status"});
        EXPECT_EQ(run.status, 0) << run.err;
        const std::vector<nlohmann::json> objects = jsonLines(run.out);
        return objects.empty() ? nlohmann::json() : objects[0];
    }

    TempDir dir;
    std::unique_ptr<SimulatedHost> host;
    pid_t holder = 0;
};

struct Step {
    std::vector<std::string> arguments;
    const char* out;
};

TEST_F(SessionTest, CommandsFromOtherProcessesActOnTheOneOpenRadio) {
    turnOn({"88.9"});
    for (const Step& step : {
             Step{{"mute", "on"}, "Muted\n"},
             Step{{"seek", "up"}, "Found a station at 93.3 MHz\n"},
             Step{{"mono"}, "Mono output\n"},
             Step{{"antenna", "1"}, "Antenna 1\n"},
             Step{{"rds", "on"}, "RDS on\n"},
             Step{{"--json", "tune", "88,9"}, "{\"type\":\"tuned\",\"frequency_khz\":88900}\n"},
         }) {
        const Finished run = runFmradio(dir, step.arguments);
        EXPECT_EQ(run.status, 0) << step.arguments[0] << ": " << run.err;
        EXPECT_EQ(run.out, step.out);
    }
    // The holder keeps the station's RDS as it arrives.
    ASSERT_TRUE(waitUntil([&] {
        const nlohmann::json now = status();
        return now["ps"] == "POP 889" && now["radiotext"].is_string();
    })) << status();
    const nlohmann::json state = status();
    EXPECT_EQ(state["session"], true);
    EXPECT_EQ(state["radio_open"], true);
    EXPECT_EQ(state["client_pid"], holder);
    // What the tuner reads, each once (the schema check refuses a key twice)...
    EXPECT_EQ(state["frequency_khz"], 88900);
    EXPECT_EQ(state["muted"], true);
    EXPECT_EQ(state["signal"], 31500);
    EXPECT_EQ(state["signal_percent"], 48);
    EXPECT_EQ(state["rxsubchans"], nlohmann::json::parse(R"(["stereo","rds"])"));
    EXPECT_EQ(state["audio_mode"], "mono");
    EXPECT_FALSE(state.contains("mute"));
    EXPECT_FALSE(state.contains("mode"));
    // ... and what only the session knows.
    EXPECT_EQ(state["antenna"], 1);
    EXPECT_EQ(state["rds"], true);
    EXPECT_EQ(state["pi"], "D302");
    EXPECT_EQ(state["radiotext"], "Now playing: the Top 40 countdown");

    const Finished off = runFmradio(dir, {"off"});
    EXPECT_EQ(off.status, 0) << off.err;
    EXPECT_EQ(off.out, "Session ended; the radio closes\n");
    EXPECT_EQ(holderExit(), 0);
    EXPECT_EQ(status()["session"], false);
    EXPECT_TRUE(waitUntil([&] { return status()["radio_open"] == false; }));
    EXPECT_FALSE(contains(host->process().err(), "already power off")) << host->process().err();
}

// Each caller chooses its own output: --hex as without a session.
TEST_F(SessionTest, EventsOnASessionPrintHexGroupsWithHex) {
    turnOn({"88.9"});
    auto watcher = startFmradio(dir, {"--hex", "events"});
    ASSERT_NE(watcher, nullptr);
    // Four blocks a line, the PI of POP 889 first, and nothing else.
    ASSERT_TRUE(waitUntil([&] { return contains(watcher->out(), "D302 "); })) << watcher->out();
    const std::string out = watcher->out();
    const std::string first = out.substr(0, out.find('\n'));
    EXPECT_EQ(first.size(), 19u) << out;
    EXPECT_EQ(first.rfind("D302 ", 0), 0u) << out;
    EXPECT_FALSE(contains(out, "rds ")) << out;
    EXPECT_FALSE(contains(out, "event")) << out;
}

// Each caller chooses whether it sees texts as they fill: --partial reaches
// an attached play, and a play without it sees only whole texts.
TEST_F(SessionTest, PartialReachesAnAttachedPlayOnly) {
    turnOn({"88.9"});
    for (const bool partial : {true, false}) {
        SCOPED_TRACE(partial ? "--partial" : "whole only");
        std::vector<std::string> words = {"--json", "play", partial ? "93.3" : "88.9"};
        if (partial) words.insert(words.begin(), "--partial");
        auto player = startFmradio(dir, words);
        ASSERT_NE(player, nullptr);
        const std::string ps = partial ? "KLASSIK" : "POP 889";
        ASSERT_TRUE(waitUntil([&] {
            return contains(player->out(), "\"ps\":\"" + ps + "\"") &&
                   contains(player->out(), "\"radiotext\":\"");
        })) << player->out()
            << player->err();
        player->signal(SIGTERM);
        int exit = 0;
        ASSERT_TRUE(player->waitExit(&exit));
        EXPECT_EQ(contains(player->out(), "\"ps_partial\":"), partial) << player->out();
        EXPECT_EQ(contains(player->out(), "\"radiotext_partial\":"), partial) << player->out();
    }
}

// A session started without a frequency plays where the tuner is.
TEST_F(SessionTest, PlayOnASessionStartedWithoutAFrequencyPlaysItsStation) {
    turnOn();
    const uint32_t kHz = status()["frequency_khz"].get<uint32_t>();
    ASSERT_NE(kHz, 0u);
    auto player = startFmradio(dir, {"--json", "play"});
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(waitUntil([&] { return contains(player->out(), R"("type":"tuned")"); }))
        << player->out() << player->err();
    EXPECT_EQ(jsonLines(player->out()).at(0)["frequency_khz"], kHz);
    EXPECT_EQ(player->err(), "");
}

// Mute is the tuner's and mono the service's: both outlast the fmradio that
// set them, so the next session and play say that they are in effect.
TEST_F(SessionTest, AMuteAndMonoLeftFromBeforeAreSaidAtOnAndPlay) {
    for (const char* setting : {"mono", "mute"}) {
        const Finished run =
            runFmradio(dir, setting == std::string("mute") ? std::vector<std::string>{"mute", "on"}
                                                           : std::vector<std::string>{setting});
        ASSERT_EQ(run.status, 0) << run.err;
    }
    const Finished on = runFmradio(dir, {"on", "88.9"});
    ASSERT_EQ(on.status, 0) << on.err;
    holder = std::stoi(on.out.substr(on.out.find("pid ") + 4));
    EXPECT_TRUE(contains(on.out,
                         "Muted, as the tuner was left (fmradio mute off unmutes)\n"
                         "Mono output, as it was left (fmradio stereo switches)\n"))
        << on.out;
    auto player = startFmradio(dir, {"--json", "play"});
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(waitUntil([&] { return contains(player->out(), R"("type":"output")"); }))
        << player->out();
    EXPECT_TRUE(contains(
        player->out(), "{\"type\":\"mute\",\"muted\":true}\n{\"type\":\"output\",\"mode\":\"mono\"}\n"))
        << player->out();
    ASSERT_EQ(runFmradio(dir, {"stereo"}).status, 0);
    ASSERT_EQ(runFmradio(dir, {"mute", "off"}).status, 0);
    ASSERT_EQ(runFmradio(dir, {"off"}).status, 0);
    EXPECT_EQ(holderExit(), 0);
    // Nothing to say once they are back to the usual.
    const Finished again = runFmradio(dir, {"on", "88.9"});
    holder = std::stoi(again.out.substr(again.out.find("pid ") + 4));
    EXPECT_FALSE(contains(again.out, "as it was left")) << again.out;
    EXPECT_FALSE(contains(again.out, "as the tuner was left")) << again.out;
}

// The interactive mode acts on the session, as the help says commands do,
// and leaves it on.
TEST_F(SessionTest, TheInteractiveModeActsOnTheSession) {
    turnOn({"88.9"});
    const std::string input = dir.path() + "/commands";
    std::ofstream(input) << "tune 93.3\nplay\nmute on\nhelp tune\nquit\n";
    const Finished run = runFmradio(dir, {"interactive"}, input);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(
        contains(run.out, "Tuned to 93.3 MHz\nPlaying 93.3 MHz (Ctrl-C stops; the session stays on)\n"))
        << run.out;
    EXPECT_TRUE(contains(run.out, "Muted\nUsage: tune FREQ|PRESET\n")) << run.out;
    const nlohmann::json state = status();
    EXPECT_EQ(state["session"], true);
    EXPECT_EQ(state["client_pid"], holder);
    EXPECT_EQ(state["frequency_khz"], 93300);
    EXPECT_EQ(state["muted"], true);
}

TEST_F(SessionTest, PlayAttachesAndCtrlCDetachesWithoutClosingTheRadio) {
    turnOn({"93.3"});
    auto player = startFmradio(dir, {"play"});
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(waitUntil([&] { return contains(player->out(), "Text   Bach"); }))
        << player->out() << player->err();
    player->signal(SIGINT);
    int exit = 0;
    ASSERT_TRUE(player->waitExit(&exit));
    EXPECT_TRUE(WIFEXITED(exit) && WEXITSTATUS(exit) == 0) << player->err();
    EXPECT_TRUE(contains(player->out(), "Playing 93.3 MHz (Ctrl-C stops; the session stays on)\n"))
        << player->out();
    EXPECT_TRUE(contains(player->out(), "PS     KLASSIK\n")) << player->out();

    // Attached again, it shows at once what the session has received.
    auto again = startFmradio(dir, {"--json", "play"});
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(waitUntil([&] { return contains(again->out(), R"("ps":"KLASSIK")"); }))
        << again->out() << again->err();
    again->signal(SIGTERM);
    ASSERT_TRUE(again->waitExit(&exit));
    EXPECT_TRUE(WIFEXITED(exit) && WEXITSTATUS(exit) == 0) << again->err();

    EXPECT_EQ(status()["radio_open"], true);
    EXPECT_EQ(status()["frequency_khz"], 93300);
}

TEST_F(SessionTest, AnAttachedPlaySaysWhenAStationSendsNoRds) {
    turnOn({"101.8"});
    auto player = startFmradio(dir, {"--json", "play"});
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(waitUntil([&] { return contains(player->out(), R"("type":"no_rds")"); }))
        << player->out() << player->err();
    player->signal(SIGINT);
    int exit = 0;
    ASSERT_TRUE(player->waitExit(&exit));
    EXPECT_TRUE(WIFEXITED(exit) && WEXITSTATUS(exit) == 0) << player->err();
    EXPECT_EQ(jsonLines(player->out()),
              (std::vector<nlohmann::json>{{{"type", "tuned"}, {"frequency_khz", 101800}},
                                           {{"type", "reception"},
                                            {"frequency_khz", 101800},
                                            {"signal", 23600},
                                            {"signal_percent", 36},
                                            {"stereo", true}},
                                           {{"type", "no_rds"}, {"frequency_khz", 101800}}}));
}

TEST_F(SessionTest, EventsAttachesAndAnAttachedPlayerHearsTheSessionEnd) {
    turnOn();
    std::unique_ptr<Process> watcher = attachEvents();
    ASSERT_NE(watcher, nullptr);
    const Finished off = runFmradio(dir, {"off"});
    EXPECT_EQ(off.status, 0) << off.err;
    expectTheEndHeardBy(*watcher);
}

// The holder's last words to an attached watcher are one-way calls, which
// its own end would drop unread: it stays until the watcher has gone.
TEST_F(SessionTest, AWatcherThatTakesItsOutputLateStillHearsTheSessionEnd) {
    turnOn();
    std::unique_ptr<Process> watcher = attachEvents();
    ASSERT_NE(watcher, nullptr);
    // Stopped, the watcher reads nothing while the holder ends the session.
    watcher->signal(SIGSTOP);
    const Finished off = runFmradio(dir, {"off"});
    EXPECT_EQ(off.status, 0) << off.err;
    // The name goes first; the holder tells the watcher right after.
    EXPECT_TRUE(waitUntil([&] { return status()["session"] == false; }));
    watcher->signal(SIGCONT);
    expectTheEndHeardBy(*watcher);
}

TEST_F(SessionTest, TheHolderEndsWhenTheServiceDies) {
    turnOn({"88.9"});
    host->process().signal(SIGKILL);
    EXPECT_EQ(holderExit(), 1);
    // No session is left behind: a new host serves one-shot commands.
    host = SimulatedHost::start(dir);
    ASSERT_NE(host, nullptr);
    const Finished tune = runFmradio(dir, {"tune", "88.9"});
    EXPECT_EQ(tune.status, 0) << tune.err;
    EXPECT_EQ(tune.out, "Tuned to 88.9 MHz\n");
}

TEST_F(SessionTest, AKilledHolderLeavesTheRadioToTheNextCommand) {
    turnOn({"88.9"});
    kill(holder, SIGKILL);
    ASSERT_TRUE(holderEnd().has_value());
    ASSERT_TRUE(waitUntil([&] { return status()["radio_open"] == false; }));
    EXPECT_EQ(status()["session"], false);
    const Finished mute = runFmradio(dir, {"mute", "on"});
    EXPECT_EQ(mute.status, 0) << mute.err;
}

TEST_F(SessionTest, AHolderThatDoesNotAnswerIsNoHang) {
    turnOn();
    kill(holder, SIGSTOP);
    const Finished run = runFmradio(dir, {"--timeout", "1", "mute", "on"});
    kill(holder, SIGCONT);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "fmradio: no answer from the fmradio session (fmradio.session) within 1 s\n");
}

// Presets saved by a scan on the session, then named by a later command.
TEST_F(SessionTest, APresetsFileSavedByAScanNamesTheStations) {
    setenv("XDG_CONFIG_HOME", (dir.path() + "/config").c_str(), 1);
    turnOn();
    const Finished scan = runFmradio(dir, {"scan", "--save"});
    EXPECT_EQ(scan.status, 0) << scan.err;
    EXPECT_TRUE(contains(scan.out, "Saved 3 presets to " + dir.path() + "/config/fmradio/presets\n"))
        << scan.out;
    for (const Step& step :
         {Step{{"tune", "klassik"}, "Tuned to 93.3 MHz\n"}, Step{{"tune", "3"}, "Tuned to 101.8 MHz\n"},
          Step{{"--json", "tune", "POP 889"}, "{\"type\":\"tuned\",\"frequency_khz\":88900}\n"}}) {
        const Finished run = runFmradio(dir, step.arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, step.out);
    }
    const Finished missing = runFmradio(dir, {"tune", "JAZZ"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "fmradio: 'JAZZ' is neither a frequency (such as 98.1) nor a preset in " +
                               dir.path() + "/config/fmradio/presets (fmradio presets lists them)\n");
    const Finished close = runFmradio(dir, {"tune", "klasik"});
    EXPECT_EQ(close.status, 2);
    EXPECT_EQ(close.err,
              "fmradio: 'klasik' is neither a frequency (such as 98.1) nor a preset; close preset "
              "names: KLASSIK\n");
    unsetenv("XDG_CONFIG_HOME");
}

TEST_F(SessionTest, ThereIsOneSessionAtATime) {
    turnOn();
    const Finished second = runFmradio(dir, {"on"});
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.err, "fmradio: a session is on already; `fmradio off` ends it\n");
    const Finished off = runFmradio(dir, {"off"});
    EXPECT_EQ(off.status, 0) << off.err;
    EXPECT_EQ(holderExit(), 0);
    const Finished noSession = runFmradio(dir, {"off"});
    EXPECT_EQ(noSession.status, 1);
    EXPECT_EQ(noSession.err, "fmradio: no session is on (fmradio on starts one)\n");
}

TEST_F(SessionTest, AOneShotCommandDoesNotTakeTheRadioFromAnotherClient) {
    auto player = startFmradio(dir, {"play", "88.9"});
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(waitUntil([&] { return contains(player->out(), "PS     POP 889"); })) << player->err();
    const std::string pid = std::to_string(player->pid());
    // What holds the radio is named, with what frees it: not a session here.
    const std::string refusal = "the radio is in use by `fmradio play 88.9` (pid " + pid +
                                "); Ctrl-C there or `kill " + pid +
                                "` ends it; --force takes the radio";
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"mute", "on"}, std::vector<std::string>{"on", "93.3"}}) {
        const Finished refused = runFmradio(dir, arguments);
        EXPECT_EQ(refused.status, 1) << arguments[0];
        EXPECT_EQ(refused.err, "fmradio: " + refusal + "\n") << arguments[0];
    }
    const Finished json = runFmradio(dir, {"--json", "mute", "on"});
    EXPECT_EQ(jsonLines(json.out).at(0), (nlohmann::json{{"type", "error"}, {"message", refusal}}));
    // status only reads: it takes nothing.
    EXPECT_EQ(status()["client_pid"], player->pid());

    const Finished forced = runFmradio(dir, {"--force", "mute", "on"});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(forced.out, "Muted\n");
    // The play whose radio was taken says so and ends.
    int exit = 0;
    ASSERT_TRUE(player->waitExit(&exit)) << player->out();
    EXPECT_TRUE(WIFEXITED(exit) && WEXITSTATUS(exit) == 1);
    // Named while the taker runs; once it has ended, the service may have
    // closed the radio and have no client to name.
    const std::string err = player->err();
    EXPECT_TRUE(err == "fmradio: the radio was taken by another client\n" ||
                contains(err, "fmradio: the radio was taken by `fmradio --force mute on` (pid ") ||
                contains(err, "fmradio: the radio was taken by another client (pid "))
        << err;
}

TEST_F(SessionTest, WhatHoldsTheRadioIsToldApart) {
    turnOn();
    const ClientHolder session = describeHolder(holder);
    EXPECT_EQ(session.who, "the fmradio session (pid " + std::to_string(holder) + ")");
    EXPECT_EQ(session.remedy, "`fmradio off` ends it");
    // This test program is no fmradio.
    EXPECT_EQ(describeHolder(getpid()).who.rfind("another program, ", 0), 0u)
        << describeHolder(getpid()).who;
}

TEST_F(SessionTest, ASessionWhoseRadioIsTakenSaysSoToItsPlayAndEnds) {
    turnOn({"88.9"});
    auto player = startFmradio(dir, {"play"});
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(waitUntil([&] { return contains(player->out(), "PS     POP 889"); })) << player->err();
    // A command given --force goes to the session: another program takes
    // the radio, this test as the service's client.
    auto inbox = std::make_shared<Inbox>();
    std::unique_ptr<Radio> taker;
    std::string unchecked;
    const Status taken = Radio::connect(inbox, std::chrono::seconds(10), true, &taker, &unchecked);
    ASSERT_TRUE(taken.isOk()) << taken.message;
    int exit = 0;
    ASSERT_TRUE(player->waitExit(&exit)) << player->out();
    EXPECT_TRUE(WIFEXITED(exit) && WEXITSTATUS(exit) == 1);
    EXPECT_EQ(player->err(), "fmradio: the radio was taken by another program, tools_tests, (pid " +
                                 std::to_string(getpid()) + ")\n");
    EXPECT_EQ(holderExit(), 1);
}

// Runs `argv` to its end with `environment`; its exit status, or -1.
int runToEnd(const TempDir& dir, const std::vector<std::string>& argv,
             const std::vector<std::string>& environment, std::string* err = nullptr) {
    static int runs = 0;
    const std::string name = dir.path() + "/run" + std::to_string(++runs);
    auto process = Process::start(argv, environment, name + ".out", name + ".err");
    int status = 0;
    if (process == nullptr || !process->waitExit(&status)) return -1;
    if (err != nullptr) *err = process->err();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Even where the sockets are open to everyone, the holder serves only its
// own user: another could otherwise drive, or end, somebody's radio.
TEST(SessionIdentityTest, TheSessionServesOnlyItsOwnUser) {
    const std::string nobody = "65534";
    if (getuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "needs root and setpriv to run a client as another user";
    const std::vector<std::string> asNobody = {"/usr/bin/setpriv", "--reuid=" + nobody,
                                               "--regid=" + nobody, "--clear-groups", FMRADIO_PATH};
    TempDir dir;
    std::vector<std::string> help = asNobody;
    help.push_back("--help");
    if (runToEnd(dir, help, test::toolsEnvironment()) != 0)
        GTEST_SKIP() << "fmradio cannot run as uid " << nobody << " from this build directory";
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);

    const std::string sockets = dir.path() + "/binder";
    ASSERT_EQ(mkdir(sockets.c_str(), 0711), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0711), 0);
    std::vector<std::string> environment = test::toolsEnvironment();
    environment.push_back("BINDER_SOCKET_DIR=" + sockets);
    std::vector<std::string> open = environment;
    open.push_back("BINDER_SOCKET_MODE=0666");
    auto host =
        Process::start({FMRADIOD_PATH, "--simulate", std::string(TOOLS_TEST_DATA) + "/three.stations"},
                       open, dir.path() + "/host.out", dir.path() + "/host.err");
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(waitUntil([&] { return contains(host->err(), "serving fmradioservice"); }))
        << host->err();
    ASSERT_EQ(runToEnd(dir, {FMRADIO_PATH, "on", "88.9"}, open), 0);

    std::vector<std::string> mute = asNobody;
    mute.insert(mute.end(), {"mute", "on"});
    std::string err;
    EXPECT_EQ(runToEnd(dir, mute, environment, &err), 1);
    EXPECT_EQ(err, "fmradio: the fmradio session on is another user's: it refused the command\n");
    EXPECT_EQ(runToEnd(dir, {FMRADIO_PATH, "off"}, environment), 0);
    int holderStatus = 0;
    EXPECT_TRUE(waitUntil([&] { return waitpid(-1, &holderStatus, WNOHANG) > 0; }));
}

}  // namespace
}  // namespace fmradio
