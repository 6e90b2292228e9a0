// fmradiod's command line, how it starts itself over the simulator, and
// the inputs it refuses.
#include "fmradiod/HostOptions.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "SimulatedHost.h"
#include "fmradiod/InputFile.h"
#include "fmradiod/Simulation.h"

namespace fmradiod {
namespace {

std::vector<const char*> argv(std::initializer_list<const char*> args) {
    std::vector<const char*> all = {"fmradiod"};
    all.insert(all.end(), args);
    return all;
}

TEST(HostOptionsTest, KeepsPropertiesInTheirOrder) {
    const auto args = argv({"-p", "fm.rx.seek.rssi=20", "--properties", "host.props", "--property",
                            "a=b", "--simulate", "demo.stations"});
    HostOptions options;
    std::string error;
    ASSERT_TRUE(parseHostOptions(static_cast<int>(args.size()), args.data(), &options, &error));
    ASSERT_EQ(options.properties.size(), 3u);
    EXPECT_EQ(options.properties[0].kind, PropertySource::Kind::Assignment);
    EXPECT_EQ(options.properties[0].text, "fm.rx.seek.rssi=20");
    EXPECT_EQ(options.properties[1].kind, PropertySource::Kind::File);
    EXPECT_EQ(options.properties[1].text, "host.props");
    EXPECT_EQ(options.properties[2].text, "a=b");
    EXPECT_EQ(options.stations, "demo.stations");
    EXPECT_FALSE(options.help);
}

struct Bad {
    std::vector<const char*> args;
    const char* error;
};

// Test names show the case, not its bytes.
void PrintTo(const Bad& p, std::ostream* os) {
    *os << testing::PrintToString(std::vector<std::string>(p.args.begin(), p.args.end()));
}

class HostOptionsErrorTest : public testing::TestWithParam<Bad> {};

TEST_P(HostOptionsErrorTest, SaysWhy) {
    HostOptions options;
    std::string error;
    const auto& args = GetParam().args;
    EXPECT_FALSE(parseHostOptions(static_cast<int>(args.size()), args.data(), &options, &error));
    EXPECT_EQ(error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Errors, HostOptionsErrorTest,
                         testing::Values(Bad{argv({"serve"}),
                                             "unknown argument 'serve' (see fmradiod --help)"},
                                         Bad{argv({"--simulate"}), "--simulate needs a value"},
                                         Bad{argv({"--simulate", ""}), "--simulate needs a value"},
                                         Bad{argv({"-p"}), "-p needs a value"}));

TEST(SimulationTest, StartsAgainWithoutSimulateAndWithTheSimulatorPreloaded) {
    const auto args = argv({"-p", "--simulate", "--simulate", "st.txt", "--properties", "p"});
    const char* environment[] = {"HOME=/root", "LD_PRELOAD=/lib/other.so", "TUNER_SIM_STATIONS=old",
                                 nullptr};
    const Launch launch = simulatedLaunch(static_cast<int>(args.size()), args.data(), environment,
                                          "st.txt", "/build/libtunersim.so");
    // The first --simulate is the value of -p, and stays.
    EXPECT_EQ(launch.argv,
              (std::vector<std::string>{"fmradiod", "-p", "--simulate", "--properties", "p"}));
    EXPECT_NE(std::find(launch.environment.begin(), launch.environment.end(), "HOME=/root"),
              launch.environment.end());
    EXPECT_NE(std::find(launch.environment.begin(), launch.environment.end(),
                        "LD_PRELOAD=/build/libtunersim.so:/lib/other.so"),
              launch.environment.end());
    EXPECT_NE(
        std::find(launch.environment.begin(), launch.environment.end(), "TUNER_SIM_STATIONS=st.txt"),
        launch.environment.end());
    EXPECT_EQ(
        std::count_if(launch.environment.begin(), launch.environment.end(),
                      [](const std::string& e) { return e.rfind("TUNER_SIM_STATIONS=", 0) == 0; }),
        1);
}

TEST(SimulationTest, RefusesASimulatorItCannotFind) {
    const auto args = argv({"--simulate", TOOLS_TEST_DATA "/three.stations"});
    EXPECT_EQ(execSimulated(static_cast<int>(args.size()), args.data(),
                            TOOLS_TEST_DATA "/three.stations", "/nonexistent/libtunersim.so"),
              "cannot find the tuner simulator /nonexistent/libtunersim.so: No such file or directory");
}

// Files and values fmradiod is handed that it must refuse, at once and with
// status 2, without reading them without bound, waiting on them, or
// echoing their control bytes. {DIR}/NAME is a file made by makeBadInputs().
struct BadInput {
    const char* name;
    std::vector<std::string> arguments;
    const char* message;
};

void PrintTo(const BadInput& p, std::ostream* os) {
    *os << p.name;
}

void makeBadInputs(const std::string& dir) {
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0) << std::strerror(errno);
    std::ofstream(dir + "/nul.properties") << "a=b\nc=d" << '\0' << "e\n";
    std::ofstream(dir + "/nul.stations") << "88900 40 -\n" << '\0' << '\n';
    std::ofstream(dir + "/big.properties") << std::string(kMaxInputFileBytes, '#') << "\n";
    std::ofstream(dir + "/big.stations") << std::string(kMaxInputFileBytes, '#') << "\n";
    std::ofstream(dir + "/control.properties") << "\x1b[2J\x07\n";
}

class BadInputTest : public testing::TestWithParam<BadInput> {};

TEST_P(BadInputTest, EndsTheHostWithStatus2AndAMessage) {
    fmradio::test::TempDir dir;
    ASSERT_NO_FATAL_FAILURE(makeBadInputs(dir.path()));
    std::vector<std::string> args = {FMRADIOD_PATH};
    for (std::string a : GetParam().arguments) {
        if (a.rfind("{DIR}", 0) == 0) a = dir.path() + a.substr(5);
        args.push_back(a);
    }
    // Over the simulator, so that a threshold that passed would be served.
    if (std::find(args.begin(), args.end(), "--simulate") == args.end()) {
        args.insert(args.end(), {"--simulate", TOOLS_TEST_DATA "/three.stations"});
    }
    auto host = fmradio::test::Process::start(args, fmradio::test::toolsEnvironment(),
                                              dir.path() + "/out", dir.path() + "/err");
    ASSERT_NE(host, nullptr);
    int status = 0;
    ASSERT_TRUE(host->waitExit(&status)) << host->err();
    ASSERT_TRUE(WIFEXITED(status)) << host->err();
    EXPECT_EQ(WEXITSTATUS(status), 2) << host->err();
    const std::string err = host->err();
    EXPECT_NE(err.find(GetParam().message), std::string::npos) << err;
    EXPECT_EQ(err.find('\x1b'), std::string::npos) << "a control byte was echoed: " << err;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, BadInputTest,
    testing::Values(
        BadInput{"PropertiesFromADevice",
                 {"--properties", "/dev/zero"},
                 "cannot read the properties of /dev/zero: not a regular file"},
        BadInput{"PropertiesFromAFifo", {"--properties", "{DIR}/fifo"}, "fifo: not a regular file"},
        BadInput{"PropertiesWithANul",
                 {"--properties", "{DIR}/nul.properties"},
                 "nul.properties, line 2: holds a NUL byte"},
        BadInput{"PropertiesTooLarge",
                 {"--properties", "{DIR}/big.properties"},
                 "big.properties: larger than 1024 KiB"},
        BadInput{"PropertiesWithControls",
                 {"--properties", "{DIR}/control.properties"},
                 "control.properties, line 1: not a KEY=VALUE line"},
        BadInput{"AssignmentWithControls",
                 {"-p", "\x1b[2J"},
                 "cannot set the property '\\x1B[2J': write it as KEY=VALUE"},
        BadInput{"StationsFromADevice",
                 {"--simulate", "/dev/zero"},
                 "cannot read the station file /dev/zero: not a regular file"},
        BadInput{"StationsFromARandomDevice", {"--simulate", "/dev/urandom"}, "not a regular file"},
        BadInput{"StationsFromAFifo", {"--simulate", "{DIR}/fifo"}, "fifo: not a regular file"},
        BadInput{"StationsWithANul",
                 {"--simulate", "{DIR}/nul.stations"},
                 "nul.stations: holds a NUL byte on line 2"},
        BadInput{"StationsTooLarge",
                 {"--simulate", "{DIR}/big.stations"},
                 "big.stations: larger than 1024 KiB"},
        BadInput{"StationFileNamedWithControls",
                 {"--simulate", "/nonexistent/\x1b[2J"},
                 "/nonexistent/\\x1B[2J: No such file or directory"},
        BadInput{"SeekThresholdNotANumber",
                 {"-p", "fm.rx.seek.rssi=abc"},
                 "fm.rx.seek.rssi=abc: the seek threshold must be a whole number"},
        BadInput{"SeekThresholdZero",
                 {"-p", "fm.rx.seek.rssi=0"},
                 "fm.rx.seek.rssi=0: the seek threshold must be a whole number"},
        BadInput{"SeekThresholdNegative",
                 {"-p", "fm.rx.seek.rssi=-5"},
                 "fm.rx.seek.rssi=-5: the seek threshold must be a whole number"},
        BadInput{"SeekThresholdWithTrailingText",
                 {"-p", "fm.rx.seek.rssi=20dB"},
                 "fm.rx.seek.rssi=20dB: the seek threshold must be a whole number"},
        BadInput{"SeekThresholdOverflowing",
                 {"-p", "fm.rx.seek.rssi=99999999999"},
                 "fm.rx.seek.rssi=99999999999: the seek threshold must be a whole number"}),
    [](const testing::TestParamInfo<BadInput>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fmradiod
