// Tab completion from the one table of commands and the presets file: for
// the prompt, for `fmradio --complete` and for the bash script that asks it.
#include "fmradio/Completion.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

#include "Process.h"
#include "fmradio/CommandLine.h"

namespace fmradio {
namespace {

using test::Process;
using test::TempDir;

class CompletionTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1), 0);
        ASSERT_EQ(system(("mkdir -p " + dir.path() + "/fmradio").c_str()), 0);
        std::ofstream(dir.path() + "/fmradio/presets")
            << "88900\tD302\tPOP 889\n93300\t-\tROCK ON\n95000\t-\trocky\n101800\t-\t\n";
    }
    void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }

    TempDir dir;
};

using Words = std::vector<std::string>;

TEST_F(CompletionTest, OffersTheTablesWordsAndThePresetsQuoted) {
    struct Case {
        Words before;
        const char* word;
        bool interactive;
        Words matches;
    };
    for (const Case& c : {
             Case{{}, "st", true, {"stereo", "status"}},
             Case{{}, "q", true, {"quit"}},
             Case{{}, "q", false, {}},
             Case{{}, "o", false, {"on", "off"}},
             Case{{"seek"}, "", true, {"up", "down"}},
             Case{{"mute"}, "o", true, {"on", "off"}},
             Case{{"presets"}, "", false, {"rm", "mv"}},
             Case{{"help"}, "pr", false, {"presets"}},
             Case{{"scan"},
                  "--",
                  false,
                  {"--json", "--hex", "--rbds", "--partial", "--timeout", "--force", "--version",
                   "--help", "--quick", "--save"}},
             // Presets in any case, quoted as one word; none after a station.
             Case{{"tune"}, "R", true, {"ROCK\\ ON", "rocky"}},
             Case{{"play"}, "rock\\ ", false, {"ROCK\\ ON"}},
             Case{{"play"}, "\"rock o", false, {"ROCK\\ ON"}},
             Case{{"on"}, "p", false, {"POP\\ 889"}},
             Case{{"tune", "88.9"}, "", true, {}},
             // Options stand anywhere on the command line, and --timeout's value is no command.
             Case{{"--json", "--timeout", "5"}, "tu", false, {"tune"}},
             Case{{"--timeout"}, "", false, {}},
         }) {
        EXPECT_EQ(completions(c.before, c.word, c.interactive), c.matches)
            << testing::PrintToString(c.before) << " " << c.word;
    }
}

// The prompt's completion and the command line's come from the same table.
TEST_F(CompletionTest, ThePromptAndTheCommandLineShareTheCommands) {
    Words line = completions({}, "", false);
    Words prompt = completions({}, "", true);
    for (const std::string& name : commandNames(false)) {
        const bool lineOnly = name == "on" || name == "off" || name == "interactive";
        EXPECT_EQ(std::count(prompt.begin(), prompt.end(), name), lineOnly ? 0 : 1) << name;
        EXPECT_EQ(std::count(line.begin(), line.end(), name), 1) << name;
    }
}

// What the bash script puts in COMPREPLY, which bash inserts as it is.
std::string bashCompletes(const TempDir& dir, const std::string& words, int index) {
    const std::string script =
        "source " FM_SOURCE_DIR "/tools/completion/fmradio; COMP_WORDS=(" FMRADIO_PATH " " + words +
        "); COMP_CWORD=" + std::to_string(index) + "; _fmradio; printf '[%s]' \"${COMPREPLY[@]}\"";
    auto bash = Process::start({"/bin/bash", "-c", script}, {}, dir.path() + "/bash.out",
                               dir.path() + "/bash.err");
    int status = 0;
    if (bash == nullptr || !bash->waitExit(&status) || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "failed: " + (bash == nullptr ? std::string() : bash->err());
    return bash->out();
}

TEST_F(CompletionTest, TheBashScriptAsksFmradio) {
    if (access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no bash";
    EXPECT_EQ(bashCompletes(dir, "tune R", 2), "[ROCK\\ ON][rocky]");
    EXPECT_EQ(bashCompletes(dir, "tune po", 2), "[POP\\ 889]");
    EXPECT_EQ(bashCompletes(dir, "--json sc", 2), "[scan]");
    EXPECT_EQ(bashCompletes(dir, "seek ''", 2), "[up][down]");
}

TEST(QuoteWordTest, QuotesWhatAShellWouldSplitOrExpand) {
    EXPECT_EQ(quoteWord("ROCK ON"), "ROCK\\ ON");
    EXPECT_EQ(quoteWord("$HOME;rm"), "\\$HOME\\;rm");
    EXPECT_EQ(quoteWord("it's"), "it\\'s");
    // Read back as the one word it was.
    EXPECT_EQ(splitWords("tune " + quoteWord("A \"B\" $C")), (Words{"tune", "A \"B\" $C"}));
}

}  // namespace
}  // namespace fmradio
