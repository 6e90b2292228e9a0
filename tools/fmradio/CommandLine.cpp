#include "fmradio/CommandLine.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "fmradio/Frequency.h"

namespace fmradio {
namespace {

enum class Argument { None, Frequency, OptionalFrequency, UpDown, OnOff, Antenna, ScanFlags };
enum class Where { Both, CommandLine, Interactive };

struct VerbEntry {
    const char* name;
    Verb verb;
    Argument argument;
    Where where;
    const char* synopsis;
    const char* description;
};

constexpr VerbEntry kVerbs[] = {
    {"scan", Verb::Scan, Argument::ScanFlags, Where::Both, "scan [--quick] [--save[=FILE]]",
     "list the stations of the band and their RDS; save them as presets"},
    {"on", Verb::On, Argument::OptionalFrequency, Where::CommandLine, "on [FREQ]",
     "keep the radio on in the background for the commands that follow"},
    {"off", Verb::Off, Argument::None, Where::CommandLine, "off", "end that session: close the radio"},
    {"play", Verb::Play, Argument::OptionalFrequency, Where::Both, "play [FREQ|PRESET]",
     "tune and show PS, RadioText, PTY and clock time as they change"},
    {"seek", Verb::Seek, Argument::UpDown, Where::Both, "seek up|down",
     "seek to the next station"},
    {"tune", Verb::Tune, Argument::Frequency, Where::Both, "tune FREQ|PRESET", "tune to a frequency"},
    {"mute", Verb::Mute, Argument::OnOff, Where::Both, "mute on|off", "mute or unmute"},
    {"mono", Verb::Mono, Argument::None, Where::Both, "mono", "mono output"},
    {"stereo", Verb::Stereo, Argument::None, Where::Both, "stereo", "stereo output"},
    {"antenna", Verb::Antenna, Argument::Antenna, Where::Both, "antenna 0|1",
     "choose the antenna"},
    {"rds", Verb::Rds, Argument::OnOff, Where::Both, "rds on|off", "switch RDS reception"},
    {"events", Verb::Events, Argument::OptionalFrequency, Where::Both, "events [FREQ]",
     "print every event and raw RDS group as it arrives"},
    {"status", Verb::Status, Argument::None, Where::Both, "status", "show the service's state"},
    {"interactive", Verb::Interactive, Argument::None, Where::CommandLine, "interactive",
     "read commands line by line, keeping the radio open"},
    {"help", Verb::Help, Argument::None, Where::Both, "help", "show this help"},
    {"version", Verb::Version, Argument::None, Where::CommandLine, nullptr, nullptr},
    {"quit", Verb::Quit, Argument::None, Where::Interactive, "quit", "close the radio and leave"},
    {"exit", Verb::Quit, Argument::None, Where::Interactive, nullptr, nullptr},
};

bool available(const VerbEntry& entry, bool interactive) {
    return entry.where == Where::Both ||
           entry.where == (interactive ? Where::Interactive : Where::CommandLine);
}

// A preset's number (below any frequency in MHz or kHz) or its PS: a word
// that does not start as a frequency does.
bool namesPreset(const std::string& word) {
    if (word.empty()) return false;
    if (!std::isdigit(static_cast<unsigned char>(word[0]))) return word[0] != '-' && word[0] != '.';
    return word.size() <= 2 && word.find_first_not_of("0123456789") == std::string::npos &&
           std::stoi(word) < 87;
}

bool parseArgument(const VerbEntry& entry, const std::vector<std::string>& args, Command* command,
                   std::string* error) {
    const std::string name = entry.name;
    const size_t allowed = entry.argument == Argument::None        ? 0
                           : entry.argument == Argument::ScanFlags ? 2
                                                                    : 1;
    if (args.size() > allowed) {
        *error = "too many arguments for " + name + " (usage: " + entry.synopsis + ")";
        return false;
    }
    const std::string arg = args.empty() ? std::string() : args[0];
    switch (entry.argument) {
        case Argument::None:
            return true;
        case Argument::OptionalFrequency:
            if (args.empty()) return true;
            [[fallthrough]];
        case Argument::Frequency:
            if (args.empty()) {
                *error = name + " needs a frequency, for example: " + name + " 98.1";
                return false;
            }
            if (namesPreset(arg)) {
                command->preset = arg;
                return true;
            }
            command->hasFrequency = true;
            return parseFrequency(arg, &command->frequencyKHz, error);
        case Argument::UpDown:
            if (arg == "up" || arg == "down") {
                command->on = arg == "up";
                return true;
            }
            *error = name + " needs up or down";
            return false;
        case Argument::OnOff:
            if (arg == "on" || arg == "off") {
                command->on = arg == "on";
                return true;
            }
            *error = name + " needs on or off";
            return false;
        case Argument::ScanFlags:
            for (const std::string& flag : args) {
                if (flag == "--quick" && !command->quick) {
                    command->quick = true;
                } else if ((flag == "--save" || flag.rfind("--save=", 0) == 0) && !command->save) {
                    command->save = true;
                    command->saveTo = flag == "--save" ? "" : flag.substr(std::strlen("--save="));
                } else {
                    *error = name + " takes --quick and --save[=FILE], each once";
                    return false;
                }
            }
            return true;
        case Argument::Antenna:
            if (arg == "0" || arg == "1") {
                command->antenna = arg == "1" ? 1 : 0;
                return true;
            }
            *error = name + " needs 0 or 1";
            return false;
    }
    return false;
}

bool parseTimeout(const std::string& text, std::chrono::seconds* timeout, std::string* error) {
    constexpr long kMaxSeconds = 3600;
    long seconds = 0;
    bool ok = !text.empty() && text.size() <= 4;
    for (char c : text) {
        ok = ok && std::isdigit(static_cast<unsigned char>(c));
        if (ok) seconds = seconds * 10 + (c - '0');
    }
    if (!ok || seconds < 1 || seconds > kMaxSeconds) {
        *error = "--timeout needs a number of seconds from 1 to 3600, not '" + text + "'";
        return false;
    }
    *timeout = std::chrono::seconds(seconds);
    return true;
}

std::string listVerbs(bool interactive) {
    size_t width = 0;
    for (const VerbEntry& entry : kVerbs) {
        if (entry.synopsis != nullptr && available(entry, interactive))
            width = std::max(width, std::strlen(entry.synopsis));
    }
    std::string out;
    for (const VerbEntry& entry : kVerbs) {
        if (entry.synopsis == nullptr || !available(entry, interactive)) continue;
        std::string line = "  ";
        line += entry.synopsis;
        line.resize(width + 4, ' ');
        out += line + entry.description + "\n";
    }
    return out;
}

}  // namespace

bool parseCommand(const std::vector<std::string>& words, bool interactive, Command* command,
                  std::string* error) {
    if (words.empty()) {
        *error = "no command given (see fmradio --help)";
        return false;
    }
    for (const VerbEntry& entry : kVerbs) {
        if (words[0] != entry.name || !available(entry, interactive)) continue;
        Command parsed;
        parsed.verb = entry.verb;
        if (!parseArgument(entry, {words.begin() + 1, words.end()}, &parsed, error)) return false;
        *command = parsed;
        return true;
    }
    *error = "unknown command '" + words[0] + "' (" +
             (interactive ? "type help" : "see fmradio --help") + ")";
    return false;
}

bool parseArguments(int argc, const char* const* argv, Options* options, std::string* error) {
    Options parsed;
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--json") {
            parsed.json = true;
            options->json = true;
        } else if (arg == "--force") {
            parsed.force = true;
        } else if (arg == "--rbds") {
            parsed.rbds = true;
        } else if (arg == "--hex") {
            parsed.hex = true;
        } else if (arg == "--quick" || arg == "--save" || arg.rfind("--save=", 0) == 0) {
            // scan's own options, which may stand anywhere too.
            words.push_back(arg);
        } else if (arg == "--version") {
            words = {"version"};
            break;
        } else if (arg == "--help" || arg == "-h") {
            words = {"help"};
            break;
        } else if (arg == "--timeout" || arg.rfind("--timeout=", 0) == 0) {
            std::string value;
            if (arg == "--timeout") {
                if (i + 1 == argc) {
                    *error = "--timeout needs a number of seconds";
                    return false;
                }
                value = argv[++i];
            } else {
                value = arg.substr(std::strlen("--timeout="));
            }
            if (!parseTimeout(value, &parsed.timeout, error)) return false;
        } else if (arg.size() > 1 && arg[0] == '-' && !std::isdigit(static_cast<unsigned char>(arg[1]))) {
            *error = "unknown option '" + arg + "' (see fmradio --help)";
            return false;
        } else {
            words.push_back(arg);
        }
    }
    if (!parseCommand(words, false, &parsed.command, error)) return false;
    if (parsed.hex && parsed.json) {
        *error = "--hex and --json exclude each other";
        return false;
    }
    *options = parsed;
    return true;
}

std::vector<std::string> commandWords(const Command& command) {
    for (const VerbEntry& entry : kVerbs) {
        if (entry.verb != command.verb) continue;
        std::vector<std::string> words = {entry.name};
        switch (entry.argument) {
            case Argument::None:
                break;
            case Argument::OptionalFrequency:
            case Argument::Frequency:
                if (command.hasFrequency) words.push_back(std::to_string(command.frequencyKHz) + "kHz");
                break;
            case Argument::UpDown:
                words.push_back(command.on ? "up" : "down");
                break;
            case Argument::OnOff:
                words.push_back(command.on ? "on" : "off");
                break;
            case Argument::Antenna:
                words.push_back(std::to_string(command.antenna));
                break;
            case Argument::ScanFlags:
                if (command.quick) words.push_back("--quick");
                if (command.save) words.push_back("--save=" + command.saveTo);
                break;
        }
        return words;
    }
    return {};
}

std::vector<std::string> commandNames(bool interactive) {
    std::vector<std::string> names;
    for (const VerbEntry& entry : kVerbs) {
        if (entry.synopsis != nullptr && available(entry, interactive)) names.push_back(entry.name);
    }
    return names;
}

std::vector<std::string> splitWords(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    for (char c : line) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

std::string usage() {
    return "Usage: fmradio [--json] [--timeout SECONDS] [--force] COMMAND [ARGUMENTS]\n"
           "\n"
           "The command-line FM radio: drives the FM radio service (fmradiod). While a\n"
           "session started with on runs, commands act on its radio, and play and events\n"
           "attach to it; without one, each command powers the tuner on, opens the\n"
           "radio, does its work and closes it.\n"
           "\n"
           "Commands:\n" +
           listVerbs(false) +
           "\n"
           "FREQ is 98.1, 98,1, 98.1M, 98.1MHz, 98100k or 98100kHz, within 87.5 to\n"
           "108 MHz; play without FREQ plays what the session is tuned to. PRESET is\n"
           "the number or the PS of a station saved with scan --save, in\n"
           "$XDG_CONFIG_HOME/fmradio/presets (~/.config/fmradio/presets).\n"
           "\n"
           "Options:\n"
           "  --json             one JSON object per line for each result and event\n"
           "  --timeout SECONDS  how long to wait for each answer of the service (10)\n"
           "  --force            take the radio even from another fmradio using it\n"
           "  --rbds             the North American (RBDS) names of programme types\n"
           "  --hex              events prints each RDS group as four hex blocks\n"
           "  --version          show the version\n"
           "\n"
           "play and events run until Ctrl-C. A scan shows its progress on standard\n"
           "error when that is a terminal.\n"
           "\n"
           "Exit status: 0 on success (play and events also when stopped with Ctrl-C),\n"
           "1 when the service or the tuner failed, 2 for a bad command line, 130 when\n"
           "another command was interrupted.\n";
}

std::string version() { return "fmradio " FMRADIO_VERSION "\n"; }

std::string interactiveHelp() {
    return "Commands:\n" + listVerbs(true) +
           "FREQ is 98.1, 98.1MHz or 98100kHz. Ctrl-C stops play and events;\n"
           "at the prompt it leaves, as quit and end of input do.\n";
}

}  // namespace fmradio
