// The presets file a scan saves and play and tune read.
#include "fmradio/Presets.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "Process.h"

namespace fmradio {
namespace {

Station station(uint32_t kHz, std::optional<uint16_t> pi, const char* ps) {
    Station s{kHz, {}};
    s.rds.pi = pi;
    s.rds.ps = ps;
    return s;
}

TEST(PresetsTest, ReadBackWhatWasSaved) {
    test::TempDir dir;
    const std::string path = dir.path() + "/config/fmradio/presets";
    ASSERT_TRUE(savePresets(path, {station(88900, 0xD302, "POP 889"), station(101800, std::nullopt, ""),
                                   station(93300, 0xD305, "KLAS\tSIK")})
                    .isOk());
    struct stat info {};
    ASSERT_EQ(stat((dir.path() + "/config/fmradio").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    std::vector<Preset> presets;
    ASSERT_TRUE(loadPresets(path, &presets).isOk());
    ASSERT_EQ(presets.size(), 3u);
    EXPECT_EQ(presets[0].frequencyKHz, 88900u);
    EXPECT_EQ(presets[0].pi, 0xD302);
    EXPECT_EQ(presets[0].ps, "POP 889");
    EXPECT_FALSE(presets[1].pi.has_value());
    EXPECT_EQ(presets[1].ps, "");
    // A tab from the air cannot split the line.
    EXPECT_EQ(presets[2].ps, "KLAS\xEF\xBF\xBDSIK");
}

TEST(PresetsTest, FindsAPresetByNumberOrByItsName) {
    const std::vector<Preset> presets =
        parsePresets("# mine\n\n88900\tD302\tPOP 889\nnonsense\n93300\t-\tKlassik\n120000\t-\tOUT\n");
    ASSERT_EQ(presets.size(), 2u);
    struct Case {
        const char* name;
        uint32_t kHz;  // 0: none
        const char* error;
    };
    for (const Case& c : {Case{"1", 88900, ""}, Case{"2", 93300, ""}, Case{"pop 889", 88900, ""},
                          Case{"KLASSIK", 93300, ""},
                          Case{"3", 0, "there is no preset 3 in FILE (it holds 2)"},
                          Case{"0", 0, "there is no preset 0 in FILE (it holds 2)"},
                          Case{"JAZZ", 0, "no preset is named 'JAZZ' in FILE"}}) {
        uint32_t kHz = 0;
        const Status status = findPreset(presets, c.name, "FILE", &kHz);
        EXPECT_EQ(status.isOk(), c.kHz != 0) << c.name;
        EXPECT_EQ(kHz, c.kHz) << c.name;
        EXPECT_EQ(status.message, c.error) << c.name;
    }
}

TEST(PresetsTest, RefusesWhatIsNoPresetsFile) {
    test::TempDir dir;
    const std::string big = dir.path() + "/big";
    std::ofstream(big) << std::string(kMaxPresetsBytes + 1, '\n');
    for (const std::string& path : {dir.path() + "/missing", dir.path(), big, std::string("/dev/zero")}) {
        std::vector<Preset> presets;
        EXPECT_FALSE(loadPresets(path, &presets).isOk()) << path;
    }
}

}  // namespace
}  // namespace fmradio
