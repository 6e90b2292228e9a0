// fmradiod's command line, and how it starts itself over the simulator.
#include "fmradiod/HostOptions.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "fmradiod/Simulation.h"

namespace fmradiod {
namespace {

std::vector<const char*> argv(std::initializer_list<const char*> args) {
    std::vector<const char*> all = {"fmradiod"};
    all.insert(all.end(), args);
    return all;
}

TEST(HostOptionsTest, KeepsPropertiesInTheirOrder) {
    const auto args = argv({"-p", "fm.rx.seek.rssi=20", "--properties", "host.props",
                            "--property", "a=b", "--simulate", "demo.stations"});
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
void PrintTo(const Bad& p, std::ostream* os) { *os << testing::PrintToString(std::vector<std::string>(p.args.begin(), p.args.end())); }

class HostOptionsErrorTest : public testing::TestWithParam<Bad> {};

TEST_P(HostOptionsErrorTest, SaysWhy) {
    HostOptions options;
    std::string error;
    const auto& args = GetParam().args;
    EXPECT_FALSE(parseHostOptions(static_cast<int>(args.size()), args.data(), &options, &error));
    EXPECT_EQ(error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, HostOptionsErrorTest,
    testing::Values(Bad{argv({"serve"}), "unknown argument 'serve' (see fmradiod --help)"},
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
    EXPECT_EQ(launch.argv, (std::vector<std::string>{"fmradiod", "-p", "--simulate",
                                                     "--properties", "p"}));
    EXPECT_NE(std::find(launch.environment.begin(), launch.environment.end(), "HOME=/root"),
              launch.environment.end());
    EXPECT_NE(std::find(launch.environment.begin(), launch.environment.end(),
                        "LD_PRELOAD=/build/libtunersim.so:/lib/other.so"),
              launch.environment.end());
    EXPECT_NE(std::find(launch.environment.begin(), launch.environment.end(),
                        "TUNER_SIM_STATIONS=st.txt"),
              launch.environment.end());
    EXPECT_EQ(std::count_if(launch.environment.begin(), launch.environment.end(),
                            [](const std::string& e) { return e.rfind("TUNER_SIM_STATIONS=", 0) == 0; }),
              1);
}

TEST(SimulationTest, RefusesFilesItCannotUse) {
    const auto args = argv({"--simulate", TOOLS_TEST_DATA "/three.stations"});
    EXPECT_EQ(execSimulated(static_cast<int>(args.size()), args.data(),
                            TOOLS_TEST_DATA "/three.stations",
                            "/nonexistent/libtunersim.so"),
              "cannot find the tuner simulator /nonexistent/libtunersim.so: No such file or directory");
}

}  // namespace
}  // namespace fmradiod
