// The commands of fmradio, from its command line or from a line of the
// interactive mode, and the options that apply to all of them.
//
//   fmradio [--json] [--timeout SECONDS] COMMAND [ARGUMENTS]
//
// Options may stand anywhere on the command line. Pure functions.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace fmradio {

enum class Verb {
    Scan,
    Play,
    Seek,
    Tune,
    Mute,
    Mono,
    Stereo,
    Antenna,
    Rds,
    Events,
    Status,
    Interactive,  // command line only
    Help,
    Quit,         // interactive mode only
};

struct Command {
    Verb verb = Verb::Help;
    uint32_t frequencyKHz = 0;   // play, tune; events when hasFrequency
    bool hasFrequency = false;
    bool on = false;             // seek: up; mute: mute; rds: on
    unsigned antenna = 0;        // 0 or 1
};

struct Options {
    bool json = false;
    // How long to wait for each event the service owes an operation.
    std::chrono::seconds timeout{10};
    Command command;
};

// Parses one command, for instance {"tune", "98.1"}. `interactive` selects
// the interactive mode's set (with quit, without interactive).
[[nodiscard]] bool parseCommand(const std::vector<std::string>& words, bool interactive,
                                Command* command, std::string* error);

// Parses the whole command line (argv[0] is the program's name).
[[nodiscard]] bool parseArguments(int argc, const char* const* argv, Options* options,
                                  std::string* error);

// Splits a line of the interactive mode into words at blanks.
std::vector<std::string> splitWords(const std::string& line);

std::string usage();
std::string interactiveHelp();

}  // namespace fmradio
