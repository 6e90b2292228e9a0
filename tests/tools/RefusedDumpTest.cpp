// fmradio against a host that refuses every dump (RefusedDump.cpp): its
// commands do not depend on the service's state, and status shows what it
// can and says what it could not read.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include "JsonOutput.h"
#include "SimulatedHost.h"

namespace fmradio {
namespace {

using test::contains;
using test::Finished;
using test::jsonLines;
using test::runFmradio;
using test::SimulatedHost;
using test::TempDir;

constexpr char kRefused[] = "the service did not report its state (error ";

class RefusedDumpTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        host = SimulatedHost::start(dir, "three.stations", {}, {"LD_PRELOAD=" REFUSED_DUMP_PATH});
        ASSERT_NE(host, nullptr);
    }

    void TearDown() override {
        if (holder > 0) {
            kill(holder, SIGKILL);
            waitpid(holder, nullptr, 0);
        }
    }

    nlohmann::json status() {
        const Finished run = runFmradio(dir, {"--json", "status"});
        EXPECT_EQ(run.status, 0) << run.err;
        const std::vector<nlohmann::json> objects = jsonLines(run.out);
        EXPECT_EQ(objects.size(), 1u) << run.out;
        return objects.empty() ? nlohmann::json() : objects[0];
    }

    TempDir dir;
    std::unique_ptr<SimulatedHost> host;
    pid_t holder = 0;
};

TEST_F(RefusedDumpTest, StatusSaysWhatItCouldNotRead) {
    const nlohmann::json json = status();
    EXPECT_EQ(json.size(), 3u) << json;
    EXPECT_EQ(json["type"], "status");
    EXPECT_TRUE(contains(json.value("state_unavailable", ""), kRefused)) << json;
    EXPECT_EQ(json["session"], false);

    const Finished text = runFmradio(dir, {"status"});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out.rfind(std::string("Service state:  not available: ") + kRefused, 0), 0u)
        << text.out;
}

// The check of who holds the radio cannot be made: the command says so and
// works.
TEST_F(RefusedDumpTest, OneShotCommandsWork) {
    const Finished tune = runFmradio(dir, {"tune", "93.3"});
    EXPECT_EQ(tune.status, 0) << tune.err;
    EXPECT_EQ(tune.out, "Tuned to 93.3 MHz\n");
    EXPECT_TRUE(contains(
        tune.err,
        std::string("fmradio: cannot tell whether another process uses the radio (") + kRefused))
        << tune.err;
    const Finished scan = runFmradio(dir, {"--json", "scan", "--quick"});
    EXPECT_EQ(scan.status, 0) << scan.err;
    EXPECT_EQ(jsonLines(scan.out).size(), 3u) << scan.out;
}

// A session knows what it set; status shows that beside the notice.
TEST_F(RefusedDumpTest, ASessionStatusShowsWhatTheSessionSet) {
    const Finished on = runFmradio(dir, {"--json", "on", "88.9"});
    ASSERT_EQ(on.status, 0) << on.err;
    const std::vector<nlohmann::json> started = jsonLines(on.out);
    ASSERT_EQ(started.size(), 1u) << on.out;
    holder = started[0]["pid"].get<pid_t>();
    const Finished mute = runFmradio(dir, {"mute", "on"});
    EXPECT_EQ(mute.status, 0) << mute.err;

    const nlohmann::json json = status();
    EXPECT_TRUE(contains(json.value("state_unavailable", ""), kRefused)) << json;
    EXPECT_EQ(json["session"], true);
    EXPECT_EQ(json["frequency_khz"], 88900);
    EXPECT_EQ(json["muted"], true);
    EXPECT_EQ(json["rds"], true);
    EXPECT_FALSE(json.contains("device")) << json;
}

}  // namespace
}  // namespace fmradio
