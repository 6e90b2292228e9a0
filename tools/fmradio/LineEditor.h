// LineEditor: the interactive mode's prompt on a terminal, with GNU
// readline: line editing, history (up and down) and Tab completion of the
// commands and their words (Completion.h).
//
// Readline runs in its callback mode on the session's thread: the bytes
// typed come in as Key items (startReadingKeys) and are fed here one by
// one, and each line finished runs `onLine` right there, so a command's
// output is printed before readline shows the prompt again and never
// into a line being typed. End of input (Ctrl-D on an empty line) runs
// `onLine` with nothing.
//
// Readline's state is the process's: one LineEditor at a time, on one
// thread. It puts the terminal into its own mode and restores it when
// destroyed.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace fmradio {

class LineEditor {
public:
    using OnLine = std::function<void(std::optional<std::string>)>;

    LineEditor(const char* prompt, OnLine onLine);
    ~LineEditor();
    LineEditor(const LineEditor&) = delete;
    LineEditor& operator=(const LineEditor&) = delete;

    void feed(char byte);
};

}  // namespace fmradio
