// Audio and reception settings: mute, antenna, output mode, and the
// placeholders that always report failure.
#include <linux/videodev2.h>

#include <cerrno>
#include <cstring>

#include "ServiceTestSupport.h"

namespace fmtest {
namespace {

// A control in the driver's private range, for which the V4L2 header has no name of its own, so
// the antenna tests compare the id of the request with this sum.
constexpr uint32_t kAntennaControl = V4L2_CID_PRIVATE_BASE + 3;

using SettingsTest = ServiceTest;

// The pair is the mode given to setFMMute() and the value the mute control must get. The two run
// opposite ways: mode 0 writes 1 (muted), mode 1 writes 0.
class MuteTest : public ServiceTest, public ::testing::WithParamInterface<std::pair<int, int32_t>> {};

TEST_P(MuteTest, ZeroMutesAnythingElseTurnsTheSoundOn) {
    const auto [mode, control] = GetParam();
    powerOnAndOpen();

    EXPECT_TRUE(proxy->setFMMute(static_cast<MUTE_MODE>(mode)));

    const auto sets = requests(VIDIOC_S_CTRL);
    // An assertion, not an expectation, since sets[0] is read next and must exist.
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].as<v4l2_control>().id, static_cast<uint32_t>(V4L2_CID_AUDIO_MUTE));
    EXPECT_EQ(sets[0].as<v4l2_control>().value, control);
    EXPECT_EQ(sim().state().muted, control == 1);
    // The second number of an event is 0 for success and 1 for failure. Comparing the whole
    // timeline also proves that nothing else was logged or sent.
    EXPECT_EQ(timeline.all(), (Records{Event(9, 0)}));
}

// 5 and -1 lie outside the two modes and still write 0: the choice is a test against zero, not a
// range check.
INSTANTIATE_TEST_SUITE_P(Modes, MuteTest,
                         ::testing::Values(std::make_pair(0, 1), std::make_pair(1, 0),
                                           std::make_pair(5, 0), std::make_pair(-1, 0)));

TEST_F(SettingsTest, MuteReportsARefusal) {
    powerOnAndOpen();
    // Set after the opening, so that the refusal can only meet the mute request.
    sim().failRequest(VIDIOC_S_CTRL, EINVAL);
    // The call answers true even when the device refuses; the failure shows only in the log and in
    // the event's status.
    EXPECT_TRUE(proxy->setFMMute(FM_MUTE));

    EXPECT_EQ(timeline.all(), (Records{Error("Failed to mute the device"), Event(9, 1)}));
}

TEST_F(SettingsTest, MuteOnAClosedRadioSendsFailure) {
    EXPECT_TRUE(proxy->setFMMute(FM_UNMUTE));

    EXPECT_EQ(timeline.all(), (Records{Error("The device hasn't been opened yet!"), Event(9, 1)}));
    EXPECT_TRUE(requestNames().empty());
}

// The pair is the antenna asked for and the control value expected.
class AntennaTest : public ServiceTest,
                    public ::testing::WithParamInterface<std::pair<unsigned int, int32_t>> {};

TEST_P(AntennaTest, OneSelectsTwoAnythingElseZero) {
    const auto [antenna, control] = GetParam();
    powerOnAndOpen();

    EXPECT_TRUE(proxy->setAntenna(antenna));

    const auto sets = requests(VIDIOC_S_CTRL);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].as<v4l2_control>().id, kAntennaControl);
    EXPECT_EQ(sets[0].as<v4l2_control>().value, control);
    EXPECT_EQ(sim().state().antenna, static_cast<uint32_t>(control));
    // Unlike mute, the antenna sends no event, so the return value alone tells the caller how it
    // went.
    EXPECT_EQ(timeline.all(), (Records{Info("setAntenna ctrl value: " + std::to_string(control))}));
}

// The argument isn't the control value: 1 writes 2, while 2 writes 0.
INSTANTIATE_TEST_SUITE_P(Values, AntennaTest,
                         ::testing::Values(std::make_pair(1u, 2), std::make_pair(0u, 0),
                                           std::make_pair(2u, 0), std::make_pair(7u, 0)));

TEST_F(SettingsTest, AntennaAnswersFalseOnAClosedRadioWithoutTryingIt) {
    EXPECT_FALSE(proxy->setAntenna(1));

    EXPECT_EQ(timeline.all(), (Records{Error("The device hasn't been opened yet!")}));
    EXPECT_TRUE(requestNames().empty());
}

TEST_F(SettingsTest, AntennaAnswersFalseWhenRefused) {
    powerOnAndOpen();
    sim().failRequest(VIDIOC_S_CTRL, EINVAL);

    EXPECT_FALSE(proxy->setAntenna(1));

    // The value is logged before the request is made, so the line for 2 (from antenna 1) appears
    // even when the request fails.
    EXPECT_EQ(timeline.all(),
              (Records{Info("setAntenna ctrl value: 2"), Error("Failed to set antenna")}));
}

class OutputModeTest : public ServiceTest,
                       public ::testing::WithParamInterface<std::pair<unsigned int, uint32_t>> {};

TEST_P(OutputModeTest, OneIsMonoAnythingElseStereo) {
    const auto [mode, audmode] = GetParam();
    powerOnAndOpen();

    EXPECT_TRUE(proxy->setFMOutputMode(mode));

    v4l2_tuner expected;
    // The structs are compared byte by byte, so every field not set here, reserved ones included,
    // must be zero in the request too.
    memset(&expected, 0, sizeof(expected));
    expected.audmode = audmode;
    expected.signal = 15;
    const auto sets = requests(VIDIOC_S_TUNER);
    ASSERT_EQ(sets.size(), 1u);
    const v4l2_tuner sent = sets[0].as<v4l2_tuner>();
    EXPECT_EQ(memcmp(&sent, &expected, sizeof(expected)), 0)
        << "audmode " << sent.audmode << ", signal " << sent.signal;
    EXPECT_EQ(sim().state().audmode, audmode);
    // The service's own record of the mode must agree with the device's.
    EXPECT_EQ(state()["audioMode"], std::to_string(audmode));
    EXPECT_EQ(timeline.all(), (Records{Event(21, 0)}));
}

// Mode 0 gives audmode 1 (stereo), though 0 is V4L2's own number for mono; only mode 1 gives 0.
INSTANTIATE_TEST_SUITE_P(Modes, OutputModeTest,
                         ::testing::Values(std::make_pair(1u, 0u), std::make_pair(2u, 1u),
                                           std::make_pair(0u, 1u), std::make_pair(9u, 1u)));

TEST_F(SettingsTest, OutputModeSetWhileClosedFailsButOpensInThatMode) {
    // Answers false and sends a failed event, yet the mode is kept: the opening below sends it to
    // the tuner.
    EXPECT_FALSE(proxy->setFMOutputMode(1));
    EXPECT_EQ(timeline.all(), (Records{Error("setFMOutputMode error 1"), Event(21, 1)}));

    proxy->powerOnChip();
    proxy->openFMRadio();

    const auto sets = requests(VIDIOC_S_TUNER);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].as<v4l2_tuner>().audmode, static_cast<uint32_t>(V4L2_TUNER_MODE_MONO));
}

struct Placeholder {
    const char* name;
    std::function<bool(IFMRadioService&)> call;
    // The code of the one event the call must send, with status 1.
    int event;
};

const Placeholder kPlaceholders[] = {
    {"getFMBand", [](IFMRadioService& s) { return s.getFMBand(); }, 4},
    {"setFMBand", [](IFMRadioService& s) { return s.setFMBand(RADIO_BAND(1)); }, 5},
    {"getFMAudioMode", [](IFMRadioService& s) { return s.getFMAudioMode(); }, 6},
    {"setFMAudioMode", [](IFMRadioService& s) { return s.setFMAudioMode(AUDIO_MODE(1)); }, 7},
    {"isMuteFM", [](IFMRadioService& s) { return s.isMuteFM(); }, 8},
    {"stopSeekFM", [](IFMRadioService& s) { return s.stopSeekFM(); }, 13},
    {"getFMVolume", [](IFMRadioService& s) { return s.getFMVolume(); }, 14},
    {"setFMVolume", [](IFMRadioService& s) { return s.setFMVolume(7); }, 15},
    {"setEmphasisFilter", [](IFMRadioService& s) { return s.setEmphasisFilter(EMPHASIS_FILTER(1)); },
     18},
};

class PlaceholderTest : public ServiceTest, public ::testing::WithParamInterface<Placeholder> {};

TEST_P(PlaceholderTest, ReportsFailureAndTouchesNoDevice) {
    powerOnAndOpen();
    // Gives the radio a muted state, so isMuteFM() reports failure even when there is something to
    // tell. Its event and its request are then cleared, or they would count as the placeholder's.
    proxy->setFMMute(FM_MUTE);
    timeline.clear();
    sim().clearJournal();

    // True means only that the call was answered; the failure is in the event.
    EXPECT_TRUE(GetParam().call(*proxy));

    EXPECT_EQ(timeline.all(), (Records{Event(GetParam().event, 1)}));
    EXPECT_TRUE(requestNames().empty());
}

INSTANTIATE_TEST_SUITE_P(EachOperation, PlaceholderTest, ::testing::ValuesIn(kPlaceholders),
                         [](const ::testing::TestParamInfo<Placeholder>& info) {
                             // Test names must be unique and made of letters, digits or
                             // underscores, so each name in the table must be too.
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace fmtest
