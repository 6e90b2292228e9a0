// The help, the man pages and tools/README.md say the same of fmradio's and
// fmradiod's commands and options: the helps come from the programs' own
// tables, and the documents are checked against them.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "Process.h"
#include "fmradio/CommandLine.h"
#include "fmradiod/HostOptions.h"

namespace fmradio {
namespace {

// A man page as it reads: without roff's macros, fonts and escapes.
std::string plainManPage(const std::string& path) {
    std::istringstream lines(test::readFile(path));
    std::string plain;
    for (std::string line; std::getline(lines, line);) {
        // .TP and .PP become an empty line. The search for commands relies on it: two newlines in
        // a row mark the start of a list item.
        if (line == ".TP" || line == ".PP") {
            plain += "\n";
            continue;
        }
        line = std::regex_replace(line, std::regex(R"(^\.(BR|BI|B|IR|I|RB|SH|TH) ?)"), "");
        line = std::regex_replace(line, std::regex(R"(\\f[BIRP])"), "");
        line = std::regex_replace(line, std::regex(R"(\\-)"), "-");
        // Must come before the quotes are removed. A font macro prints its quoted arguments
        // joined, so the quote, blank and quote between two of them vanish together; later only
        // the blank would be left.
        line = std::regex_replace(line, std::regex(R"(" ")"), "");
        line = std::regex_replace(line, std::regex("\""), "");
        plain += line + "\n";
    }
    return plain;
}

// The text between two headings of a man page.
std::string section(const std::string& page, const std::string& name) {
    const size_t start = page.find("\n" + name + "\n");
    if (start == std::string::npos) return "";
    static const std::regex heading("\n[A-Z][A-Z ]+\n");
    std::smatch next;
    // The 2 stands for the newlines around the heading: for SYNOPSIS, 8 letters, the text starts
    // 10 characters after the match.
    const std::string rest = page.substr(start + name.size() + 2);
    return std::regex_search(rest, next, heading) ? rest.substr(0, next.position()) : rest;
}

// Markdown without its code quotes.
std::string plainMarkdown(const std::string& path) {
    return std::regex_replace(test::readFile(path), std::regex("`"), "");
}

// Turns each run of blanks and line breaks into one blank and trims both ends, so texts wrapped at
// different widths compare equal.
std::string oneLine(std::string text) {
    text = std::regex_replace(text, std::regex(R"(\s+)"), " ");
    return std::regex_replace(text, std::regex(R"(^ | $)"), "");
}

class DocsTest : public testing::Test {
protected:
    const std::string man = plainManPage(FM_SOURCE_DIR "/tools/man/fmradio.1");
    const std::string hostMan = plainManPage(FM_SOURCE_DIR "/tools/man/fmradiod.8");
    const std::string readme = plainMarkdown(FM_SOURCE_DIR "/tools/README.md");
    const std::string help = usage();
};

TEST_F(DocsTest, TheSynopsisIsTheSameEverywhere) {
    const std::string line = oneLine(synopsis().substr(std::string("Usage: ").size()));
    EXPECT_EQ(line,
              "fmradio [--json | --hex] [--rbds] [--partial] [--timeout SECONDS] [--force] COMMAND "
              "[ARGUMENTS]");
    EXPECT_EQ(oneLine(section(man, "SYNOPSIS")), line);
    EXPECT_NE(readme.find("\n    " + line + "\n"), std::string::npos);

    // 7 is the length of "Usage: ". The count, the first newline's position less 7, ends the text
    // with the first line.
    const std::string hostLine =
        oneLine(fmradiod::hostUsage().substr(7, fmradiod::hostUsage().find('\n') - 7));
    EXPECT_EQ(oneLine(section(hostMan, "SYNOPSIS")), hostLine);
    EXPECT_NE(readme.find("\n    " + hostLine + "\n"), std::string::npos) << hostLine;
}

TEST_F(DocsTest, EveryCommandIsDescribedInEach) {
    // A missing heading gives an empty section, which is caught here once rather than as a failure
    // for each command. The newline put before the section below gives its first item the two
    // newlines that the pattern asks for.
    const std::string commands = section(man, "COMMANDS");
    ASSERT_FALSE(commands.empty());
    for (const std::string& name : commandNames(false)) {
        // An item of the man page's list, a row of the README's table, a
        // line of the help.
        EXPECT_TRUE(
            std::regex_search("\n" + commands, std::regex("\n\n([^\n]*,\\s+)?" + name + "(\\s|,)")))
            << name;
        // A table row may name several commands before this one, separated by a comma and a blank.
        // A bar inside a cell is written \| in Markdown, so the pattern lets an escaped bar pass
        // and stops at a plain one.
        EXPECT_TRUE(
            std::regex_search(readme, std::regex(R"(\n\| (([^|\n]|\\\|)*, )?)" + name + R"([ |\\,])")))
            << name;
        EXPECT_TRUE(std::regex_search(help, std::regex("\n  " + name + "( |\n)"))) << name;
    }
}

TEST_F(DocsTest, EveryOptionIsDescribedInEach) {
    const std::string options = section(man, "OPTIONS");
    // The names come from the parser's table, so a new option fails here until the man page and
    // the README have it. The host's options are listed by hand below.
    for (const std::string& option : optionNames()) {
        EXPECT_TRUE(std::regex_search(options, std::regex("(^|\n)" + option + "( |\n)"))) << option;
        EXPECT_NE(readme.find(option), std::string::npos) << option;
        EXPECT_TRUE(std::regex_search(help, std::regex("\n  " + option + "( |\n)"))) << option;
    }
    const std::string hostOptions = section(hostMan, "OPTIONS");
    for (const char* option : {"--property", "--properties", "--simulate", "--version", "--help"}) {
        EXPECT_NE(hostOptions.find(option), std::string::npos) << option;
        EXPECT_NE(fmradiod::hostUsage().find(option), std::string::npos) << option;
    }
    EXPECT_NE(readme.find("--version"), std::string::npos);
}

TEST_F(DocsTest, TheFactsAroundThemAgree) {
    for (const std::string* text : {&man, &readme, &help}) {
        // Flattened first, since each text wraps where it likes: the help breaks the line between
        // "130 and" and "143", for example.
        const std::string flat = oneLine(*text);
        EXPECT_NE(flat.find("98.1, 98,1, 98.1M, 98.1MHz, 98100k or 98100kHz"), std::string::npos)
            << *text;
        EXPECT_NE(flat.find("87.5 to 108 MHz"), std::string::npos) << *text;
        EXPECT_NE(flat.find("130 and 143"), std::string::npos) << *text;
        EXPECT_NE(flat.find("2 for a bad command line"), std::string::npos) << *text;
    }
    // The prompt's help names the same forms and band.
    EXPECT_NE(
        oneLine(interactiveHelp())
            .find(
                "98.1, 98,1, 98.1M, 98.1MHz, 98100k or 98100kHz, within the FM band, 87.5 to 108 MHz"),
        std::string::npos);
}

}  // namespace
}  // namespace fmradio
