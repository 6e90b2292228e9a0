// The search by signal over a tuner whose signal the test draws: vivid's
// stations (full signal on each whole MHz, nothing between), stations whose
// signal spreads over the channels beside them, weak ones and a Ctrl-C.
#include "fmradio/SignalSearch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

namespace fmradio {
namespace {

// A tuner whose signal at each frequency is `signalAt`.
class DrawnTuner : public SignalProbe {
public:
    explicit DrawnTuner(std::function<uint32_t(uint32_t)> signalAt, uint32_t tunedKHz = 87500)
        : mSignalAt(std::move(signalAt)), tunedKHz(tunedKHz) {}

    Status tune(uint32_t kHz) override {
        if (++tunes == interruptAtTune) return Status::interrupted();
        tunedKHz = kHz;
        return Status::ok();
    }
    Status reception(Reception* reception) override {
        *reception = Reception{mSignalAt(tunedKHz), true};
        return Status::ok();
    }

private:
    std::function<uint32_t(uint32_t)> mSignalAt;

public:
    uint32_t tunedKHz;
    unsigned tunes = 0;
    unsigned interruptAtTune = 0;  // 0: never
};

// vivid's: 65535 on every whole MHz, 0 elsewhere.
uint32_t vivid(uint32_t kHz) {
    return kHz % 1000 == 0 ? 65535 : 0;
}

// The simulator's: a station's strength falls off linearly to 0 at 200 kHz.
std::function<uint32_t(uint32_t)> spreading(std::vector<std::pair<uint32_t, uint32_t>> stations) {
    return [stations](uint32_t kHz) {
        uint32_t best = 0;
        for (const auto& [at, strength] : stations) {
            const uint32_t d =
                static_cast<uint32_t>(std::abs(static_cast<int>(kHz) - static_cast<int>(at)));
            if (d < 200) best = std::max(best, strength * (200 - d) / 200);
        }
        return best;
    };
}

std::vector<uint32_t> scan(DrawnTuner& tuner, uint32_t threshold, Status* status = nullptr) {
    std::vector<uint32_t> found;
    const Status result = scanBySignal(
        tuner, threshold, [&](const FoundStation& s) { found.push_back(s.frequencyKHz); }, nullptr);
    if (status != nullptr)
        *status = result;
    else
        EXPECT_TRUE(result.isOk());
    return found;
}

TEST(SignalSearchTest, AScanOfVividListsEachWholeMHzOnceInOnePass) {
    DrawnTuner tuner(vivid);
    std::vector<uint32_t> expected;
    for (uint32_t kHz = 88000; kHz <= 108000; kHz += 1000) expected.push_back(kHz);
    EXPECT_EQ(scan(tuner, 15), expected);
    // Every channel of the band once: 87.5 to 108.0 MHz.
    EXPECT_EQ(tuner.tunes, 206u);
}

TEST(SignalSearchTest, AStationHeardOnTheChannelsBesideItCountsOnceWhereItPeaks) {
    // 97.25 MHz lies between two channels that hear it alike: the lower one
    // stands for it.
    DrawnTuner tuner(spreading({{88900, 48000}, {97250, 22300}, {97800, 30000}, {107900, 28800}}));
    EXPECT_EQ(scan(tuner, 15), (std::vector<uint32_t>{88900, 97200, 97800, 107900}));
}

TEST(SignalSearchTest, AScanPassesStationsBelowTheThresholdAndNeverListsSilence) {
    DrawnTuner weak(spreading({{90400, 11100}, {93300, 55000}}));
    EXPECT_EQ(scan(weak, 20000), (std::vector<uint32_t>{93300}));
    DrawnTuner silent([](uint32_t) { return 0u; });
    EXPECT_TRUE(scan(silent, 0).empty());
}

TEST(SignalSearchTest, AStoppedScanHasToldTheStationsFoundBeforeTheStop) {
    DrawnTuner tuner(vivid);
    // The 30th channel is 90.4 MHz: 88, 89 and 90 MHz are found and judged by
    // then (90.0 once 90.1 was read), 91 MHz is not reached.
    tuner.interruptAtTune = 30;
    Status status;
    EXPECT_EQ(scan(tuner, 15, &status), (std::vector<uint32_t>{88000, 89000, 90000}));
    EXPECT_EQ(status.code, Status::Code::Interrupted);
}

struct Seek {
    const char* name;
    uint32_t fromKHz;
    bool up;
    std::optional<uint32_t> foundKHz;
};

void PrintTo(const Seek& s, std::ostream* os) {
    *os << s.name;
}

class SignalSeekTest : public testing::TestWithParam<Seek> {};

TEST_P(SignalSeekTest, LandsOnTheNextStationAsAWrappingHardwareSeekWould) {
    DrawnTuner tuner(vivid, GetParam().fromKHz);
    std::optional<FoundStation> found;
    ASSERT_TRUE(seekBySignal(tuner, GetParam().fromKHz, GetParam().up, 15, &found).isOk());
    ASSERT_EQ(found.has_value(), GetParam().foundKHz.has_value());
    if (found) {
        EXPECT_EQ(found->frequencyKHz, *GetParam().foundKHz);
        EXPECT_EQ(found->reception.signal, 65535u);
    }
    // On the station found, or back where it started.
    EXPECT_EQ(tuner.tunedKHz, GetParam().foundKHz.value_or(GetParam().fromKHz));
}

INSTANTIATE_TEST_SUITE_P(Seeks, SignalSeekTest,
                         testing::Values(Seek{"UpFromAStation", 95000, true, 96000},
                                         Seek{"DownFromAStation", 95000, false, 94000},
                                         Seek{"UpBetweenStations", 95500, true, 96000},
                                         Seek{"DownBetweenStations", 95500, false, 95000},
                                         Seek{"UpPastTheTop", 107500, true, 108000},
                                         Seek{"UpFromTheTopWraps", 108000, true, 88000},
                                         Seek{"DownFromTheBottomWraps", 88000, false, 108000},
                                         Seek{"DownFromTheBandsStart", 87500, false, 108000}),
                         [](const testing::TestParamInfo<Seek>& info) {
                             return std::string(info.param.name);
                         });

TEST(SignalSearchTest, ASeekFindsNoStationWhereTheBandHoldsNoneButTheOneTuned) {
    DrawnTuner tuner(spreading({{93300, 55000}}), 93300);
    std::optional<FoundStation> found;
    ASSERT_TRUE(seekBySignal(tuner, 93300, true, 15, &found).isOk());
    EXPECT_FALSE(found.has_value());
    EXPECT_EQ(tuner.tunedKHz, 93300u);
    // Once round the band, no more.
    EXPECT_LE(tuner.tunes, 206u);
}

TEST(SignalSearchTest, ASeekStopsAtTheStationNotOnTheChannelsItSpreadsTo) {
    DrawnTuner tuner(spreading({{88900, 48000}, {93300, 55000}}), 88900);
    std::optional<FoundStation> found;
    ASSERT_TRUE(seekBySignal(tuner, 88900, true, 15, &found).isOk());
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->frequencyKHz, 93300u);
    EXPECT_EQ(found->reception.signal, 55000u);
    ASSERT_TRUE(seekBySignal(tuner, 93300, false, 15, &found).isOk());
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->frequencyKHz, 88900u);
}

}  // namespace
}  // namespace fmradio
