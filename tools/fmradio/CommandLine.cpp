/*
 * Turns a command line, or a line typed in interactive mode, into a Command, and writes the help
 * texts and completion choices for the same commands. One table, kVerbs, drives it all: findVerb
 * looks a word up there, and the entry's Argument kind decides how parseArgument reads what
 * follows, how commandWords writes it back and what wordChoices offers. parseArguments takes the
 * global options out first and passes the remaining words to parseCommand; interactive callers can
 * go from splitWords to parseCommand directly. Results are built in a local copy and handed over
 * on success, with --json as the one exception.
 */
#include "fmradio/CommandLine.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "fmradio/Frequency.h"

namespace fmradio {
namespace {

// What may follow a verb. allowedArguments, parseArgument, commandWords and wordChoices each
// switch on it, so a new kind needs a look at all four; allowedArguments silently grants one
// argument to a kind it does not list.
enum class Argument {
    None,
    Frequency,
    OptionalFrequency,
    UpDown,
    OnOff,
    Antenna,
    ScanFlags,
    Topic,       // help [COMMAND]
    PresetEdit,  // presets [rm N | mv N M]
};
// Where a verb is known: on the command line, at the interactive prompt, or in both. Elsewhere
// findVerb treats it as unknown, so quit fails as a shell argument and on fails at the prompt.
enum class Where { Both, CommandLine, Interactive };

// An entry with a synopsis must also have a description and details, because listVerbs and
// commandHelp append them without a null check.
struct VerbEntry {
    const char* name;
    Verb verb;
    Argument argument;
    Where where;
    const char* synopsis;     // null: left out of the helps
    const char* description;  // a line of the command list
    const char* details;      // the rest of the command's own help
};

// The helps and the completion follow the order of the rows. commandWords takes the first row with
// a given verb, so quit must stand before its alias exit for Verb::Quit to be written as quit.
// Rows without a synopsis can still be run but are offered nowhere.
constexpr VerbEntry kVerbs[] = {
    {"scan", Verb::Scan, Argument::ScanFlags, Where::Both, "scan [--quick] [--save[=FILE]]",
     "list the stations of the band and their RDS; save them as presets",
     "Seeks through the band and prints a row per station: the signal and stereo\n"
     "the tuner reports there, PI, PS, PTY and RadioText. The seek passes stations\n"
     "weaker than the service's threshold (fm.rx.seek.rssi) without a trace.\n"
     "--quick skips RDS; --save writes the stations to the presets file (or FILE),\n"
     "replacing it once the scan has run to its end.\n"},
    {"survey", Verb::Survey, Argument::None, Where::Both, "survey",
     "chart the signal across the band, 100 kHz a step",
     "Steps the band's 100 kHz channels as the search by signal does and reads\n"
     "the signal the tuner reports on each: a chart of signal against frequency\n"
     "with the seek threshold and the stations found marked, or with --json an\n"
     "object a channel (frequency_khz, signal, signal_percent, stereo). It shows\n"
     "the stations a seek passes.\n"},
    {"on", Verb::On, Argument::OptionalFrequency, Where::CommandLine, "on [FREQ|PRESET]",
     "keep the radio on in the background for the commands that follow",
     "Starts a session holder that keeps the radio open, with every setting and\n"
     "the latest RDS; the commands that follow act on it and return at once.\n"
     "Without FREQ it stays where the tuner is. off ends it.\n"},
    {"off", Verb::Off, Argument::None, Where::CommandLine, "off", "end that session: close the radio",
     "Ends the session that on started; the service then closes the radio.\n"},
    {"play", Verb::Play, Argument::OptionalFrequency, Where::Both, "play [FREQ|PRESET]",
     "tune and show PS, RadioText, PTY and clock time as they change",
     "Tunes, shows the signal and stereo the tuner reports, then the station's\n"
     "RDS as it changes, until Ctrl-C; says when no RDS came in 3 s. Without\n"
     "FREQ it plays what the session is tuned to.\n"},
    {"seek", Verb::Seek, Argument::UpDown, Where::Both, "seek up|down", "seek to the next station",
     "Seeks up or down to the next station at or above the seek threshold.\n"},
    {"tune", Verb::Tune, Argument::Frequency, Where::Both, "tune FREQ|PRESET", "tune to a frequency",
     "Tunes to FREQ, or to the station of a preset.\n"},
    {"mute", Verb::Mute, Argument::OnOff, Where::Both, "mute on|off", "mute or unmute",
     "Mutes or unmutes the tuner. The tuner stays so after fmradio ends; on and\n"
     "play say when it is muted.\n"},
    {"mono", Verb::Mono, Argument::None, Where::Both, "mono", "mono output",
     "Mono output. The service keeps it after fmradio ends; on and play say so.\n"},
    {"stereo", Verb::Stereo, Argument::None, Where::Both, "stereo", "stereo output",
     "Stereo output, the usual.\n"},
    {"antenna", Verb::Antenna, Argument::Antenna, Where::Both, "antenna 0|1", "choose the antenna",
     "Chooses the tuner's antenna.\n"},
    {"rds", Verb::Rds, Argument::OnOff, Where::Both, "rds on|off", "switch RDS reception",
     "Switches RDS reception on or off.\n"},
    {"events", Verb::Events, Argument::OptionalFrequency, Where::Both, "events [FREQ|PRESET]",
     "print every event and raw RDS group as it arrives",
     "Prints every event of the service and every RDS group, until Ctrl-C; with\n"
     "--hex only the groups, four hex blocks a line (RDS Spy's and redsea's\n"
     "format).\n"},
    {"status", Verb::Status, Argument::None, Where::Both, "status", "show the service's state",
     "Shows the service's state, what the tuner reports while the radio is open,\n"
     "and, with a session, what only the session knows.\n"},
    {"presets", Verb::Presets, Argument::PresetEdit, Where::Both, "presets [rm N | mv N M]",
     "list the presets; remove one, or move it to another number",
     "Lists the presets a scan saved: number, frequency, PI and PS. rm N removes\n"
     "preset N; mv N M moves preset N to number M, the others closing up.\n"},
    {"interactive", Verb::Interactive, Argument::None, Where::CommandLine, "interactive",
     "read commands line by line, keeping the radio open",
     "Reads commands line by line and runs them on one open radio; quit, the end\n"
     "of input or Ctrl-C at the prompt leave. On a terminal: line editing,\n"
     "history and Tab completion.\n"},
    {"help", Verb::Help, Argument::Topic, Where::Both, "help [COMMAND]",
     "show this help, or a command's", "Shows the help, or the help of COMMAND.\n"},
    {"version", Verb::Version, Argument::None, Where::CommandLine, nullptr, nullptr, nullptr},
    {"quit", Verb::Quit, Argument::None, Where::Interactive, "quit", "close the radio and leave",
     "Leaves the interactive mode; the service closes the radio.\n"},
    {"exit", Verb::Quit, Argument::None, Where::Interactive, nullptr, nullptr, nullptr},
};

// Feeds the option list of the help and optionNames only. parseArguments compares the spellings
// itself, so a new option has to be added in both places.
struct OptionEntry {
    const char* name;
    const char* value;  // the value it takes, or null
    const char* description;
};

constexpr OptionEntry kOptions[] = {
    {"--json", nullptr, "one JSON object per line for each result and event"},
    {"--hex", nullptr, "events prints each RDS group as four hex blocks"},
    {"--rbds", nullptr, "the North American (RBDS) names of programme types"},
    {"--partial", nullptr, "show PS and RadioText as they fill too, marked as partial"},
    {"--timeout", "SECONDS", "how long to wait for each answer of the service (10)"},
    {"--force", nullptr, "take the radio even from another client using it"},
    {"--version", nullptr, "show the version"},
    {"--help", nullptr, "show this help; after a command, that command's"},
};

const char kFrequencyForms[] =
    "FREQ is 98.1, 98,1, 98.1M, 98.1MHz, 98100k or 98100kHz, within the FM\n"
    "band, 87.5 to 108 MHz. PRESET is the number or the PS (case aside) of a\n"
    "station saved with scan --save, in $XDG_CONFIG_HOME/fmradio/presets\n"
    "(~/.config/fmradio/presets); presets lists them.\n";

const VerbEntry* findVerb(const std::string& name, bool interactive);

// The mode picks the one restricted value that also passes: at the prompt Interactive entries join
// those marked Both, on the command line the CommandLine ones do.
bool available(const VerbEntry& entry, bool interactive) {
    return entry.where == Where::Both ||
           entry.where == (interactive ? Where::Interactive : Where::CommandLine);
}

// Matches the whole name, with case; a verb of the other mode gives null just as an unknown word
// does.
const VerbEntry* findVerb(const std::string& name, bool interactive) {
    for (const VerbEntry& entry : kVerbs) {
        if (name == entry.name && available(entry, interactive)) return &entry;
    }
    return nullptr;
}

// A preset's number (below any frequency in MHz or kHz) or its PS: a word
// that does not start as a frequency does.
bool namesPreset(const std::string& word) {
    if (word.empty()) return false;
    // Any first character but a digit, a minus or a point makes a PS. Those two are left to
    // parseFrequency, so a word like -5 is judged as a frequency and not looked up as a station.
    if (!std::isdigit(static_cast<unsigned char>(word[0]))) return word[0] != '-' && word[0] != '.';
    // 86 names a preset, while 87 and 98 are frequencies and 100 is one by its length alone. The
    // length and digit tests must come before stoi, which throws on text that is no number or too
    // large.
    return word.size() <= 2 && word.find_first_not_of("0123456789") == std::string::npos &&
           std::stoi(word) < 87;
}

// A preset's number, 1 to 999.
bool parseNumber(const std::string& word, size_t* number) {
    // The limit of three digits and the digit test keep stoul from throwing; leading zeros are
    // accepted, so 007 is 7.
    if (word.empty() || word.size() > 3 || word.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *number = std::stoul(word);
    // 0 and 000 are refused, though *number has been set to 0 by then.
    return *number != 0;
}

// Upper limits only; whether too few arguments were given is for parseArgument to decide. Three
// covers the longest preset edit, mv N M.
size_t allowedArguments(Argument argument) {
    switch (argument) {
        case Argument::None: return 0;
        case Argument::ScanFlags: return 2;
        case Argument::PresetEdit: return 3;
        default: return 1;
    }
}

// No arguments leaves presetAction at its default, the plain listing. A failed edit may already
// have stored a number, as mv 3 x stores 3, which does no harm because parseCommand throws the
// half-filled command away.
bool parsePresetEdit(const std::vector<std::string>& args, Command* command, std::string* error) {
    const char* usage = "presets takes nothing, rm N or mv N M (usage: presets [rm N | mv N M])";
    if (args.empty()) return true;
    if (args[0] == "rm" && args.size() == 2 && parseNumber(args[1], &command->presetNumber)) {
        command->presetAction = Command::PresetAction::Remove;
        return true;
    }
    if (args[0] == "mv" && args.size() == 3 && parseNumber(args[1], &command->presetNumber) &&
        parseNumber(args[2], &command->presetTo)) {
        command->presetAction = Command::PresetAction::Move;
        return true;
    }
    *error = usage;
    return false;
}

// Checks the arguments after the verb by the entry's kind and sets only the fields of Command
// which that kind uses, leaving the others at their defaults. On failure *error holds a message
// for the user and *command may be partly filled.
bool parseArgument(const VerbEntry& entry, const std::vector<std::string>& args, bool interactive,
                   Command* command, std::string* error) {
    const std::string name = entry.name;
    if (args.size() > allowedArguments(entry.argument)) {
        *error = "too many arguments for " + name + " (usage: " + entry.synopsis + ")";
        return false;
    }
    // A missing argument reads as an empty string, which matches none of the accepted words below;
    // seek alone thus ends in the message that it needs up or down.
    const std::string arg = args.empty() ? std::string() : args[0];
    switch (entry.argument) {
        case Argument::None: return true;
        case Argument::OptionalFrequency:
            // Without an argument both preset and hasFrequency stay unset, which tells play or on
            // to keep the present station. With one, the rules of a required frequency apply.
            if (args.empty()) return true;
            [[fallthrough]];
        case Argument::Frequency:
            if (args.empty()) {
                *error = name + " needs a frequency, for example: " + name + " 98.1";
                return false;
            }
            // The preset is kept as typed and not looked up here, so a number or PS that no preset
            // has still parses. This test must come before parseFrequency, which would otherwise
            // be given 7 or a station's name.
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
                // A flag already seen fails its own condition and drops through to the error, so
                // --quick --quick is refused although two arguments are allowed. --save and
                // --save=FILE count as the same flag.
                if (flag == "--quick" && !command->quick) {
                    command->quick = true;
                } else if ((flag == "--save" || flag.rfind("--save=", 0) == 0) && !command->save) {
                    command->save = true;
                    // --save and --save= both leave saveTo empty, which stands for the usual
                    // presets file; save itself tells whether to write at all.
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
        case Argument::Topic: {
            if (args.empty()) return true;
            // Topics are looked up in the current mode, so help quit works at the prompt but not
            // from the shell. Entries without a synopsis have no help to show and are reported as
            // missing.
            const VerbEntry* topic = findVerb(arg, interactive);
            if (topic == nullptr || topic->synopsis == nullptr) {
                *error = "there is no command '" + arg + "' (" +
                         (interactive ? "type help" : "see fmradio --help") + ")";
                return false;
            }
            command->topic = arg;
            return true;
        }
        case Argument::PresetEdit: return parsePresetEdit(args, command, error);
    }
    return false;
}

bool parseTimeout(const std::string& text, std::chrono::seconds* timeout, std::string* error) {
    constexpr long kMaxSeconds = 3600;
    long seconds = 0;
    // Four digits make at most 9999, so the sum below cannot overflow.
    bool ok = !text.empty() && text.size() <= 4;
    for (char c : text) {
        // Once ok is false it stays false: 12x adds up to 12 and is still refused for its last
        // character.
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

std::string padded(std::string text, size_t width) {
    // At least two blanks follow the text even where it is longer than the column, so it never
    // runs into the description.
    text.resize(std::max(width, text.size() + 2), ' ');
    return text;
}

// Lists the verbs of one mode in two passes: the first finds the longest synopsis, the second
// prints with that width. On the command line the longest is scan's with 30 characters, so each
// synopsis is padded to 32 and the descriptions line up after the indent of two.
std::string listVerbs(bool interactive) {
    size_t width = 0;
    for (const VerbEntry& entry : kVerbs) {
        if (entry.synopsis != nullptr && available(entry, interactive))
            width = std::max(width, std::strlen(entry.synopsis));
    }
    std::string out;
    for (const VerbEntry& entry : kVerbs) {
        if (entry.synopsis == nullptr || !available(entry, interactive)) continue;
        out += "  " + padded(entry.synopsis, width + 2) + entry.description + "\n";
    }
    return out;
}

std::string listOptions() {
    std::string out;
    for (const OptionEntry& option : kOptions) {
        std::string name = option.name;
        if (option.value != nullptr) name += std::string(" ") + option.value;
        // 19 is the longest entry, --timeout SECONDS with its 17 characters, plus a gap of two; a
        // longer option would push its own description out of line.
        out += "  " + padded(name, 19) + option.description + "\n";
    }
    return out;
}

}  // namespace

// Takes the verb as the first word and its arguments as the rest. *command is assigned only after
// everything has parsed, so on failure the caller's value is untouched and *error says why.
bool parseCommand(const std::vector<std::string>& words, bool interactive, Command* command,
                  std::string* error) {
    if (words.empty()) {
        *error = "no command given (see fmradio --help)";
        return false;
    }
    const VerbEntry* entry = findVerb(words[0], interactive);
    if (entry == nullptr) {
        *error = "unknown command '" + words[0] + "' (" +
                 (interactive ? "type help" : "see fmradio --help") + ")";
        return false;
    }
    Command parsed;
    parsed.verb = entry->verb;
    if (!parseArgument(*entry, {words.begin() + 1, words.end()}, interactive, &parsed, error))
        return false;
    *command = parsed;
    return true;
}

// Global options may stand before, between or after the words of the command; what is not one of
// them is collected in order for parseCommand. argv[0] is skipped, and an argc of 0 or 1 ends in
// the error for a missing command, unless an option supplies one. Apart from json, *options
// changes only on success.
bool parseArguments(int argc, const char* const* argv, Options* options, std::string* error) {
    Options parsed;
    std::vector<std::string> words;
    bool help = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--json") {
            parsed.json = true;
            // Set at once in the caller's options as well, so that the caller knows of --json even
            // when a later argument makes the parse fail.
            options->json = true;
        } else if (arg == "--force") {
            parsed.force = true;
        } else if (arg == "--rbds") {
            parsed.rbds = true;
        } else if (arg == "--hex") {
            parsed.hex = true;
        } else if (arg == "--partial") {
            parsed.partial = true;
        } else if (arg == "--quick" || arg == "--save" || arg.rfind("--save=", 0) == 0) {
            // scan's own options, which may stand anywhere too.
            words.push_back(arg);
        } else if (arg == "--version") {
            // Drops the words collected so far and reads no further: play 98.1 --version --bogus
            // shows the version, and the unknown option is never seen.
            words = {"version"};
            break;
        } else if (arg == "--help" || arg == "-h") {
            help = true;
        } else if (arg == "--timeout" || arg.rfind("--timeout=", 0) == 0) {
            std::string value;
            if (arg == "--timeout") {
                if (i + 1 == argc) {
                    *error = "--timeout needs a number of seconds";
                    return false;
                }
                // The next argument is taken whatever it looks like, so --timeout --json is
                // refused as a bad number of seconds and does not switch JSON on.
                value = argv[++i];
            } else {
                value = arg.substr(std::strlen("--timeout="));
            }
            if (!parseTimeout(value, &parsed.timeout, error)) return false;
        } else if (arg.size() > 1 && arg[0] == '-' &&
                   !std::isdigit(static_cast<unsigned char>(arg[1]))) {
            *error = "unknown option '" + arg + "' (see fmradio --help)";
            return false;
        } else {
            words.push_back(arg);
        }
    }
    // --help wins over the rest; after a command it asks for that command's.
    if (help && (words.empty() || words[0] != "version")) {
        const VerbEntry* topic = words.empty() ? nullptr : findVerb(words[0], false);
        // topic points into the static table and not into words, so it outlives this assignment.
        words = {"help"};
        // play 98.1 --help becomes help play. An unknown command, or help itself, leaves the bare
        // help, which shows the general text.
        if (topic != nullptr && topic->synopsis != nullptr && topic->verb != Verb::Help)
            words.push_back(topic->name);
    }
    if (!parseCommand(words, false, &parsed.command, error)) return false;
    // Both choose the format in which events are printed, so only one can apply.
    if (parsed.hex && parsed.json) {
        *error = "--hex and --json exclude each other";
        return false;
    }
    *options = parsed;
    return true;
}

// The reverse of parseCommand: writes a command as the words that parse back to it in a mode that
// knows the verb. The global options are not part of Command and so do not appear. Each element is
// one whole word without quoting, so a file name with blanks must not be joined into a line and
// split again.
std::vector<std::string> commandWords(const Command& command) {
    for (const VerbEntry& entry : kVerbs) {
        if (entry.verb != command.verb) continue;
        std::vector<std::string> words = {entry.name};
        switch (entry.argument) {
            case Argument::None: break;
            case Argument::OptionalFrequency:
            case Argument::Frequency:
                // The unit makes the number unambiguous: 98100 is written as 98100kHz, one of the
                // forms of FREQ. A preset is not written, so a command that names one must have it
                // turned into a frequency beforehand or the station is lost.
                if (command.hasFrequency) words.push_back(std::to_string(command.frequencyKHz) + "kHz");
                break;
            case Argument::UpDown: words.push_back(command.on ? "up" : "down"); break;
            case Argument::OnOff: words.push_back(command.on ? "on" : "off"); break;
            case Argument::Antenna: words.push_back(std::to_string(command.antenna)); break;
            case Argument::ScanFlags:
                if (command.quick) words.push_back("--quick");
                // With an empty saveTo this gives --save=, which parses the same as a plain
                // --save.
                if (command.save) words.push_back("--save=" + command.saveTo);
                break;
            case Argument::Topic:
                if (!command.topic.empty()) words.push_back(command.topic);
                break;
            case Argument::PresetEdit:
                // The listing has no words of its own, so it comes out as presets alone.
                if (command.presetAction == Command::PresetAction::Remove) {
                    words.insert(words.end(), {"rm", std::to_string(command.presetNumber)});
                } else if (command.presetAction == Command::PresetAction::Move) {
                    words.insert(words.end(), {"mv", std::to_string(command.presetNumber),
                                               std::to_string(command.presetTo)});
                }
                break;
        }
        return words;
    }
    // Reached only for a verb that has no row in the table.
    return {};
}

// The names offered in one mode; exit and version have no synopsis and so are left out, though
// they work when typed.
std::vector<std::string> commandNames(bool interactive) {
    std::vector<std::string> names;
    for (const VerbEntry& entry : kVerbs) {
        if (entry.synopsis != nullptr && available(entry, interactive)) names.push_back(entry.name);
    }
    return names;
}

std::vector<std::string> optionNames() {
    std::vector<std::string> names;
    for (const OptionEntry& option : kOptions) names.push_back(option.name);
    return names;
}

// Tells what may come next after the complete words in before, the verb being the first of them.
// An unknown verb, or one that takes nothing more, gives empty choices. The station flag leaves it
// to the caller to supply presets or frequencies, which are not known here.
WordChoices wordChoices(const std::vector<std::string>& before, bool interactive) {
    WordChoices choices;
    if (before.empty()) {
        choices.words = commandNames(interactive);
        return choices;
    }
    const VerbEntry* entry = findVerb(before[0], interactive);
    if (entry == nullptr) return choices;
    // After seek the index is 0 and up and down are offered; after seek up it is 1 and nothing is.
    // before is not empty here, so the subtraction cannot wrap.
    const size_t index = before.size() - 1;  // of the word to come, among the arguments
    switch (entry->argument) {
        case Argument::None: break;
        case Argument::Frequency:
        case Argument::OptionalFrequency: choices.station = index == 0; break;
        case Argument::UpDown:
            if (index == 0) choices.words = {"up", "down"};
            break;
        case Argument::OnOff:
            if (index == 0) choices.words = {"on", "off"};
            break;
        case Argument::Antenna:
            if (index == 0) choices.words = {"0", "1"};
            break;
        case Argument::ScanFlags:
            // Both flags are offered in either place, even one already given, which parseArgument
            // would then refuse.
            if (index < 2) choices.words = {"--quick", "--save"};
            break;
        case Argument::Topic:
            // The same mode as the topic lookup in parseArgument, so each name offered here is
            // accepted there.
            if (index == 0) choices.words = commandNames(interactive);
            break;
        case Argument::PresetEdit:
            if (index == 0) choices.words = {"rm", "mv"};
            break;
    }
    return choices;
}

// Splits a typed line somewhat as a shell does: blanks part words, either kind of quote keeps them
// together, and a backslash outside quotes takes the next character as it is. Parts that touch
// form one word, so a"b c"d gives ab cd.
std::vector<std::string> splitWords(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    // Kept apart from word being empty, so that a pair of quotes with nothing between them still
    // yields an empty word.
    bool inWord = false;
    char quote = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quote != 0) {
            // Only the quote that opened the section closes it, so "it's" keeps its apostrophe;
            // within quotes a backslash is an ordinary character.
            if (c == quote) {
                quote = 0;
            } else {
                word += c;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
            inWord = true;
        } else if (c == '\\' && i + 1 < line.size()) {
            word += line[++i];
            inWord = true;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            if (inWord) words.push_back(std::move(word));
            // The move leaves word in an unspecified state, so it has to be cleared before the
            // next word is built.
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    // Takes the last word, which no blank has ended; an unclosed quote is no error and simply runs
    // to the end of the line.
    if (inWord) words.push_back(std::move(word));
    return words;
}

std::string synopsis() {
    return "Usage: fmradio [--json | --hex] [--rbds] [--partial] [--timeout SECONDS] [--force] COMMAND "
           "[ARGUMENTS]\n";
}

// The command and option lists come from the tables, so a new row shows up here by itself; the
// prose about exit status and Ctrl-C has to be kept in step by hand.
std::string usage() {
    return synopsis() +
           "\n"
           "The command-line FM radio: drives the FM radio service (fmradiod). While a\n"
           "session started with on runs, commands act on its radio, and play and events\n"
           "attach to it; without one, each command powers the tuner on, opens the\n"
           "radio, does its work and closes it.\n"
           "\n"
           "Commands:\n" +
           listVerbs(false) + "\n" + kFrequencyForms +
           "\n"
           "Options:\n" +
           listOptions() +
           "\n"
           "play and events run until Ctrl-C. A scan shows its progress on standard\n"
           "error when that is a terminal. fmradio COMMAND --help shows the help of\n"
           "one command.\n"
           "\n"
           "Exit status: 0 on success (play and events also when stopped with Ctrl-C),\n"
           "1 when the service or the tuner failed, 2 for a bad command line, 130 and\n"
           "143 when another command was stopped by SIGINT and SIGTERM.\n";
}

// A name that is unknown in this mode, or has no synopsis, gets the general help of the mode, so
// the caller always has a text to print.
std::string commandHelp(const std::string& name, bool interactive) {
    const VerbEntry* entry = findVerb(name, interactive);
    if (entry == nullptr || entry->synopsis == nullptr)
        return interactive ? interactiveHelp() : usage();
    std::string help = std::string(interactive ? "Usage: " : "Usage: fmradio ") + entry->synopsis +
                       "\n\n" + entry->details;
    // Verbs that take a station also get the explanation of FREQ and PRESET, which their own
    // details leave out.
    const bool station =
        entry->argument == Argument::Frequency || entry->argument == Argument::OptionalFrequency;
    if (station) help += std::string("\n") + kFrequencyForms;
    return help;
}

std::string version() {
    // FMRADIO_VERSION must be defined as a string literal, since it is joined to its neighbours
    // when compiled.
    return "fmradio " FMRADIO_VERSION "\n";
}

// Lists the verbs of the prompt only, so quit appears while on, off and interactive do not; the
// global options are left out, as parseCommand does not read them.
std::string interactiveHelp() {
    return "Commands:\n" + listVerbs(true) + "\n" + kFrequencyForms +
           "\n"
           "help COMMAND shows the help of one command. Ctrl-C stops play and events;\n"
           "at the prompt it leaves, as quit and end of input do.\n";
}

}  // namespace fmradio
