/*
 * Lists the stations and runs a case under one seek mode, which SetUp() sets on the device after
 * noting the one it found, for TearDown() to restore.
 */
#include "VividTest.h"

namespace vivid {

std::vector<unsigned> vividStations() {
    std::vector<unsigned> stations;
    for (unsigned kHz = 88000; kHz <= 108000; kHz += 1000) stations.push_back(kHz);
    return stations;
}

std::string seekModeName(const testing::TestParamInfo<SeekMode>& info) {
    return info.param.name;
}

void PrintTo(const SeekMode& mode, std::ostream* out) {
    *out << mode.name;
}

void SeekModeTest::SetUp() {
    VividTest::SetUp();
    // A skip or fatal failure in the base SetUp() only returns from that function, so it has to be
    // checked here.
    if (IsSkipped() || HasFatalFailure()) return;
    mFound = seekMode();
    ASSERT_GE(mFound, 0) << "vivid's seek mode cannot be read";
    if (GetParam().mode >= 0) {
        ASSERT_TRUE(setSeekMode(GetParam().mode));
    } else {
        // Every case that sets a mode puts it back: this is the VM's fresh vivid.
        ASSERT_EQ(mFound, 0) << "vivid's default seek mode is Bounded";
    }
}

void SeekModeTest::TearDown() {
    // mFound is still -1 when SetUp() stopped before reading the mode; the device is then left
    // alone.
    if (mFound >= 0 && seekMode() != mFound) {
        EXPECT_TRUE(setSeekMode(mFound));
    }
}

}  // namespace vivid
