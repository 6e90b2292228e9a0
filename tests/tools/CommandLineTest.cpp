// The commands of fmradio as typed on its command line and in the
// interactive mode.
#include "fmradio/CommandLine.h"

#include <gtest/gtest.h>

namespace fmradio {
namespace {

// One case for parseCommand: the words typed, the mode they are typed in, and either the command
// expected or the error text. A null error means that the line must parse.
struct Line {
    const char* line;
    bool interactive;
    // The command parsed, or the error.
    Verb verb;
    // 0 means that no frequency is expected, and the test derives hasFrequency from it.
    uint32_t kHz;
    // Also the direction of a seek: "seek up" expects true, "seek down" false.
    bool on;
    unsigned antenna;
    const char* error;
};

// Test names show the case, not its bytes.
void PrintTo(const Line& p, std::ostream* os) {
    *os << "'" << p.line << "'";
}

// A line of the command line that must parse. The defaults are what a command leaves untouched, so
// a case names only the fields its words set.
Line ok(const char* line, Verb verb, uint32_t kHz = 0, bool on = false, unsigned antenna = 0) {
    return {line, false, verb, kHz, on, antenna, nullptr};
}
Line okInteractive(const char* line, Verb verb) {
    return {line, true, verb, 0, false, 0, nullptr};
}
// Verb::Help and the zeros only fill the struct: the test returns after comparing the error and
// reads none of them.
Line bad(const char* line, const char* error, bool interactive = false) {
    return {line, interactive, Verb::Help, 0, false, 0, error};
}

class CommandTest : public testing::TestWithParam<Line> {};

// Runs the line through splitWords and parseCommand, the two steps between typed text and a
// Command. All fields are compared, also those the command does not use, so a value set by mistake
// shows up too.
TEST_P(CommandTest, Parses) {
    const Line& c = GetParam();
    Command command;
    std::string error;
    const bool parsed = parseCommand(splitWords(c.line), c.interactive, &command, &error);
    // An expected error ends the case here, as the command's fields mean nothing after a failed
    // parse.
    if (c.error != nullptr) {
        ASSERT_FALSE(parsed);
        EXPECT_EQ(error, c.error);
        return;
    }
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(command.verb, c.verb);
    EXPECT_EQ(command.frequencyKHz, c.kHz);
    // "play 88" expects 88000 kHz and so hasFrequency; "play 2" parses as well, but its 2 is no
    // frequency, so both the number and the flag stay unset.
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
        ok("antenna 0", Verb::Antenna), ok("rds on", Verb::Rds, 0, true), ok("rds off", Verb::Rds),
        ok("events", Verb::Events), ok("events 88.9", Verb::Events, 88900), ok("status", Verb::Status),
        ok("interactive", Verb::Interactive), ok("help", Verb::Help), ok("play", Verb::Play),
        ok("on", Verb::On), ok("tune KLASSIK", Verb::Tune), ok("play 2", Verb::Play),
        ok("play 88", Verb::Play, 88000), ok("on 88.9", Verb::On, 88900), ok("off", Verb::Off),
        bad("on", "unknown command 'on' (type help)", true), okInteractive("quit", Verb::Quit),
        okInteractive("exit", Verb::Quit), okInteractive("\tstatus", Verb::Status),
        bad("", "no command given (see fmradio --help)"),
        bad("fly", "unknown command 'fly' (see fmradio --help)"),
        bad("fly", "unknown command 'fly' (type help)", true),
        bad("quit", "unknown command 'quit' (see fmradio --help)"),
        bad("interactive", "unknown command 'interactive' (type help)", true),
        bad("Scan", "unknown command 'Scan' (see fmradio --help)"),
        bad("tune", "tune needs a frequency, for example: tune 98.1"),
        bad("tune 120", "'120' is outside the FM band (87.5 to 108 MHz)"),
        bad("tune 98.1 99.1", "too many arguments for tune (usage: tune FREQ|PRESET)"),
        bad("scan now", "scan takes --quick and --save[=FILE], each once"),
        ok("scan --quick", Verb::Scan),
        bad("scan --quick --quick", "scan takes --quick and --save[=FILE], each once"),
        bad("scan --quick --save --save",
            "too many arguments for scan (usage: scan [--quick] [--save[=FILE]])"),
        bad("seek", "seek needs up or down"), bad("seek left", "seek needs up or down"),
        bad("mute", "mute needs on or off"), bad("rds yes", "rds needs on or off"),
        bad("antenna 2", "antenna needs 0 or 1"), bad("antenna -1", "antenna needs 0 or 1"),
        bad("events 200", "'200' is outside the FM band (87.5 to 108 MHz)")));

// What a session holder is sent reads back as the same command.
TEST(CommandWordsTest, ReadBackAsTheSameCommand) {
    // Covers words with and without arguments, and both forms of --save. 98.15 is there because it
    // needs 10 kHz digits: written back with one decimal it would come out as another frequency.
    for (const char* line :
         {"scan", "scan --quick", "play", "play 98.15", "tune 101.3MHz", "seek up", "seek down",
          "mute on", "mute off", "mono", "stereo", "antenna 1", "rds off", "events", "events 88.9",
          "status", "off", "scan --save", "scan --quick --save=/tmp/x"}) {
        Command command;
        Command back;
        std::string error;
        ASSERT_TRUE(parseCommand(splitWords(line), false, &command, &error)) << line;
        // The words go straight to parseCommand, without splitWords, and in command-line mode, so
        // commandWords must give each argument as one finished word.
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

// Builds an argument vector as main() gets it, with the program's name first, so that the parser's
// skipping of argv[0] is tested too. It holds pointers only: the strings must outlive it, as
// literals do.
std::vector<const char*> argv(std::initializer_list<const char*> args) {
    std::vector<const char*> all = {"fmradio"};
    all.insert(all.end(), args);
    return all;
}

// --json stands between the command and its argument, and --timeout with its value after both. If
// either were taken for a word of the command, "tune" would get too many arguments or the wrong
// one.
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

// A word after play, tune or on is a frequency where it can be one in the band, and a preset
// otherwise. So "play 88" is 88 MHz with an empty preset, while "play 86", below 87.5, is kept as
// the preset "86". Whether such a preset exists is not asked here.
TEST(CommandWordsTest, APresetStandsWhereAFrequencyCouldNot) {
    for (const auto& [line, preset] :
         std::vector<std::pair<const char*, const char*>>{{"tune KLASSIK", "KLASSIK"},
                                                          {"play 2", "2"},
                                                          {"play 86", "86"},
                                                          {"on pop", "pop"},
                                                          {"play 88", ""},
                                                          {"tune 93.3", ""}}) {
        Command command;
        std::string error;
        ASSERT_TRUE(parseCommand(splitWords(line), false, &command, &error)) << line << ": " << error;
        EXPECT_EQ(command.preset, preset) << line;
        // Exactly one of the two is set: an empty preset goes with a frequency, a filled one
        // without.
        EXPECT_EQ(command.hasFrequency, std::string(preset).empty()) << line;
    }
}

// The second parse reuses the Options of the first. What it checks, the verb, is set anew:
// --version replaces the scan given before it.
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

// The caller needs the json flag to choose the form of the error message, so it must be set even
// when the parse returns false.
TEST(ArgumentsTest, AUsageErrorStillKnowsItWasAskedForJson) {
    const auto args = argv({"--json", "tune", "120"});
    Options options;
    std::string error;
    EXPECT_FALSE(parseArguments(static_cast<int>(args.size()), args.data(), &options, &error));
    EXPECT_TRUE(options.json);
}

// "tune 120 --help" must succeed although 120 alone is an error: help is found before the
// arguments are judged. The topic is the command's name, wherever --help stands, and is empty for
// an unknown command such as "fly", which then gets the general help.
TEST(ArgumentsTest, HelpWinsOverTheRestAndAfterACommandIsThatCommandsOwn) {
    for (const auto& [args, topic] : std::vector<std::pair<std::vector<const char*>, const char*>>{
             {argv({"tune", "--help"}), "tune"},
             {argv({"--help", "scan", "--quick"}), "scan"},
             {argv({"tune", "120", "--help"}), "tune"},
             {argv({"--help"}), ""},
             {argv({"help"}), ""},
             {argv({"help", "presets"}), "presets"},
             {argv({"fly", "--help"}), ""}}) {
        Options options;
        std::string error;
        ASSERT_TRUE(parseArguments(static_cast<int>(args.size()), args.data(), &options, &error))
            << error;
        EXPECT_EQ(options.command.verb, Verb::Help);
        EXPECT_EQ(options.command.topic, topic);
    }
}

// Each command's help is its own: its usage line, then what it does.
TEST(HelpTest, EachCommandHasItsOwnHelp) {
    // Goes through the parser's own list of names, so a command added there without a help text of
    // its own fails here. rfind with position 0 looks only at the start, which makes it a prefix
    // test.
    for (const std::string& name : commandNames(false)) {
        const std::string help = commandHelp(name, false);
        EXPECT_EQ(help.rfind("Usage: fmradio " + name, 0), 0u) << help;
        EXPECT_NE(help, usage()) << name;
    }
    // At the prompt a command is typed without the program's name, so its usage line has none
    // either.
    EXPECT_EQ(commandHelp("quit", true).rfind("Usage: quit", 0), 0u);
    // The frequency forms and the band, said once for both helps.
    for (const std::string& help : {usage(), interactiveHelp(), commandHelp("tune", false)}) {
        // The line break between "FM" and "band" is part of the expected text: rewording the help
        // so that it wraps elsewhere breaks this match.
        EXPECT_NE(help.find("FREQ is 98.1, 98,1, 98.1M, 98.1MHz, 98100k or 98100kHz, within the "
                            "FM\nband, 87.5 to 108 MHz"),
                  std::string::npos)
            << help;
    }
    EXPECT_NE(usage().find("130 and\n143"), std::string::npos) << usage();
    EXPECT_EQ(usage().rfind(synopsis(), 0), 0u);
    for (const std::string& option : optionNames())
        EXPECT_NE(usage().find(option), std::string::npos) << option;
}

// Parses each line, compares either the error or the action with its numbers, and sends the parsed
// ones through commandWords and back.
TEST(PresetsCommandTest, ParsesItsEdits) {
    struct Case {
        const char* line;
        Command::PresetAction action;
        size_t number;
        size_t to;
        const char* error;  // null: parsed
    };
    // Hides the function usage() inside this test. One text serves the wrong, missing and
    // non-numeric arguments alike; only surplus ones get another.
    const char* usage = "presets takes nothing, rm N or mv N M (usage: presets [rm N | mv N M])";
    // Presets are counted from 1, so "rm 0" is refused like "rm x". An unused number is expected
    // as 0: "rm 2" sets presetNumber to 2 and leaves presetTo at 0.
    for (const Case& c : {Case{"presets", Command::PresetAction::List, 0, 0, nullptr},
                          Case{"presets rm 2", Command::PresetAction::Remove, 2, 0, nullptr},
                          Case{"presets mv 3 1", Command::PresetAction::Move, 3, 1, nullptr},
                          Case{"presets rm", {}, 0, 0, usage}, Case{"presets rm 0", {}, 0, 0, usage},
                          Case{"presets rm x", {}, 0, 0, usage}, Case{"presets mv 1", {}, 0, 0, usage},
                          Case{"presets cp 1 2", {}, 0, 0, usage},
                          Case{"presets mv 1 2 3",
                               {},
                               0,
                               0,
                               "too many arguments for presets (usage: presets [rm N | mv N M])"}}) {
        Command command;
        std::string error;
        const bool parsed = parseCommand(splitWords(c.line), false, &command, &error);
        EXPECT_EQ(parsed, c.error == nullptr) << c.line;
        if (!parsed) {
            EXPECT_EQ(error, c.error) << c.line;
            continue;
        }
        EXPECT_EQ(command.verb, Verb::Presets);
        EXPECT_EQ(command.presetAction, c.action) << c.line;
        EXPECT_EQ(command.presetNumber, c.number) << c.line;
        EXPECT_EQ(command.presetTo, c.to) << c.line;
        // ... and reach a session as the same words.
        Command back;
        ASSERT_TRUE(parseCommand(commandWords(command), false, &back, &error)) << c.line;
        EXPECT_EQ(back.presetAction, c.action) << c.line;
    }
}

// A PS with a blank is one word when quoted, at the prompt as in a shell.
TEST(SplitWordsTest, QuotesAndBackslashesKeepBlanksInAWord) {
    // A blank inside quotes is kept as it is, so 'ROCK  ON' keeps both of its blanks, while blanks
    // and tabs outside only separate words. Empty quotes still make a word, the empty one, and a
    // quote left open runs to the end of the line.
    for (const auto& [line, words] : std::vector<std::pair<const char*, std::vector<std::string>>>{
             {"tune ROCK\\ ON", {"tune", "ROCK ON"}},
             {"tune \"ROCK ON\"", {"tune", "ROCK ON"}},
             {"tune 'ROCK  ON'  ", {"tune", "ROCK  ON"}},
             {"  seek\tup ", {"seek", "up"}},
             {"tune \"\"", {"tune", ""}},
             {"tune \"open", {"tune", "open"}}}) {
        EXPECT_EQ(splitWords(line), words) << line;
    }
}

// A whole command line that must fail, with the exact error text expected for it.
struct BadArguments {
    std::vector<const char*> args;
    const char* error;
};

// Test names show the case, not its bytes.
void PrintTo(const BadArguments& p, std::ostream* os) {
    *os << testing::PrintToString(std::vector<std::string>(p.args.begin(), p.args.end()));
}

class BadArgumentsTest : public testing::TestWithParam<BadArguments> {};

// Tests parseArguments rather than parseCommand, so it covers the errors in options and the way a
// command's own error comes through unchanged.
TEST_P(BadArgumentsTest, SaysWhy) {
    const auto args = GetParam().args;
    Options options;
    std::string error;
    EXPECT_FALSE(parseArguments(static_cast<int>(args.size()), args.data(), &options, &error));
    EXPECT_EQ(error, GetParam().error);
}

// The timeout takes whole seconds from 1 to 3600: 0 and 99999 fall outside, "5s" has a trailing
// letter, and both spellings, with a blank and with "=", are tried. "--json" alone shows that
// options do not make a command.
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
