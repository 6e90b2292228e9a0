// The table a scan prints, a row at a time.
#include "fmradio/StationTable.h"

#include <gtest/gtest.h>

namespace fmradio {
namespace {

// Leaves the reception unset, which the table shows as "-" under both Signal and Stereo. The
// programme type code is 1 for every station made here, so the names expected under PTY come from
// `ptyName`, not from the code.
Station station(uint32_t kHz, uint16_t pi, const char* ps, const char* ptyName, const char* text) {
    Station s{kHz, {}, std::nullopt};
    s.rds.pi = pi;
    s.rds.ps = ps;
    s.rds.pty = 1;
    s.rds.ptyName = ptyName;
    s.rds.radioText = text;
    return s;
}

Station withReception(Station s, Reception reception) {
    s.reception = reception;
    return s;
}

// A station found whose RDS the scan did not get to read.
Station notRead(Station s) {
    s.rdsRead = false;
    return s;
}

// Joins the header and the rows just as a scan would print them; a width of 0 leaves the RadioText
// uncut.
std::string table(const std::vector<Station>& stations, size_t width = 0) {
    std::string out = stationHeader();
    for (const Station& s : stations) out += stationRow(s, width);
    return out;
}

// The rows tell apart a value that is absent ("-") from RDS that was not read ("?"). The longest
// type name, "Serious Classics", fills its 16 characters, and a signal of 7 shows as 0% rather
// than "-", since a weak reception is still a reception.
TEST(StationTableTest, AlignsEveryColumnWithoutKnowingTheRowsToCome) {
    EXPECT_EQ(
        table({
            station(87600, 0xD301, "NEWS 24", "News", "Headlines every half hour"),
            Station{91700, {}, Reception{65535, false}},
            withReception(station(97250, 0xD307, "JAZZ 97", "Serious Classics", "Late night jazz"),
                          Reception{7, true}),
            station(103200, 0xD30A, "CITY FM", "Pop Music", ""),
            notRead(Station{105500, {}, Reception{48000, true}}),
        }),
        "   MHz  Signal  Stereo  PI    PS        PTY               RadioText\n"
        " 87.6        -  -       D301  NEWS 24   News              Headlines every half hour\n"
        " 91.7     100%  no      -     -         -                 -\n"
        " 97.25      0%  yes     D307  JAZZ 97   Serious Classics  Late night jazz\n"
        "103.2        -  -       D30A  CITY FM   Pop Music         -\n"
        "105.5      73%  yes     ?     ?         ?                 (RDS not read)\n");
}

// The PS here has 5 characters in 6 bytes, so it needs 3 blanks to fill its column of 8, and 2
// more part it from the next. Of the escape sequence only the ESC byte is replaced; "[31m" stays
// as text.
TEST(StationTableTest, CountsCharactersAndHidesControlCodes) {
    EXPECT_EQ(stationRow(station(88100, 0x1, "K\xC3\xBCnst", "Jazz", "a\x1B[31mb"), 0),
              " 88.1        -  -       0001  K\xC3\xBCnst     Jazz              a\xEF\xBF\xBD[31mb\n");
}

// The percentage v4l2-ctl shows: rounded, and never above 100.
TEST(StationTableTest, ShowsTheSignalAsAPercentageOfTheTunersRange) {
    // The step from 0 to 1 lies between 327 (0.499%) and 328 (0.5005%), which tells rounding from
    // truncation. 70000 is beyond the full range of 65535 and is held at 100.
    const std::pair<uint32_t, unsigned> cases[] = {{0, 0},      {327, 0},     {328, 1},    {32767, 50},
                                                   {48000, 73}, {65535, 100}, {70000, 100}};
    for (const auto& [signal, percent] : cases) EXPECT_EQ(signalPercent(signal), percent) << signal;
}

// The columns before the RadioText take 58 characters.
TEST(StationTableTest, CutsTheRadioTextAtTheTerminalsWidth) {
    const Station s = station(88900, 0xD302, "POP 889", "Pop Music", "Now pl\xC3\xA4ying: the Top 40");
    // A width of 68 leaves 10 characters after the 58: nine of the text and the ellipsis. The
    // two-byte letter counts as one of them.
    EXPECT_EQ(
        stationRow(s, 68),
        " 88.9        -  -       D302  POP 889   Pop Music         Now pl\xC3\xA4yi\xE2\x80\xA6\n");
    // The text fits within 200, so no ellipsis is added and the row equals the uncut one.
    EXPECT_EQ(stationRow(s, 200), stationRow(s, 0));
    // Narrower than the fixed columns: these stay whole, and the text shrinks to its ellipsis.
    EXPECT_EQ(stationRow(s, 10),
              " 88.9        -  -       D302  POP 889   Pop Music         \xE2\x80\xA6\n");
}

}  // namespace
}  // namespace fmradio
