// Station lists: the file format, its errors, and the ready demo file.
#include <string>

#include "TunerFixture.h"

namespace tunersim::test {
namespace {

// Reads the ready demo list from disk, which must hold twelve stations. The low first and high
// last frequency fit a list sorted by frequency.
TEST(StationFileTest, ReadsTheDemoFile) {
    std::vector<Station> stations;
    const StationStatus status = readStationFile(TUNERSIM_DEMO_STATIONS, &stations);
    // ASSERT ends the test here when the read fails, so front() and back() below are not called
    // after a failed read.
    ASSERT_TRUE(status.ok()) << status.message();
    EXPECT_EQ(stations.size(), 12u);
    EXPECT_LT(stations.front().frequencyKHz, 90000u);
    EXPECT_GT(stations.back().frequencyKHz, 105000u);
    size_t withRds = 0;
    // The flag adds 0 or 1, so 11 of the 12 stations carry RDS and one does not.
    for (const Station& station : stations) withRds += station.hasRds;
    EXPECT_EQ(withRds, 11u);
    EXPECT_TRUE(checkStations(stations).ok());
}

// The three lines are out of order on purpose: 99350, 88100 and 91700 kHz end up at index 2, 0 and
// 1. Between them they cover leading blanks, tabs, a CRLF ending, lower-case hex, escaped quotes
// and backslashes, a # inside quotes, and "-" in place of the PI for a station without RDS.
TEST(StationFileTest, ParsesFieldsQuotesAndComments) {
    const char* text =
        "# a comment line\n"
        "\n"
        "  99350 44 d308 3 \"SAY \\\"HI\\\"\" \"back\\\\slash # not a comment\"  # trailing\n"
        "88100\t45\tD3C1\t10\t\"BAYERN 1\"\t\"\"\r\n"
        "91700 27 -   # no RDS\n";
    std::vector<Station> stations;
    const StationStatus status = parseStations(text, &stations);
    ASSERT_TRUE(status.ok()) << status.message();
    // Must stop the test on a wrong count, since the checks below index up to stations[2].
    ASSERT_EQ(stations.size(), 3u);
    EXPECT_EQ(stations[0].frequencyKHz, 88100u) << "sorted by frequency";
    EXPECT_EQ(stations[0].ps, "BAYERN 1");
    // An empty RadioText is accepted, while an empty PS is refused (PsEmpty below).
    EXPECT_EQ(stations[0].radioText, "");
    EXPECT_EQ(stations[1].frequencyKHz, 91700u);
    EXPECT_FALSE(stations[1].hasRds);
    EXPECT_EQ(stations[2].strength, 44);
    EXPECT_EQ(stations[2].pi, 0xD308);
    EXPECT_EQ(stations[2].pty, 3);
    EXPECT_EQ(stations[2].ps, "SAY \"HI\"");
    EXPECT_EQ(stations[2].radioText, "back\\slash # not a comment");
}

// One refused line for the table below. GoogleTest finds PrintTo through the argument's type and
// prints the short name instead of the raw bytes of the line.
struct BadLine {
    const char* name;
    // A std::string, not a char pointer, because the NulByte case has a zero byte in its middle.
    std::string line;
    const char* reason;  // a part of the reason given
    friend void PrintTo(const BadLine& b, std::ostream* os) { *os << b.name; }
};

class BadStationLineTest : public ::testing::TestWithParam<BadLine> {};

TEST_P(BadStationLineTest, IsRefusedWithItsLineAndReason) {
    const std::string text = std::string("# header\n88000 40 C201 10 \"GOOD\" \"fine\"\n") +
                             GetParam().line + "\n96000 30 C203 3 \"ALSO\" \"ok\"\n";
    // Starts with one station, so that a list emptied by the failed parse would show as size 0.
    std::vector<Station> stations = {Station()};
    const StationStatus status = parseStations(text, &stations);
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.line, 3u);
    EXPECT_NE(status.reason.find(GetParam().reason), std::string::npos) << status.reason;
    // rfind with position 0 can match only at the start, so this checks that the message begins
    // with the line number.
    EXPECT_EQ(status.message().rfind("line 3: ", 0), 0u) << status.message();
    EXPECT_EQ(stations.size(), 1u) << "the list is left alone";
}

INSTANTIATE_TEST_SUITE_P(
    Lines, BadStationLineTest,
    ::testing::Values(
        BadLine{"FrequencyNotANumber", "98.1 40 C201 1 \"X\" \"\"", "not a number of kHz"},
        BadLine{"FrequencyOutOfBand", "120000 40 C201 1 \"X\" \"\"", "outside 87500..108000"},
        BadLine{"NoStrength", "98100", "strength is missing"},
        BadLine{"StrengthTooBig", "98100 70000 C201 1 \"X\" \"\"", "strength \"70000\""},
        BadLine{"NoPi", "98100 40", "PI is missing"},
        BadLine{"PiNotHex", "98100 40 C2G1 1 \"X\" \"\"", "PI \"C2G1\""},
        BadLine{"PiTooShort", "98100 40 C21 1 \"X\" \"\"", "four hex digits"},
        BadLine{"PtyTooBig", "98100 40 C201 32 \"X\" \"\"", "PTY \"32\""},
        BadLine{"PsUnquoted", "98100 40 C201 1 X \"\"", "PS is missing"},
        BadLine{"PsUnterminated", "98100 40 C201 1 \"X", "PS has no closing quote"},
        BadLine{"PsEmpty", "98100 40 C201 1 \"\" \"\"", "PS is empty"},
        BadLine{"PsTooLong", "98100 40 C201 1 \"NINE CHAR\" \"\"", "at most 8"},
        BadLine{"NoText", "98100 40 C201 1 \"X\"", "RadioText is missing"},
        BadLine{"TextTooLong",
                "98100 40 C201 1 \"X\" \"01234567890123456789012345678901234567890123456789012345"
                "678901234\"",
                "at most 64"},
        BadLine{"TextOutsideTheTable", "98100 40 C201 1 \"X\" \"tilde ~\"", "0x7E"},
        BadLine{"TrailingText", "98100 40 C201 1 \"X\" \"\" extra", "unexpected \"extra\""},
        BadLine{"TextAfterNoRds", "98100 40 - 1", "after - (no RDS)"},
        BadLine{"TooClose", "88050 40 C201 1 \"X\" \"\"", "50 kHz from the one at 88000 kHz on line 2"},
        BadLine{"NulByte", std::string("98100 40 C201 1 \"X\" \"a\0b\"", 25), "holds a NUL byte"},
        // Echoed to a terminal, so its controls are shown, not sent.
        BadLine{"ControlBytesInAWord", "98\x1b[2J 40 -", "frequency \"98\\x1B[2J\""},
        BadLine{"ControlBytesInText", "98100 40 C201 1 \"\x07\" \"\"", "character 0x07 in PS"},
        BadLine{"ControlBytesAfterText", "98100 40 C201 1 \"X\" \"\" \x1b]0;t\x07",
                "unexpected \"\\x1B]0;t\\x07\""}),
    [](const auto& info) { return std::string(info.param.name); });

struct UnreadableFile {
    const char* name;
    const char* path;
    const char* reason;
    friend void PrintTo(const UnreadableFile& f, std::ostream* os) { *os << f.name; }
};

class UnreadableStationFileTest : public ::testing::TestWithParam<UnreadableFile> {};

// None of these is read without bound or waited on.
TEST_P(UnreadableStationFileTest, IsReportedWithoutALine) {
    std::vector<Station> stations;
    const StationStatus status = readStationFile(GetParam().path, &stations);
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.line, 0u);
    EXPECT_NE(status.reason.find(GetParam().reason), std::string::npos) << status.reason;
}

// The two devices never reach an end of file, so a reader that went on until the end would hang.
// They and the directory must be refused for their type, whereas the missing file reports the
// system's own error text.
INSTANTIATE_TEST_SUITE_P(
    Files, UnreadableStationFileTest,
    ::testing::Values(UnreadableFile{"Missing", "/nonexistent/demo.stations",
                                     "cannot read /nonexistent/demo.stations: No such file"},
                      UnreadableFile{"EndlessDevice", "/dev/zero",
                                     "cannot read /dev/zero: not a regular file"},
                      UnreadableFile{"RandomDevice", "/dev/urandom", "not a regular file"},
                      UnreadableFile{"Directory", "/", "not a regular file"}),
    [](const auto& info) { return std::string(info.param.name); });

class StationListTest : public TunerFixture {};

// These lists are built in code and never pass through the parser, so setStations has to check
// them itself. They break one rule each: a PS of 9 characters, a PTY of 40, 86000 kHz below the
// band, and two stations only 50 kHz apart.
TEST_F(StationListTest, RefusesABadListAndKeepsTheOldOne) {
    Station tooLong = rdsStation(98100, 40, 0xC201, 1, "TOO LONG!", "");
    Station badPty = rdsStation(98100, 40, 0xC201, 40, "PTY", "");
    Station outOfBand = rdsStation(86000, 40, 0xC201, 1, "LOW", "");
    for (const auto& list :
         {std::vector<Station>{tooLong}, std::vector<Station>{badPty}, std::vector<Station>{outOfBand},
          std::vector<Station>{rdsStation(98100, 1, 1, 1, "A", ""),
                               rdsStation(98050, 1, 2, 1, "B", "")}}) {
        const StationStatus status = sim().setStations(list);
        EXPECT_FALSE(status.ok());
        // No text was parsed, so there is no line to name.
        EXPECT_EQ(status.line, 0u);
        EXPECT_FALSE(status.reason.empty());
    }
    // The fixture's list has six stations and the refused ones have one or two, so a replaced list
    // would show in the size.
    EXPECT_EQ(sim().stations().size(), bandStations().size());
}

// Twelve stations in place of the fixture's six show that the loaded file replaced the list.
TEST_F(StationListTest, LoadsTheDemoFile) {
    const StationStatus status = sim().loadStations(TUNERSIM_DEMO_STATIONS);
    ASSERT_TRUE(status.ok()) << status.message();
    EXPECT_EQ(sim().stations().size(), 12u);
}

}  // namespace
}  // namespace tunersim::test
