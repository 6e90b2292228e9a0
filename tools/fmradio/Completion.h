// Tab completion, for the interactive mode's prompt (LineEditor) and for
// bash (tools/completion/fmradio runs `fmradio --complete`): both take the
// commands and their words from the one table of CommandLine.h, and the
// stations from the presets file.
//
// A preset's PS matches in any case, as a command names it, and comes
// quoted as the shell and the prompt read it: ROCK\ ON is one word.
#pragma once

#include <string>
#include <vector>

namespace fmradio {

// The completions of `word` (as typed, quotes and all) after the words
// `before` (as typed, the command first; on the command line options may
// stand among them).
std::vector<std::string> completions(const std::vector<std::string>& before, const std::string& word,
                                     bool interactive);

// `fmradio --complete INDEX WORD...`: WORD... are the words of the command
// line as the shell has them, the program's name first, and INDEX that of
// the word being completed. Prints the completions, a line each; 0, or 2
// for arguments that are no such request.
int printCompletions(int argc, const char* const* argv);

// A word as the shell and the prompt read it back: blanks and the
// characters they treat apart after a backslash.
std::string quoteWord(const std::string& word);

}  // namespace fmradio
