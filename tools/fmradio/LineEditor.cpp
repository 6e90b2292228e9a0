#include "fmradio/LineEditor.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <readline/history.h>
#include <readline/readline.h>

#include "fmradio/Background.h"
#include "fmradio/CommandLine.h"
#include "fmradio/Completion.h"

namespace fmradio {
namespace {

// Readline's callbacks are plain functions: they reach the one editor here.
LineEditor::OnLine* gOnLine = nullptr;
int gKey = EOF;

int nextKey(FILE* /*stream*/) {
    const int key = gKey;
    gKey = EOF;
    return key;
}

void lineDone(char* line) {
    // Readline has given the terminal back for the command; keys typed
    // meanwhile must still come one by one, unechoed, to stop it and start
    // the next line.
    rl_prep_terminal(1);
    std::optional<std::string> text;
    if (line != nullptr) {
        text = line;
        if (!splitWords(*text).empty()) add_history(line);
        std::free(line);
    }
    (*gOnLine)(std::move(text));
}

// Readline's output (the prompt, the echo of what is typed): standard
// output, each write a PendingWrite, so that an output that does not move
// never keeps a signal from ending fmradio.
ssize_t writeOut(void* /*cookie*/, const char* data, size_t size) {
    PendingWrite writing;
    const size_t written = std::fwrite(data, 1, size, stdout);
    std::fflush(stdout);
    return static_cast<ssize_t>(written);
}

FILE* gOut = nullptr;

std::vector<std::string> gMatches;

char* nextMatch(const char* /*text*/, int state) {
    if (state >= static_cast<int>(gMatches.size())) return nullptr;
    return strdup(gMatches[static_cast<size_t>(state)].c_str());
}

int escapedByBackslash(char* line, int index) {
    int backslashes = 0;
    while (index - backslashes > 0 && line[index - backslashes - 1] == '\\') ++backslashes;
    return backslashes % 2;
}

char** complete(const char* text, int start, int /*end*/) {
    // Never file names: no word of a command is one.
    rl_attempted_completion_over = 1;
    gMatches =
        completions(splitWords(std::string(rl_line_buffer, static_cast<size_t>(start))), text, true);
    return rl_completion_matches(text, nextMatch);
}

}  // namespace

LineEditor::LineEditor(const char* prompt, OnLine onLine) {
    gOnLine = new OnLine(std::move(onLine));
    // Ctrl-C and SIGTERM are fmradio's own: readline installs no handlers.
    rl_catch_signals = 0;
    rl_catch_sigwinch = 0;
    rl_getc_function = nextKey;
    cookie_io_functions_t out{};
    out.write = writeOut;
    gOut = fopencookie(nullptr, "w", out);
    if (gOut != nullptr) {
        setvbuf(gOut, nullptr, _IONBF, 0);
        rl_outstream = gOut;
    }
    rl_attempted_completion_function = complete;
    // A word ends at a blank, but not at one after a backslash (ROCK\ ON),
    // as splitWords() reads it.
    rl_completer_word_break_characters = " \t";
    rl_char_is_quoted_p = escapedByBackslash;
    rl_callback_handler_install(prompt, lineDone);
}

LineEditor::~LineEditor() {
    rl_callback_handler_remove();
    rl_outstream = stdout;
    if (gOut != nullptr) std::fclose(gOut);
    gOut = nullptr;
    delete gOnLine;
    gOnLine = nullptr;
}

void LineEditor::feed(char byte) {
    gKey = static_cast<unsigned char>(byte);
    rl_callback_read_char();
}

}  // namespace fmradio
