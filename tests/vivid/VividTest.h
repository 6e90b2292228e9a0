// The fixtures of the suite on vivid: skip where /dev/radio0 is not vivid's
// radio receiver (every machine but the kernel variant's VM) and start a
// fresh host of the service. vivid stays at its defaults, as a user has it,
// except in a case about one of its seek modes (SeekModeTest), which puts
// the mode back as it found it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "Process.h"
#include "RadioHost.h"
#include "VividDevice.h"

namespace vivid {

// vivid's stations lie on every whole MHz and carry RDS; between them is
// silence.
constexpr unsigned kStationKHz = 95000;
constexpr unsigned kOtherStationKHz = 88000;
constexpr unsigned kSilenceKHz = 95500;

// The stations vivid transmits in the FM band, 88 to 108 MHz, in kHz.
std::vector<unsigned> vividStations();

class VividTest : public testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!isVivid(&why)) GTEST_SKIP() << "needs vivid's radio receiver: " << why;
        host = RadioHost::start(dir);
        ASSERT_NE(host, nullptr);
    }

    fmradio::test::TempDir dir;
    std::unique_ptr<RadioHost> host;
};

// One of vivid's seek modes, or none: vivid's default, left alone.
struct SeekMode {
    const char* name;
    int mode;  // -1: not set
};
constexpr SeekMode kSeekModes[] = {{"Default", -1}, {"Bounded", 0}, {"WrapAround", 1}, {"Both", 2}};
std::string seekModeName(const testing::TestParamInfo<SeekMode>& info);
void PrintTo(const SeekMode& mode, std::ostream* out);

class SeekModeTest : public VividTest, public testing::WithParamInterface<SeekMode> {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    int mFound = -1;
};

}  // namespace vivid
