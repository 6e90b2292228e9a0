// fmradiod's life: what it takes from its command line, how it refuses what
// it cannot use, and how it stops.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "SimulatedHost.h"

namespace fmradio {
namespace {

using test::Finished;
using test::Process;
using test::runFmradio;
using test::SimulatedHost;
using test::TempDir;

// True when `err` holds liblog's line for the message:
// "TAG P MM-DD hh:mm:ss PID TID message".
bool logged(const std::string& err, const std::string& tag, char priority, const std::string& message) {
    std::istringstream lines(err);
    const std::string start = tag + ' ' + priority + ' ';
    const std::string end = ' ' + message;
    for (std::string line; std::getline(lines, line);) {
        if (line.size() >= start.size() + end.size() && line.compare(0, start.size(), start) == 0 &&
            line.compare(line.size() - end.size(), end.size(), end) == 0) {
            return true;
        }
    }
    return false;
}

int seekThreshold(const TempDir& dir) {
    const Finished run = runFmradio(dir, {"--json", "status"});
    EXPECT_EQ(run.status, 0) << run.err;
    const nlohmann::json state = nlohmann::json::parse(run.out, nullptr, false);
    return state.is_object() && state["seek_rssi_threshold"].is_number()
               ? state["seek_rssi_threshold"].get<int>()
               : -1;
}

TEST(HostLifeTest, TakesPropertiesFromItsCommandLineAndFiles) {
    TempDir dir;
    const std::string file = dir.path() + "/host.properties";
    std::ofstream(file) << "# the host's settings\nfm.rx.seek.rssi=25\n";

    {
        auto host = SimulatedHost::start(dir, "three.stations", {"-p", "fm.rx.seek.rssi=40"});
        ASSERT_NE(host, nullptr);
        EXPECT_EQ(seekThreshold(dir), 40);
    }
    {
        auto host = SimulatedHost::start(dir, "three.stations", {"--properties", file});
        ASSERT_NE(host, nullptr);
        EXPECT_EQ(seekThreshold(dir), 25);
    }
    {
        // Later ones win.
        auto host = SimulatedHost::start(dir, "three.stations",
                                         {"--properties", file, "-p", "fm.rx.seek.rssi=33"});
        ASSERT_NE(host, nullptr);
        EXPECT_EQ(seekThreshold(dir), 33);
    }
}

struct Refusal {
    const char* name;
    // {PROPERTIES_FILE} stands for a bad property file, {DATA} for data/,
    // {DIR}/NAME for a file of the test's directory made by makeBadFiles().
    std::vector<std::string> arguments;
    int status;
    const char* message;
};

// Test names show the case, not its bytes.
void PrintTo(const Refusal& p, std::ostream* os) {
    *os << p.name;
}

class HostRefusalTest : public testing::TestWithParam<Refusal> {};

// Files no host may take: a FIFO nobody writes, one with a NUL byte, one
// over the 1 MiB bound, one whose bad line holds terminal controls.
void makeBadFiles(const std::string& dir) {
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0) << std::strerror(errno);
    std::ofstream(dir + "/nul.properties") << "a=b\nc=d" << '\0' << "e\n";
    std::ofstream(dir + "/nul.stations") << "88900 40 -\n" << '\0' << '\n';
    std::ofstream(dir + "/big.properties") << std::string(1024 * 1024, '#') << "\n";
    std::ofstream(dir + "/big.stations") << std::string(1024 * 1024, '#') << "\n";
    std::ofstream(dir + "/control.properties") << "\x1b[2J\x07\n";
}

TEST_P(HostRefusalTest, EndsWithAMessage) {
    TempDir dir;
    const std::string badFile = dir.path() + "/bad.properties";
    std::ofstream(badFile) << "a=b\nno equals sign here\n";
    ASSERT_NO_FATAL_FAILURE(makeBadFiles(dir.path()));
    std::vector<std::string> argv = {FMRADIOD_PATH};
    for (std::string a : GetParam().arguments) {
        if (a == "{PROPERTIES_FILE}") a = badFile;
        if (a.rfind("{DATA}", 0) == 0) a = TOOLS_TEST_DATA + a.substr(6);
        if (a.rfind("{DIR}", 0) == 0) a = dir.path() + a.substr(5);
        argv.push_back(a);
    }
    auto host =
        Process::start(argv, test::toolsEnvironment(), dir.path() + "/out", dir.path() + "/err");
    ASSERT_NE(host, nullptr);
    int status = 0;
    ASSERT_TRUE(host->waitExit(&status));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), GetParam().status);
    EXPECT_NE(host->err().find(GetParam().message), std::string::npos) << host->err();
    EXPECT_EQ(host->err().find('\x1b'), std::string::npos) << "a control byte was echoed";
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, HostRefusalTest,
    testing::Values(
        Refusal{"UnknownArgument", {"--verbose"}, 2, "fmradiod: unknown argument '--verbose'"},
        Refusal{"BadAssignment",
                {"-p", "fm.rx.seek.rssi"},
                2,
                "cannot set the property 'fm.rx.seek.rssi': write it as KEY=VALUE"},
        Refusal{"BadPropertyFile",
                {"--properties", "{PROPERTIES_FILE}"},
                2,
                "bad.properties, line 2: not a KEY=VALUE line"},
        Refusal{
            "MissingPropertyFile",
            {"--properties", "/nonexistent/host.properties"},
            2,
            "cannot read the properties of /nonexistent/host.properties: No such file or directory"},
        Refusal{
            "MissingStationFile",
            {"--simulate", "/nonexistent/stations"},
            2,
            "fmradiod: cannot read the station file /nonexistent/stations: No such file or directory"},
        Refusal{"NotAStationFile", {"--simulate", "{DATA}/pop889.groups"}, 1, "tuner-sim"},
        Refusal{"PropertiesFromADevice",
                {"--properties", "/dev/zero"},
                2,
                "cannot read the properties of /dev/zero: not a regular file"},
        Refusal{"PropertiesFromAFifo", {"--properties", "{DIR}/fifo"}, 2, "fifo: not a regular file"},
        Refusal{"PropertiesWithANul",
                {"--properties", "{DIR}/nul.properties"},
                2,
                "nul.properties, line 2: holds a NUL byte"},
        Refusal{"PropertiesTooLarge",
                {"--properties", "{DIR}/big.properties"},
                2,
                "big.properties: larger than 1024 KiB"},
        Refusal{"PropertiesWithControls",
                {"--properties", "{DIR}/control.properties"},
                2,
                "control.properties, line 1: not a KEY=VALUE line"},
        Refusal{"AssignmentWithControls",
                {"-p", "\x1b[2J"},
                2,
                "cannot set the property '\\x1B[2J': write it as KEY=VALUE"},
        Refusal{"StationsFromADevice",
                {"--simulate", "/dev/zero"},
                2,
                "cannot read the station file /dev/zero: not a regular file"},
        Refusal{"StationsFromAFifo", {"--simulate", "{DIR}/fifo"}, 2, "fifo: not a regular file"},
        Refusal{"StationsWithANul",
                {"--simulate", "{DIR}/nul.stations"},
                2,
                "nul.stations: holds a NUL byte on line 2"},
        Refusal{"StationsTooLarge",
                {"--simulate", "{DIR}/big.stations"},
                2,
                "big.stations: larger than 1024 KiB"},
        Refusal{"SeekThresholdNotANumber",
                {"-p", "fm.rx.seek.rssi=abc"},
                2,
                "fm.rx.seek.rssi=abc: the seek threshold must be a whole number"},
        Refusal{"SeekThresholdZero",
                {"-p", "fm.rx.seek.rssi=0"},
                2,
                "fm.rx.seek.rssi=0: the seek threshold must be a whole number"},
        Refusal{"SeekThresholdWithTrailingText",
                {"-p", "fm.rx.seek.rssi=20dB"},
                2,
                "fm.rx.seek.rssi=20dB: the seek threshold must be a whole number"}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST(HostLifeTest, ASecondHostRefusesToServe) {
    TempDir dir;
    auto first = SimulatedHost::start(dir);
    ASSERT_NE(first, nullptr);
    auto second = Process::start({FMRADIOD_PATH}, test::toolsEnvironment(), dir.path() + "/out",
                                 dir.path() + "/err");
    ASSERT_NE(second, nullptr);
    int status = 0;
    ASSERT_TRUE(second->waitExit(&status));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_TRUE(
        logged(second->err(), "fmradiod", 'E', "fmradioservice is already served by another process"))
        << second->err();

    // The first one serves on.
    const Finished run = runFmradio(dir, {"tune", "88.9"});
    EXPECT_EQ(run.status, 0) << run.err;
}

// Without a tuner the host says so at once, and serves all the same: the
// service opens the device at each power-on.
TEST(HostLifeTest, SaysAtStartThatThereIsNoRadioDevice) {
    TempDir dir;
    auto host =
        SimulatedHost::start(dir, "three.stations", {}, {"TUNER_SIM_DEVICE=/dev/radio-elsewhere"});
    ASSERT_NE(host, nullptr);
    EXPECT_TRUE(
        logged(host->process().err(), "fmradiod", 'W',
               "there is no radio device at /dev/radio0: serving anyway, each power-on opens it afresh "
               "(load a tuner's driver, such as vivid, or run fmradiod --simulate STATIONS)"))
        << host->process().err();
    EXPECT_EQ(runFmradio(dir, {"status"}).status, 0);

    // With a device there is nothing to say (the probe comes before "serving").
    host.reset();
    TempDir other;
    auto served = SimulatedHost::start(other);
    ASSERT_NE(served, nullptr);
    EXPECT_EQ(served->process().err().find("radio device"), std::string::npos)
        << served->process().err();
}

TEST(HostLifeTest, ShowsItsVersion) {
    TempDir dir;
    auto host =
        Process::start({FMRADIOD_PATH, "--version"}, {}, dir.path() + "/out", dir.path() + "/err");
    ASSERT_NE(host, nullptr);
    int status = 0;
    ASSERT_TRUE(host->waitExit(&status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(host->out().rfind("fmradiod ", 0), 0u) << host->out() << host->err();
}

class HostStopTest : public testing::TestWithParam<int> {};

TEST_P(HostStopTest, StopsCleanlyOnASignal) {
    TempDir dir;
    auto host = SimulatedHost::start(dir);
    ASSERT_NE(host, nullptr);
    host->process().signal(GetParam());
    int status = 0;
    ASSERT_TRUE(host->process().waitExit(&status));
    ASSERT_TRUE(WIFEXITED(status)) << host->process().err();
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(logged(host->process().err(), "fmradiod", 'I',
                       std::string("stopping on SIG") + sigabbrev_np(GetParam())))
        << host->process().err();

    // Withdrawn, not left for the next host to replace.
    struct stat st;
    EXPECT_NE(lstat((test::socketDirectory() + "/fmradioservice").c_str(), &st), 0);
    EXPECT_EQ(errno, ENOENT);

    const Finished run = runFmradio(dir, {"status"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("fmradio: the FM radio service is not running (start fmradiod)"),
              std::string::npos)
        << run.err;
}

INSTANTIATE_TEST_SUITE_P(Signals, HostStopTest, testing::Values(SIGTERM, SIGINT),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(sigabbrev_np(info.param));
                         });

}  // namespace
}  // namespace fmradio
