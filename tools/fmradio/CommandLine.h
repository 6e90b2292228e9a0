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
    On,           // command line only: starts a session holder
    Off,          // ends the session holder
    Version,
    Interactive,  // command line only
    Help,
    Quit,         // interactive mode only
};

struct Command {
    Verb verb = Verb::Help;
    uint32_t frequencyKHz = 0;   // tune; play, events and on when hasFrequency
    bool hasFrequency = false;
    bool on = false;             // seek: up; mute: mute; rds: on
    unsigned antenna = 0;        // 0 or 1
    bool quick = false;          // scan: without RDS
    bool save = false;           // scan: save the stations as presets ...
    std::string saveTo;          // ... to this file, or else to the default one
    // A preset named where a frequency could stand: its number or its PS.
    std::string preset;
};

struct Options {
    bool json = false;
    // Take the service's client slot even from another live client.
    bool force = false;
    bool rbds = false;  // the North American PTY names
    bool hex = false;   // events as RDS Spy's hex lines

    // How long to wait for each event the service owes an operation.
    std::chrono::seconds timeout{10};
    Command command;
};

// Parses one command, for instance {"tune", "98.1"}. `interactive` selects
// the interactive mode's set (with quit, without interactive).
[[nodiscard]] bool parseCommand(const std::vector<std::string>& words, bool interactive,
                                Command* command, std::string* error);

// Parses the whole command line (argv[0] is the program's name). A usage
// error with --json among the arguments sets options->json too.
[[nodiscard]] bool parseArguments(int argc, const char* const* argv, Options* options,
                                  std::string* error);

// The words a session holder is sent for `command`, which parseCommand()
// reads back.
std::vector<std::string> commandWords(const Command& command);

// Splits a line of the interactive mode into words at blanks.
std::vector<std::string> splitWords(const std::string& line);

// The names of the commands, for completion.
std::vector<std::string> commandNames(bool interactive);

std::string usage();
std::string version();
std::string interactiveHelp();

}  // namespace fmradio
