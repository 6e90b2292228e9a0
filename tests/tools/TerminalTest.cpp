// The interactive mode on a terminal, typed into through tmux: line
// editing, Tab completion and history, and output that does not run into
// the line being typed.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "SimulatedHost.h"

namespace fmradio {
namespace {

using test::blockedWritingAPipe;
using test::Process;
using test::SimulatedHost;
using test::StalledFifo;
using test::TempDir;
using test::waitUntil;

const char kTmux[] = "/usr/bin/tmux";

class TerminalTest : public testing::Test {
protected:
    void SetUp() override {
        if (access(kTmux, X_OK) != 0) GTEST_SKIP() << "tmux is not installed";
        host = SimulatedHost::start(dir);
        ASSERT_NE(host, nullptr);
    }

    void TearDown() override {
        if (started) tmux({"kill-server"});
    }

    // Runs tmux on this test's own server; its standard output.
    std::string tmux(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {kTmux, "-L", "fmradio-test-" + std::to_string(getpid())});
        auto run = Process::start(arguments, {}, dir.path() + "/tmux.out", dir.path() + "/tmux.err");
        int status = 0;
        if (run == nullptr || !run->waitExit(&status)) return "";
        return run->out();
    }

    // `redirect` (a shell's "> FILE") takes its output elsewhere.
    void startInteractive(const std::vector<std::string>& environment = {},
                          const std::string& redirect = "") {
        startFmradio("interactive" + redirect, environment);
    }

    void startFmradio(const std::string& arguments, const std::vector<std::string>& environment = {}) {
        std::string command = "exec env";
        for (const std::string& setting : test::toolsEnvironment()) command += " " + setting;
        for (const std::string& setting : environment) command += " " + setting;
        command += " " FMRADIO_PATH " " + arguments;
        tmux({"new-session", "-d", "-x", "120", "-y", "40", command});
        started = true;
    }

    std::string screen() { return tmux({"capture-pane", "-p"}); }
    bool shows(const std::string& text) {
        return waitUntil([&] { return screen().find(text) != std::string::npos; });
    }

    TempDir dir;
    std::unique_ptr<SimulatedHost> host;
    bool started = false;
};

TEST_F(TerminalTest, CompletesCommandsAndRecallsThem) {
    startInteractive();
    ASSERT_TRUE(shows("fm>")) << screen();  // capture-pane drops trailing blanks
    tmux({"send-keys", "tu", "Tab"});
    ASSERT_TRUE(shows("fm> tune")) << screen();
    tmux({"send-keys", "88.9", "Enter"});
    ASSERT_TRUE(shows("Tuned to 88.9 MHz")) << screen();
    tmux({"send-keys", "se", "Tab", "d", "Tab", "Enter"});
    ASSERT_TRUE(shows("fm> seek down\nFound a station at 101.8 MHz")) << screen();
    // Up twice brings back the tune.
    tmux({"send-keys", "Up", "Up", "Enter"});
    ASSERT_TRUE(waitUntil([&] {
        const std::string now = screen();
        return now.find("Tuned to 88.9 MHz") != now.rfind("Tuned to 88.9 MHz");
    })) << screen();
}

// A preset's PS completes in any case, quoted as one word, and tunes.
TEST_F(TerminalTest, CompletesAPresetWithABlankAsOneWord) {
    const std::string config = dir.path() + "/config";
    ASSERT_EQ(system(("mkdir -p " + config + "/fmradio").c_str()), 0);
    std::ofstream(config + "/fmradio/presets") << "88900\tD302\tPOP 889\n101800\t-\tROCK ON\n";
    startInteractive({"XDG_CONFIG_HOME=" + config});
    ASSERT_TRUE(shows("fm>")) << screen();
    tmux({"send-keys", "tune r", "Tab"});
    ASSERT_TRUE(shows("fm> tune ROCK\\ ON")) << screen();
    tmux({"send-keys", "Enter"});
    ASSERT_TRUE(shows("Tuned to 101.8 MHz")) << screen();
    tmux({"send-keys", "help tu", "Tab", "Enter"});
    ASSERT_TRUE(shows("Usage: tune FREQ|PRESET")) << screen();
}

// With a session on, the prompt's commands go to it; typing stops an
// attached play as it stops the prompt's own.
TEST_F(TerminalTest, ThePromptActsOnASessionAndTypingStopsItsPlay) {
    const test::Finished on = test::runFmradio(dir, {"on", "88.9"});
    ASSERT_EQ(on.status, 0) << on.err;
    startInteractive();
    ASSERT_TRUE(shows("fm>")) << screen();
    tmux({"send-keys", "play", "Enter"});
    ASSERT_TRUE(shows("the session stays on")) << screen();
    ASSERT_TRUE(shows("PS     POP 889")) << screen();
    tmux({"send-keys", "status", "Enter"});
    // Only a session's status has an antenna line.
    ASSERT_TRUE(shows("Antenna:")) << screen();
    tmux({"send-keys", "quit", "Enter"});
    const test::Finished off = test::runFmradio(dir, {"off"});
    EXPECT_EQ(off.status, 0) << off.err;
    EXPECT_EQ(off.out, "Session ended; the radio closes\n");
}

TEST_F(TerminalTest, TypingStopsPlayBeforeTheNewLineIsShown) {
    startInteractive();
    ASSERT_TRUE(shows("fm>")) << screen();  // capture-pane drops trailing blanks
    tmux({"send-keys", "play 88.9", "Enter"});
    ASSERT_TRUE(shows("PS     POP 889")) << screen();
    tmux({"send-keys", "status"});
    ASSERT_TRUE(shows("fm> status")) << screen();
    // Nothing of the station came after the new line began.
    const std::string now = screen();
    EXPECT_EQ(now.find("PS     POP 889", now.find("fm> status")), std::string::npos) << now;
    tmux({"send-keys", "Enter"});
    ASSERT_TRUE(shows("Radio open:      yes")) << screen();
}

// Under the station's lines, one line keeps the reception up to date.
TEST_F(TerminalTest, PlayKeepsALineOfTheReceptionUnderTheStation) {
    startFmradio("play 88.9");
    ASSERT_TRUE(shows("Text   Now playing")) << screen();
    ASSERT_TRUE(shows("Text   Now playing: the Top 40 countdown\nSignal 48%, stereo")) << screen();
    const std::string now = screen();
    // Said once as play started, and kept as the last line.
    EXPECT_EQ(now.find("Playing 88.9 MHz (Ctrl-C stops)\nSignal 48%, stereo\n"), 0u) << now;
    tmux({"send-keys", "C-c"});
}

// Typed at a terminal with its output blocked, readline's echo waits for
// the output; a signal still ends fmradio.
TEST_F(TerminalTest, ASignalEndsItWhileItsEchoWaitsForABlockedOutput) {
    StalledFifo out(dir.path() + "/out");
    ASSERT_TRUE(out.ok());
    startInteractive({}, " > " + out.path());
    std::string shown;
    ASSERT_TRUE(waitUntil([&] {
        shown += out.drain();
        return shown.find("fm> ") != std::string::npos;
    })) << shown;
    ASSERT_TRUE(out.fillWith("taken by nobody\n", 1 << 20));
    const pid_t fmradio = std::stoi(tmux({"display-message", "-p", "#{pane_pid}"}));
    tmux({"send-keys", "status"});
    ASSERT_TRUE(waitUntil([&] { return blockedWritingAPipe(fmradio); }));
    kill(fmradio, SIGTERM);
    // The pane closes as its process ends.
    EXPECT_TRUE(waitUntil([&] { return tmux({"list-panes", "-a"}).empty(); })) << screen();
}

}  // namespace
}  // namespace fmradio
