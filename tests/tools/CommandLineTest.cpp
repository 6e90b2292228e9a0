// The commands of fmradio as typed on its command line and in the
// interactive mode.
#include "fmradio/CommandLine.h"

#include <gtest/gtest.h>

namespace fmradio {
namespace {

struct Line {
    const char* line;
    bool interactive;
    // The command parsed, or the error.
    Verb verb;
    uint32_t kHz;
    bool on;
    unsigned antenna;
    const char* error;
};

// Test names show the case, not its bytes.
void PrintTo(const Line& p, std::ostream* os) { *os << "'" << p.line << "'"; }

Line ok(const char* line, Verb verb, uint32_t kHz = 0, bool on = false, unsigned antenna = 0) {
    return {line, false, verb, kHz, on, antenna, nullptr};
}
Line okInteractive(const char* line, Verb verb) { return {line, true, verb, 0, false, 0, nullptr}; }
Line bad(const char* line, const char* error, bool interactive = false) {
    return {line, interactive, Verb::Help, 0, false, 0, error};
}

class CommandTest : public testing::TestWithParam<Line> {};

TEST_P(CommandTest, Parses) {
    const Line& c = GetParam();
    Command command;
    std::string error;
    const bool parsed = parseCommand(splitWords(c.line), c.interactive, &command, &error);
    if (c.error != nullptr) {
        ASSERT_FALSE(parsed);
        EXPECT_EQ(error, c.error);
        return;
    }
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(command.verb, c.verb);
    EXPECT_EQ(command.frequencyKHz, c.kHz);
    EXPECT_EQ(command.hasFrequency, c.kHz != 0);
    EXPECT_EQ(command.on, c.on);
    EXPECT_EQ(command.antenna, c.antenna);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CommandTest,
    testing::Values(
        ok("scan", Verb::Scan), ok("play 98.1", Verb::Play, 98100),
        ok("play 98100kHz", Verb::Play, 98100), ok("tune   101.3MHz ", Verb::Tune, 101300),
        ok("seek up", Verb::Seek, 0, true), ok("seek down", Verb::Seek, 0, false),
        ok("mute on", Verb::Mute, 0, true), ok("mute off", Verb::Mute, 0, false),
        ok("mono", Verb::Mono), ok("stereo", Verb::Stereo), ok("antenna 1", Verb::Antenna, 0, false, 1),
        ok("antenna 0", Verb::Antenna), ok("rds on", Verb::Rds, 0, true),
        ok("rds off", Verb::Rds), ok("events", Verb::Events),
        ok("events 88.9", Verb::Events, 88900), ok("status", Verb::Status),
        ok("interactive", Verb::Interactive), ok("help", Verb::Help),
        ok("play", Verb::Play), ok("on", Verb::On), ok("tune KLASSIK", Verb::Tune),
        ok("play 2", Verb::Play), ok("play 88", Verb::Play, 88000), ok("on 88.9", Verb::On, 88900),
        ok("off", Verb::Off),
        bad("on", "unknown command 'on' (type help)", true),
        okInteractive("quit", Verb::Quit), okInteractive("exit", Verb::Quit),
        okInteractive("\tstatus", Verb::Status),
        bad("", "no command given (see fmradio --help)"),
        bad("fly", "unknown command 'fly' (see fmradio --help)"),
        bad("fly", "unknown command 'fly' (type help)", true),
        bad("quit", "unknown command 'quit' (see fmradio --help)"),
        bad("interactive", "unknown command 'interactive' (type help)", true),
        bad("Scan", "unknown command 'Scan' (see fmradio --help)"),
        bad("tune", "tune needs a frequency, for example: tune 98.1"),
        bad("tune 120", "'120' is outside the FM band (87.5 to 108 MHz)"),
        bad("tune 98.1 99.1", "too many arguments for tune (usage: tune FREQ|PRESET)"),
        bad("scan now", "scan takes --quick and --save[=FILE], each once"), ok("scan --quick", Verb::Scan),
        bad("scan --quick --quick", "scan takes --quick and --save[=FILE], each once"),
        bad("scan --quick --save --save", "too many arguments for scan (usage: scan [--quick] [--save[=FILE]])"),
        bad("seek", "seek needs up or down"), bad("seek left", "seek needs up or down"),
        bad("mute", "mute needs on or off"), bad("rds yes", "rds needs on or off"),
        bad("antenna 2", "antenna needs 0 or 1"), bad("antenna -1", "antenna needs 0 or 1"),
        bad("events 200", "'200' is outside the FM band (87.5 to 108 MHz)")));

// What a session holder is sent reads back as the same command.
TEST(CommandWordsTest, ReadBackAsTheSameCommand) {
    for (const char* line : {"scan", "scan --quick", "play", "play 98.15", "tune 101.3MHz", "seek up", "seek down",
                             "mute on", "mute off", "mono", "stereo", "antenna 1", "rds off",
                             "events", "events 88.9", "status", "off",
                             "scan --save", "scan --quick --save=/tmp/x"}) {
        Command command;
        Command back;
        std::string error;
        ASSERT_TRUE(parseCommand(splitWords(line), false, &command, &error)) << line;
        ASSERT_TRUE(parseCommand(commandWords(command), false, &back, &error)) << line << ": " << error;
        EXPECT_EQ(back.verb, command.verb) << line;
        EXPECT_EQ(back.frequencyKHz, command.frequencyKHz) << line;
        EXPECT_EQ(back.hasFrequency, command.hasFrequency) << line;
        EXPECT_EQ(back.on, command.on) << line;
        EXPECT_EQ(back.antenna, command.antenna) << line;
        EXPECT_EQ(back.quick, command.quick) << line;
        EXPECT_EQ(back.save, command.save) << line;
        EXPECT_EQ(back.saveTo, command.saveTo) << line;
    }
}

std::vector<const char*> argv(std::initializer_list<const char*> args) {
    std::vector<const char*> all = {"fmradio"};
    all.insert(all.end(), args);
    return all;
}

TEST(ArgumentsTest, TakesOptionsAnywhere) {
    const auto args = argv({"tune", "--json", "98.1", "--timeout", "3"});
    Options options;
    std::string error;
    ASSERT_TRUE(parseArguments(static_cast<int>(args.size()), args.data(), &options, &error)) << error;
    EXPECT_TRUE(options.json);
    EXPECT_EQ(options.timeout, std::chrono::seconds(3));
    EXPECT_EQ(options.command.verb, Verb::Tune);
    EXPECT_EQ(options.command.frequencyKHz, 98100u);
}

TEST(ArgumentsTest, DefaultsToTextAndTenSeconds) {
    const auto args = argv({"scan"});
    Options options;
    std::string error;
    ASSERT_TRUE(parseArguments(static_cast<int>(args.size()), args.data(), &options, &error));
    EXPECT_FALSE(options.json);
    EXPECT_EQ(options.timeout, std::chrono::seconds(10));
}

TEST(CommandWordsTest, APresetStandsWhereAFrequencyCouldNot) {
    for (const auto& [line, preset] : std::vector<std::pair<const char*, const char*>>{
             {"tune KLASSIK", "KLASSIK"}, {"play 2", "2"}, {"play 86", "86"}, {"on pop", "pop"},
             {"play 88", ""}, {"tune 93.3", ""}}) {
        Command command;
        std::string error;
        ASSERT_TRUE(parseCommand(splitWords(line), false, &command, &error)) << line << ": " << error;
        EXPECT_EQ(command.preset, preset) << line;
        EXPECT_EQ(command.hasFrequency, std::string(preset).empty()) << line;
    }
}

TEST(ArgumentsTest, ForceAndVersion) {
    const auto forced = argv({"--force", "mute", "on"});
    Options options;
    std::string error;
    ASSERT_TRUE(parseArguments(static_cast<int>(forced.size()), forced.data(), &options, &error));
    EXPECT_TRUE(options.force);
    const auto version = argv({"scan", "--version"});
    ASSERT_TRUE(parseArguments(static_cast<int>(version.size()), version.data(), &options, &error));
    EXPECT_EQ(options.command.verb, Verb::Version);
}

TEST(ArgumentsTest, AUsageErrorStillKnowsItWasAskedForJson) {
    const auto args = argv({"--json", "tune", "120"});
    Options options;
    std::string error;
    EXPECT_FALSE(parseArguments(static_cast<int>(args.size()), args.data(), &options, &error));
    EXPECT_TRUE(options.json);
}

TEST(ArgumentsTest, HelpWinsOverTheRest) {
    const auto args = argv({"tune", "--help"});
    Options options;
    std::string error;
    ASSERT_TRUE(parseArguments(static_cast<int>(args.size()), args.data(), &options, &error));
    EXPECT_EQ(options.command.verb, Verb::Help);
}

struct BadArguments {
    std::vector<const char*> args;
    const char* error;
};

// Test names show the case, not its bytes.
void PrintTo(const BadArguments& p, std::ostream* os) { *os << testing::PrintToString(std::vector<std::string>(p.args.begin(), p.args.end())); }

class BadArgumentsTest : public testing::TestWithParam<BadArguments> {};

TEST_P(BadArgumentsTest, SaysWhy) {
    const auto args = GetParam().args;
    Options options;
    std::string error;
    EXPECT_FALSE(parseArguments(static_cast<int>(args.size()), args.data(), &options, &error));
    EXPECT_EQ(error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, BadArgumentsTest,
    testing::Values(
        BadArguments{argv({"--verbose", "scan"}), "unknown option '--verbose' (see fmradio --help)"},
        BadArguments{argv({"scan", "--timeout"}), "--timeout needs a number of seconds"},
        BadArguments{argv({"scan", "--timeout", "0"}),
                     "--timeout needs a number of seconds from 1 to 3600, not '0'"},
        BadArguments{argv({"scan", "--timeout=5s"}),
                     "--timeout needs a number of seconds from 1 to 3600, not '5s'"},
        BadArguments{argv({"scan", "--timeout", "99999"}),
                     "--timeout needs a number of seconds from 1 to 3600, not '99999'"},
        BadArguments{argv({"--json"}), "no command given (see fmradio --help)"},
        BadArguments{argv({"quit"}), "unknown command 'quit' (see fmradio --help)"},
        BadArguments{argv({"--hex", "--json", "events"}), "--hex and --json exclude each other"}));

}  // namespace
}  // namespace fmradio
