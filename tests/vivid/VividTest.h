// The fixture of the suite on vivid: skips where /dev/radio0 is not vivid's
// radio receiver (every machine but the kernel variant's VM), puts the
// device back in its default seek mode and starts a fresh fmradiod.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "Process.h"
#include "RadioHost.h"
#include "VividDevice.h"

namespace vivid {

// vivid's stations lie on whole MHz and carry RDS; between them is silence.
constexpr unsigned kStationKHz = 95000;
constexpr unsigned kOtherStationKHz = 88000;
constexpr unsigned kSilenceKHz = 95500;

class VividTest : public testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!isVivid(&why)) GTEST_SKIP() << "needs vivid's radio receiver: " << why;
        ASSERT_TRUE(setSeekMode(0));
        host = RadioHost::start(dir);
        ASSERT_NE(host, nullptr);
    }

    fmradio::test::TempDir dir;
    std::unique_ptr<RadioHost> host;
};

}  // namespace vivid
