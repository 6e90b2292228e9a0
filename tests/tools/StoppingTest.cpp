// fmradio can always be stopped, end to end: with its standard output
// blocked (a FIFO whose reader reads nothing) a signal still ends it and
// the radio is free again; input that comes faster than its commands run
// stays in its pipe; a watcher that a session cut off for not reading says
// so.
//
// The test process is a child subreaper, so that a session holder is
// reparented here and can be reaped.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "JsonOutput.h"
#include "SimulatedHost.h"

namespace fmradio {
namespace {

using test::blockedWritingAPipe;
using test::contains;
using test::Finished;
using test::Process;
using test::readFile;
using test::runFmradio;
using test::SimulatedHost;
using test::StalledFifo;
using test::TempDir;
using test::waitUntil;

// The sockets open in `pid`.
size_t socketCount(pid_t pid) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = opendir(fds.c_str());
    if (dir == nullptr) return 0;
    size_t count = 0;
    while (dirent* entry = readdir(dir)) {
        char target[64] = "";
        const std::string link = fds + "/" + entry->d_name;
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, static_cast<size_t>(n)).rfind("socket:", 0) == 0) ++count;
    }
    closedir(dir);
    return count;
}

class StoppingTest : public testing::Test {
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

    // fmradio with `arguments`, its output into `out`, its input from `in`.
    std::unique_ptr<Process> start(const std::vector<std::string>& arguments, const std::string& out,
                                   const std::string& in = "/dev/null") {
        std::vector<std::string> argv = {FMRADIO_PATH};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return Process::start(argv, test::toolsEnvironment(), out, dir.path() + "/fmradio.err", in);
    }

    void turnOn() {
        const Finished run = runFmradio(dir, {"--json", "on", "88.9"});
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        const std::vector<nlohmann::json> objects = test::jsonLines(run.out);
        ASSERT_EQ(objects.size(), 1u) << run.out;
        holder = objects[0]["pid"].get<pid_t>();
    }

    nlohmann::json status() {
        const Finished run = runFmradio(dir, {"--json", "status"});
        EXPECT_EQ(run.status, 0) << run.err;
        const std::vector<nlohmann::json> objects = test::jsonLines(run.out);
        return objects.empty() ? nlohmann::json() : objects[0];
    }

    // Waits for `process` to end on the signal it was sent: 128 plus it.
    void expectEndedBy(Process& process, int signal) {
        int exit = 0;
        ASSERT_TRUE(process.waitExit(&exit, std::chrono::seconds(10)))
            << "still running " << std::chrono::seconds(10).count() << " s after the signal";
        EXPECT_TRUE(WIFEXITED(exit)) << exit;
        EXPECT_EQ(WEXITSTATUS(exit), 128 + signal) << process.err();
    }

    // A one-shot command takes the radio: nobody holds it any more.
    void expectTheRadioFree() {
        const Finished tune = runFmradio(dir, {"tune", "93.3"});
        EXPECT_EQ(tune.status, 0) << tune.err;
        EXPECT_EQ(tune.out, "Tuned to 93.3 MHz\n");
    }

    TempDir dir;
    std::unique_ptr<SimulatedHost> host;
    pid_t holder = 0;
};

TEST_F(StoppingTest, EventsBlockedOnItsOutputEndsAtASignalAndFreesTheRadio) {
    StalledFifo out(dir.path() + "/out");
    ASSERT_TRUE(out.ok());
    std::unique_ptr<Process> events = start({"--json", "events", "88.9"}, out.path());
    ASSERT_NE(events, nullptr);
    ASSERT_TRUE(waitUntil([&] { return blockedWritingAPipe(events->pid()); })) << events->err();
    events->signal(SIGTERM);
    expectEndedBy(*events, SIGTERM);
    EXPECT_TRUE(contains(events->err(), "fmradio: interrupted\n")) << events->err();
    expectTheRadioFree();
}

TEST_F(StoppingTest, AnAttachedWatcherBlockedOnItsOutputEndsAtASignalAndTheSessionStaysOn) {
    turnOn();
    StalledFifo out(dir.path() + "/out");
    ASSERT_TRUE(out.ok());
    std::unique_ptr<Process> events = start({"--json", "events"}, out.path());
    ASSERT_NE(events, nullptr);
    ASSERT_TRUE(waitUntil([&] { return blockedWritingAPipe(events->pid()); })) << events->err();
    events->signal(SIGINT);
    expectEndedBy(*events, SIGINT);
    EXPECT_EQ(status()["session"], true);
    EXPECT_EQ(kill(holder, 0), 0);
}

// `yes "tune 93.3" | fmradio interactive`: a signal ends the mode, not only
// the tune it came in.
TEST_F(StoppingTest, InteractiveUnderAFloodOfLinesEndsAtASignal) {
    StalledFifo in(dir.path() + "/in");
    ASSERT_TRUE(in.ok());
    const std::string outPath = dir.path() + "/out";
    std::unique_ptr<Process> interactive = start({"interactive"}, outPath, in.path());
    ASSERT_NE(interactive, nullptr);
    (void)in.fillWith("tune 93.3\n", 1 << 20);
    ASSERT_TRUE(waitUntil([&] {
        return contains(readFile(outPath), "Tuned to 93.3 MHz\nTuned to 93.3 MHz\n");
    })) << interactive->err();
    interactive->signal(SIGTERM);
    expectEndedBy(*interactive, SIGTERM);
    expectTheRadioFree();
}

// While its output is blocked, interactive runs no command; what it has
// not run stays in its input pipe instead of its memory, and a signal
// still ends it.
TEST_F(StoppingTest, InteractiveReadsNoFurtherAheadThanItRuns) {
    StalledFifo in(dir.path() + "/in");
    StalledFifo out(dir.path() + "/out");
    ASSERT_TRUE(in.ok() && out.ok());
    std::unique_ptr<Process> interactive = start({"interactive"}, out.path(), in.path());
    ASSERT_NE(interactive, nullptr);
    ASSERT_TRUE(waitUntil([&] {
        (void)in.fillWith("tune 93.3\n", 1 << 16);
        return blockedWritingAPipe(interactive->pid());
    })) << interactive->err();
    // Blocked on one line, it has taken at most a few reads' worth more.
    EXPECT_TRUE(in.fillWith("tune 93.3\n", 1 << 20)) << "the input never filled up";
    EXPECT_GE(in.queued(), in.capacity() - 4096);
    interactive->signal(SIGTERM);
    expectEndedBy(*interactive, SIGTERM);
    expectTheRadioFree();
}

// A watcher that reads nothing (stopped) is cut off after a while; resumed,
// it says why and exits with 3, and the session goes on.
TEST_F(StoppingTest, AWatcherCutOffForNotReadingIsToldSo) {
    turnOn();
    const std::string outPath = dir.path() + "/out";
    std::unique_ptr<Process> events = start({"--json", "events"}, outPath);
    ASSERT_NE(events, nullptr);
    ASSERT_TRUE(waitUntil([&] { return contains(readFile(outPath), R"("group":"0B")"); }))
        << events->err();
    const size_t attached = socketCount(holder);
    events->signal(SIGSTOP);
    // The holder closes the connection of the watcher that does not read.
    EXPECT_TRUE(waitUntil([&] { return socketCount(holder) < attached; }));
    events->signal(SIGCONT);
    const Finished end = test::finish(*events);
    EXPECT_EQ(end.status, 3) << end.err;
    EXPECT_TRUE(
        contains(end.err,
                 "fmradio: the fmradio session cut this command off: it did not read the session's "
                 "output in time; the session is still on\n"))
        << end.err;
    EXPECT_TRUE(
        contains(end.out, R"({"type":"error","message":"the fmradio session cut this command off)"))
        << end.out;
    EXPECT_EQ(status()["session"], true);
}

}  // namespace
}  // namespace fmradio
