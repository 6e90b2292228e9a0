// Frequency: the band limits, the conversion to and from tuner units, and the
// RDS reset that follows a tune.
#include <linux/videodev2.h>

#include <cerrno>
#include <cstring>

#include "ServiceTestSupport.h"

namespace fmtest {
namespace {

using FrequencyTest = ServiceTest;

// A frequency to tune and the error text expected if the service turns it down.
struct BoundCase {
    const char* name;
    unsigned int kHz;
    const char* refusal;  // null: tuned
};

// Both limits belong to the band: 87500 and 108000 are tuned, while 87499 and 108001 are not. A -1
// turns into 4294967295 as an unsigned value and is therefore refused as too high, not as too low.
const BoundCase kBounds[] = {
    {"Zero", 0, "frequency too low"},
    {"JustBelowTheBand", 87499, "frequency too low"},
    {"LowestInTheBand", 87500, nullptr},
    {"HighestInTheBand", 108000, nullptr},
    {"JustAboveTheBand", 108001, "frequency too high"},
    {"NegativeOverBinder", static_cast<unsigned int>(-1), "frequency too high"},
};

class FrequencyBoundTest : public ServiceTest, public ::testing::WithParamInterface<BoundCase> {};

TEST_P(FrequencyBoundTest, TunesOnlyWithinTheBand) {
    const BoundCase& c = GetParam();
    powerOnAndOpen();

    // The call returns true even for a refused frequency. The outcome is in event 11, whose second
    // value is 0 for success and 1 for failure.
    EXPECT_TRUE(proxy->setFMFreq(c.kHz));

    if (c.refusal == nullptr) {
        EXPECT_EQ(timeline.all(), (Records{Event(11, 0, static_cast<int>(c.kHz))}));
        EXPECT_EQ(requests(VIDIOC_S_FREQUENCY).size(), 1u);
        EXPECT_EQ(sim().state().frequencyKHz, c.kHz);
    } else {
        EXPECT_EQ(timeline.all(), (Records{Error(c.refusal), Event(11, 1, 0)}));
        // A refused frequency must be stopped in the service, before the tuner gets a request.
        EXPECT_TRUE(requestNames().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, FrequencyBoundTest, ::testing::ValuesIn(kBounds),
                         [](const ::testing::TestParamInfo<BoundCase>& info) {
                             return std::string(info.param.name);
                         });

// A frequency in kHz, the tuner units it must be sent as, and the kHz that reading it back must
// give.
struct UnitCase {
    const char* name;
    bool capLow;
    unsigned int kHz;
    uint32_t tunerUnits;
    int readBackKHz;
};

// With capLow a MHz has 16000 units, so 100100 kHz is 100100 * 16 = 1601600 and survives the round
// trip. Without it a MHz has 16 units: 100100 * 16 / 1000 = 1601.6 is cut to 1601, and 1601 * 1000
// / 16 = 100062.5 is cut again to 100062. The band limits divide evenly and lose nothing.
const UnitCase kUnits[] = {
    {"CapLow100100", true, 100100, 1601600, 100100},
    {"CapLow87500", true, 87500, 1400000, 87500},
    {"CapLow108000", true, 108000, 1728000, 108000},
    {"Coarse100100Truncates", false, 100100, 1601, 100062},
    {"Coarse87500", false, 87500, 1400, 87500},
    {"Coarse108000", false, 108000, 1728, 108000},
};

class FrequencyUnitConversionTest : public ServiceTest,
                                    public ::testing::WithParamInterface<UnitCase> {};

TEST_P(FrequencyUnitConversionTest, ConvertsBothWays) {
    const UnitCase& c = GetParam();
    tunersim::Settings settings = sim().settings();
    settings.capLow = c.capLow;
    // The setting has to be in place before the device is opened, because the service takes its
    // unit from the tuner at that point.
    ASSERT_TRUE(sim().setSettings(settings));
    powerOnAndOpen();

    proxy->setFMFreq(c.kHz);
    proxy->getFMFreq();

    v4l2_frequency expected;
    // Clearing the struct first lets memcmp check the reserved fields as well: the service must
    // send them as zero.
    memset(&expected, 0, sizeof(expected));
    expected.type = V4L2_TUNER_RADIO;
    expected.frequency = c.tunerUnits;
    const auto sets = requests(VIDIOC_S_FREQUENCY);
    ASSERT_EQ(sets.size(), 1u);
    const v4l2_frequency sent = sets[0].as<v4l2_frequency>();
    EXPECT_EQ(memcmp(&sent, &expected, sizeof(expected)), 0) << "frequency " << sent.frequency;
    v4l2_frequency zero;
    memset(&zero, 0, sizeof(zero));
    const auto gets = requests(VIDIOC_G_FREQUENCY);
    ASSERT_EQ(gets.size(), 1u);
    const v4l2_frequency asked = gets[0].as<v4l2_frequency>();
    // The request to read the frequency goes out entirely zero, even in the type, which the
    // request to set it fills with V4L2_TUNER_RADIO.
    EXPECT_EQ(memcmp(&asked, &zero, sizeof(zero)), 0);
    EXPECT_EQ(timeline.calls(),
              (Records{Event(11, 0, static_cast<int>(c.kHz)), Event(10, 0, c.readBackKHz)}));
}

INSTANTIATE_TEST_SUITE_P(BothUnits, FrequencyUnitConversionTest, ::testing::ValuesIn(kUnits),
                         [](const ::testing::TestParamInfo<UnitCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(FrequencyTest, AClosedRadioIsReportedBeforeABadFrequency) {
    // 1 kHz is also below the band, so the log line shows which check comes first.
    EXPECT_TRUE(proxy->setFMFreq(1));
    EXPECT_TRUE(proxy->getFMFreq());

    EXPECT_EQ(timeline.all(), (Records{Error("The device hasn't been opened yet!"), Event(11, 1, 0),
                                       Error("The device hasn't been opened yet!"), Event(10, 1, 0)}));
    EXPECT_TRUE(requestNames().empty());
}

TEST_F(FrequencyTest, TunerRefusalsAreReported) {
    powerOnAndOpen();
    sim().failRequest(VIDIOC_S_FREQUENCY, EINVAL);
    sim().failRequest(VIDIOC_G_FREQUENCY, EIO);

    // 98100 lies within the band, so the failure can come only from the tuner's refusal.
    EXPECT_TRUE(proxy->setFMFreq(98100));
    EXPECT_TRUE(proxy->getFMFreq());

    EXPECT_EQ(timeline.all(), (Records{Error("Failed to set frequency"), Event(11, 1, 0),
                                       Error("Failed to get the freqency"), Event(10, 1, 0)}));
}

TEST_F(FrequencyTest, WithoutAClientTheTunerIsStillTuned) {
    powerOnAndOpen();
    proxy->setFMRadioClient(nullptr);

    EXPECT_TRUE(proxy->setFMFreq(98100));

    EXPECT_EQ(sim().state().frequencyKHz, 98100u);
    EXPECT_EQ(timeline.calls(), Records{});
}

TEST_F(FrequencyTest, OnceAnRdsThreadExistsATuneSendsTheEmptyPacketFirst) {
    powerOnAndOpen();
    enableRdsAndWait();
    timeline.clear();

    proxy->setFMFreq(100100);
    proxy->disableRds();
    proxy->setFMFreq(98100);

    // The first empty packet belongs to the tune to 100100, the second to disableRds() and the
    // third to the tune to 98100. Disabling RDS thus does not stop later tunes from sending the
    // packet.
    EXPECT_EQ(timeline.calls(), (Records{EmptyPacket(), Event(11, 0, 100100), EmptyPacket(),
                                         EmptyPacket(), Event(11, 0, 98100)}));
}

}  // namespace
}  // namespace fmtest
