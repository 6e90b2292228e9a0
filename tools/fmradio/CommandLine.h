// The commands of fmradio, from its command line or from a line of the
// interactive mode, and the options that apply to all of them.
//
//   fmradio [--json | --hex] [--rbds] [--partial] [--timeout SECONDS] [--force] COMMAND [ARGUMENTS]
//
// Options may stand anywhere on the command line. One table of commands
// and one of options are the source of the parser, of every help text and
// of completion. Pure functions.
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
    Presets,  // lists, removes and moves presets; needs no radio
    Survey,   // the signal across the band
    On,       // command line only: starts a session holder
    Off,      // ends the session holder
    Version,
    Interactive,  // command line only
    Help,
    Quit,  // interactive mode only
};

struct Command {
    Verb verb = Verb::Help;
    uint32_t frequencyKHz = 0;  // tune; play, events and on when hasFrequency
    bool hasFrequency = false;
    bool on = false;       // seek: up; mute: mute; rds: on
    unsigned antenna = 0;  // 0 or 1
    bool quick = false;    // scan: without RDS
    bool save = false;     // scan: save the stations as presets ...
    std::string saveTo;    // ... to this file, or else to the default one
    // A preset named where a frequency could stand: its number or its PS.
    std::string preset;
    std::string topic;  // help: the command asked about, or none
    enum class PresetAction { List, Remove, Move } presetAction = PresetAction::List;
    size_t presetNumber = 0;  // presets rm N, presets mv N M: N ...
    size_t presetTo = 0;      // ... and M
};

struct Options {
    bool json = false;
    // Take the service's client slot even from another live client.
    bool force = false;
    bool rbds = false;     // the North American PTY names
    bool hex = false;      // events as RDS Spy's hex lines
    bool partial = false;  // also the PS and RadioText as they fill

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

// Splits a line of the interactive mode into words at blanks, as a shell
// does: a blank within quotes ("ROCK ON", 'ROCK ON') or after a backslash
// (ROCK\ ON) belongs to the word.
std::vector<std::string> splitWords(const std::string& line);

// The names of the commands, and of the options of the command line.
std::vector<std::string> commandNames(bool interactive);
std::vector<std::string> optionNames();

// What may stand as the next word after `before` (the command and the
// words after it; empty for the command itself): these words, and a
// station (a frequency or a preset) where `station` says so.
struct WordChoices {
    std::vector<std::string> words;
    bool station = false;
};
WordChoices wordChoices(const std::vector<std::string>& before, bool interactive);

// "Usage: fmradio [--json | --hex] ...": the line the help, the man page and
// the README show.
std::string synopsis();
// The global help, and the help of one command (`fmradio tune --help`,
// `help tune` at the prompt); the interactive mode's own.
std::string usage();
std::string commandHelp(const std::string& name, bool interactive);
std::string version();
std::string interactiveHelp();

}  // namespace fmradio
