// Printer: where fmradio's results, errors and progress go.
//
// Results go to standard output: as text for people, or with --json as one
// JSON object per line. Errors go to standard error as "fmradio: message",
// and with --json also to standard output as {"type":"error",...}, so that a
// script reading the objects sees why a command failed. Progress goes to
// standard error and only when that is a terminal, as one line rewritten in
// place. Every line is flushed at once, so a reader sees events as they come.
// Each write is a PendingWrite (Background.h): a reader that stops reading
// holds the command up, but never keeps a signal from ending the process.
//
// Used by one thread.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>

#include "fmradio/Json.h"

namespace fmradio {

class Printer {
public:
    Printer(bool json, std::FILE* out, std::FILE* err);

    bool json() const { return mJson; }
    // The width of the terminal that standard output is, or 0.
    size_t width() const;

    // One result: `human` (a line or more, without the final newline) or
    // the object, as the mode asks. An empty `human` prints nothing.
    void result(const JsonObject& json, std::string_view human);
    // Text for people only (tables, headings); nothing with --json.
    void text(std::string_view human);
    void error(std::string_view message);
    // A remark on how a command goes, for people: "fmradio: message" on
    // standard error, which a script reading the objects does not need.
    void note(std::string_view message);
    void progress(std::string_view line);
    // Whether progress is shown at all: standard error is a terminal and
    // the output is for people.
    bool showsProgress() const { return mErrIsTerminal && !mJson; }
    bool progressShown() const { return mProgressShown; }
    void endProgress();

private:
    const bool mJson;
    std::FILE* const mOut;
    std::FILE* const mErr;
    const bool mErrIsTerminal;
    bool mProgressShown = false;
};

}  // namespace fmradio
