/*
 * Turns a half-typed command line into the words that could finish it. completions() strips the
 * quoting from what was typed and, on the command line, drops the options, so that wordChoices()
 * sees just a command and its arguments; it then filters the answers by the unquoted prefix and
 * quotes each match again. printCompletions() wraps this for the shell: it cuts argv into the
 * words before the cursor and the word under it. No state is kept between calls, so the presets
 * file is read afresh whenever a station may stand next.
 */
#include "fmradio/Completion.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fmradio/CommandLine.h"
#include "fmradio/Presets.h"

namespace fmradio {
namespace {

// The word without its quotes and backslashes.
std::string unquoted(const std::string& word) {
    std::string plain;
    for (const std::string& part : splitWords(word)) plain += (plain.empty() ? "" : " ") + part;
    // A word that ends in an open quote or in blanks keeps the blank typed.
    if (!word.empty() && word.back() == ' ' && (plain.empty() || plain.back() != ' ')) plain += ' ';
    return plain;
}

// The casts to unsigned char matter: std::tolower is undefined for negative values, which the
// bytes of a non-ASCII PS can have.
bool startsWith(const std::string& text, const std::string& prefix, bool anyCase) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        const auto a = static_cast<unsigned char>(text[i]);
        const auto b = static_cast<unsigned char>(prefix[i]);
        if (anyCase ? std::tolower(a) != std::tolower(b) : a != b) return false;
    }
    return true;
}

std::vector<std::string> presetNames() {
    std::vector<std::string> names;
    const std::string path = defaultPresetsPath();
    std::vector<Preset> presets;
    // No path or a failed load gives no names and no message; the other completions still work.
    if (path.empty() || !loadPresets(path, &presets).isOk()) return names;
    for (const Preset& preset : presets) {
        if (!preset.ps.empty()) names.push_back(preset.ps);
    }
    return names;
}

}  // namespace

std::string quoteWord(const std::string& word) {
    std::string quoted;
    for (char c : word) {
        if (std::isspace(static_cast<unsigned char>(c)) ||
            std::strchr("\\\"'`$&|;<>()*?[]!#~{}", c) != nullptr)
            quoted += '\\';
        quoted += c;
    }
    return quoted;
}

std::vector<std::string> completions(const std::vector<std::string>& before, const std::string& word,
                                     bool interactive) {
    std::vector<std::string> words;
    bool afterTimeout = false;
    for (const std::string& typed : before) {
        const std::string plain = unquoted(typed);
        // The word after --timeout is its value. Were it kept, `--timeout 5 tune` would make 5 the
        // command.
        if (afterTimeout) {
            afterTimeout = false;
        } else if (!interactive && plain == "--timeout") {
            afterTimeout = true;
        } else if (interactive || plain.empty() || plain[0] != '-') {
            words.push_back(plain);
        }
    }
    // No value of --timeout to guess.
    if (afterTimeout) return {};
    const std::string wanted = unquoted(word);
    std::vector<std::string> matches;
    const auto offer = [&](const std::string& candidate, bool anyCase) {
        if (startsWith(candidate, wanted, anyCase)) matches.push_back(quoteWord(candidate));
    };
    // An empty word brings up no options, just what wordChoices() allows.
    if (!interactive && !wanted.empty() && wanted[0] == '-') {
        for (const std::string& option : optionNames()) offer(option, false);
    }
    const WordChoices choices = wordChoices(words, interactive);
    for (const std::string& choice : choices.words) offer(choice, false);
    if (choices.station) {
        for (const std::string& name : presetNames()) offer(name, true);
    }
    return matches;
}

int printCompletions(int argc, const char* const* argv) {
    // argv: fmradio --complete INDEX fmradio WORD...
    constexpr int kFirstWord = 3;
    if (argc <= kFirstWord) return 2;
    char* end = nullptr;
    const long index = std::strtol(argv[2], &end, 10);
    // INDEX counts from the program's name, which is 0. For `fmradio --complete 2 fmradio tune`
    // argc is 5 and 2 is the largest INDEX accepted: the cursor stands past the last word, so
    // before is {tune} and word is empty.
    if (*end != '\0' || index < 1 || index > argc - kFirstWord) return 2;
    const std::vector<std::string> before(argv + kFirstWord + 1, argv + kFirstWord + index);
    const std::string word = kFirstWord + index < argc ? argv[kFirstWord + index] : "";
    for (const std::string& match : completions(before, word, false))
        std::printf("%s\n", match.c_str());
    return 0;
}

}  // namespace fmradio
