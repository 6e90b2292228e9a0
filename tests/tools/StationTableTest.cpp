// The table a scan prints.
#include "fmradio/StationTable.h"

#include <gtest/gtest.h>

namespace fmradio {
namespace {

Station station(uint32_t kHz, uint16_t pi, const char* ps, const char* ptyName, const char* text) {
    Station s{kHz, {}};
    s.rds.pi = pi;
    s.rds.ps = ps;
    s.rds.pty = 1;
    s.rds.ptyName = ptyName;
    s.rds.radioText = text;
    return s;
}

TEST(StationTableTest, AlignsEveryColumn) {
    const std::vector<Station> stations = {
        station(87600, 0xD301, "NEWS 24", "News", "Headlines every half hour"),
        Station{91700, {}},
        station(97250, 0xD307, "JAZZ 97", "Jazz Music", "Late night jazz"),
        station(103200, 0xD30A, "CITY FM", "Pop Music", ""),
    };
    EXPECT_EQ(formatStationTable(stations),
              "   MHz  PI    PS       PTY         RadioText\n"
              " 87.6   D301  NEWS 24  News        Headlines every half hour\n"
              " 91.7   -     -        -           -\n"
              " 97.25  D307  JAZZ 97  Jazz Music  Late night jazz\n"
              "103.2   D30A  CITY FM  Pop Music   -\n");
}

TEST(StationTableTest, CountsCharactersAndHidesControlCodes) {
    const std::vector<Station> stations = {
        station(88100, 0x1, "K\xC3\xBCnst", "Jazz", "a\x1B[31mb"),
        station(88200, 0x2, "ABCDEFGH", "Jazz", "x"),
    };
    EXPECT_EQ(formatStationTable(stations),
              " MHz  PI    PS        PTY   RadioText\n"
              "88.1  0001  K\xC3\xBCnst     Jazz  a\xEF\xBF\xBD[31mb\n"
              "88.2  0002  ABCDEFGH  Jazz  x\n");
}

TEST(StationTableTest, HasAHeaderEvenWithoutStations) {
    EXPECT_EQ(formatStationTable({}), "MHz  PI  PS  PTY  RadioText\n");
}

}  // namespace
}  // namespace fmradio
