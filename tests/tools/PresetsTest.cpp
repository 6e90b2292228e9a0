// The presets file a scan saves and play and tune read.
#include "fmradio/Presets.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "Process.h"

namespace fmradio {
namespace {

Station station(uint32_t kHz, std::optional<uint16_t> pi, const char* ps) {
    Station s{kHz, {}, std::nullopt};
    s.rds.pi = pi;
    s.rds.ps = ps;
    return s;
}

TEST(PresetsTest, ReadBackWhatWasSaved) {
    test::TempDir dir;
    // Neither config nor fmradio exists yet in the fresh directory, so saving has to create both.
    const std::string path = dir.path() + "/config/fmradio/presets";
    ASSERT_TRUE(savePresets(path, {station(88900, 0xD302, "POP 889"), station(101800, std::nullopt, ""),
                                   station(93300, 0xD305, "KLAS\tSIK")})
                    .isOk());
    struct stat info {};
    ASSERT_EQ(stat((dir.path() + "/config/fmradio").c_str(), &info), 0);
    // The mask drops the file type bits of st_mode; what is left must give access to the owner
    // alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    std::vector<Preset> presets;
    ASSERT_TRUE(loadPresets(path, &presets).isOk());
    ASSERT_EQ(presets.size(), 3u);
    EXPECT_EQ(presets[0].frequencyKHz, 88900u);
    EXPECT_EQ(presets[0].pi, 0xD302);
    EXPECT_EQ(presets[0].ps, "POP 889");
    // A station without a PI comes back without one, not as 0.
    EXPECT_FALSE(presets[1].pi.has_value());
    EXPECT_EQ(presets[1].ps, "");
    // A tab from the air cannot split the line.
    EXPECT_EQ(presets[2].ps, "KLAS\xEF\xBF\xBDSIK");
}

// A PS still filling (--partial) is no name to keep: only the whole one is.
TEST(PresetsTest, NeverKeepAPartialPs) {
    Station filling = station(88900, 0xD302, "");
    filling.rds.psPartial = "POP 8";
    // A whole name is already known here while another is coming in; the whole one is kept.
    Station changing = station(93300, 0xD305, "KLASSIK");
    changing.rds.psPartial = "ROCK__IK";
    const std::vector<Preset> presets = presetsOf({filling, changing});
    ASSERT_EQ(presets.size(), 2u);
    EXPECT_EQ(presets[0].ps, "");
    EXPECT_EQ(presets[1].ps, "KLASSIK");
}

TEST(PresetsTest, FindsAPresetByNumberOrByItsName) {
    // Only two of these lines are presets: the comment, the blank line, the nonsense and the
    // frequency outside the band are skipped. Numbers count the presets kept, not the lines, so 2
    // is Klassik although it stands on the fifth line.
    const std::vector<Preset> presets =
        parsePresets("# mine\n\n88900\tD302\tPOP 889\nnonsense\n93300\t-\tKlassik\n120000\t-\tOUT\n");
    ASSERT_EQ(presets.size(), 2u);
    struct Case {
        const char* name;
        uint32_t kHz;  // 0: none
        const char* error;
    };
    // Names match whatever their case. The last two cases differ in the message: JAZZ resembles no
    // preset, while klasik is one letter short of Klassik and gets it as a suggestion.
    for (const Case& c :
         {Case{"1", 88900, ""}, Case{"2", 93300, ""}, Case{"pop 889", 88900, ""},
          Case{"KLASSIK", 93300, ""},
          Case{"3", 0, "there is no preset 3: FILE holds 2 (fmradio presets lists them)"},
          Case{"0", 0, "there is no preset 0: FILE holds 2 (fmradio presets lists them)"},
          Case{"JAZZ", 0,
               "'JAZZ' is neither a frequency (such as 98.1) nor a preset in FILE "
               "(fmradio presets lists them)"},
          Case{"klasik", 0,
               "'klasik' is neither a frequency (such as 98.1) nor a preset; close preset "
               "names: Klassik"}}) {
        uint32_t kHz = 0;
        const Status status = findPreset(presets, c.name, "FILE", &kHz);
        EXPECT_EQ(status.isOk(), c.kHz != 0) << c.name;
        // On failure the frequency keeps the 0 it was set to before the call.
        EXPECT_EQ(kHz, c.kHz) << c.name;
        EXPECT_EQ(status.message, c.error) << c.name;
        // A word that names nothing is a usage error.
        EXPECT_EQ(status.exitCode(), c.kHz != 0 ? 0 : 2) << c.name;
    }
}

TEST(PresetsTest, ClosePresetNamesAreThoseAWordMayHaveMeant) {
    const std::vector<Preset> presets =
        parsePresets("88900\t-\tROCK ON\n93300\t-\tKLASSIK\n95000\t-\tROCKY\n99000\t-\tJAZZ FM\n");
    struct Case {
        const char* word;
        std::vector<std::string> names;
    };
    // The beginning of a name or a word with one letter missing is close enough, in either case.
    // Names come back as the file spells them and in its order.
    for (const Case& c : {Case{"rock", {"ROCK ON", "ROCKY"}}, Case{"Klasik", {"KLASSIK"}},
                          Case{"jaz fm", {"JAZZ FM"}}, Case{"pop", {}}, Case{"x", {}}}) {
        EXPECT_EQ(closePresetNames(presets, c.word), c.names) << c.word;
    }
}

TEST(PresetsTest, RemovesAndMovesPresetsByNumber) {
    std::vector<Preset> presets = parsePresets("88900\t-\tA\n93300\t-\tB\n95000\t-\tC\n99000\t-\tD\n");
    // Captures the list by reference, so each call shows its present order as one string.
    const auto names = [&] {
        std::string out;
        for (const Preset& p : presets) out += p.ps;
        return out;
    };
    // Positions count from 1, and the target is the place in the resulting list: moving 4 to 1
    // turns ABCD into DABC.
    ASSERT_TRUE(movePreset(&presets, 4, 1).isOk());
    EXPECT_EQ(names(), "DABC");
    // Moving down, the preset passes the one at its target: A goes from 2 to 3, behind B.
    ASSERT_TRUE(movePreset(&presets, 2, 3).isOk());
    EXPECT_EQ(names(), "DBAC");
    ASSERT_TRUE(removePreset(&presets, 1).isOk());
    EXPECT_EQ(names(), "BAC");
    // Three presets are left, so 0, 4 and 5 are out of range, as a source and as a target. Each
    // call must fail as a usage error and leave the list as it was.
    for (const Status& status : {removePreset(&presets, 0), removePreset(&presets, 4),
                                 movePreset(&presets, 1, 4), movePreset(&presets, 5, 1)}) {
        EXPECT_EQ(status.exitCode(), 2) << status.message;
    }
    EXPECT_EQ(names(), "BAC");
}

TEST(PresetsTest, RefusesWhatIsNoPresetsFile) {
    test::TempDir dir;
    const std::string big = dir.path() + "/big";
    // One byte over the limit. The temporary stream closes at the end of the statement, so the
    // file is complete before it is loaded.
    std::ofstream(big) << std::string(kMaxPresetsBytes + 1, '\n');
    // A directory and an endless device are refused too; reading /dev/zero up to its end would
    // never return.
    for (const std::string& path :
         {dir.path() + "/missing", dir.path(), big, std::string("/dev/zero")}) {
        std::vector<Preset> presets;
        EXPECT_FALSE(loadPresets(path, &presets).isOk()) << path;
    }
}

}  // namespace
}  // namespace fmradio
