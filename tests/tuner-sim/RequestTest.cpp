// The V4L2 requests the tuner answers, their checks, and injected failures.
#include <fcntl.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <string>

#include "TunerFixture.h"

namespace tunersim::test {
namespace {

// Sends the tuner one V4L2 request after another on a descriptor opened in SetUp, and checks three
// things: the reply, the simulator's own state and the journal of what was sent. Plain tests cover
// single behaviours, while the parameterized fixtures build on this one and run one body over a
// table of units, receptions, controls or requests. Settings are changed after the descriptor is
// open, so the tests also rely on a change reaching descriptors already in use. A refused or
// failed request has to leave the tuner's state as it was, which several tests confirm by reading
// it back.
class RequestTest : public TunerFixture {
protected:
    void SetUp() override {
        TunerFixture::SetUp();
        mFd = openTuner();
    }
    int mFd = -1;
};

TEST_F(RequestTest, QueryCapDescribesARadioTuner) {
    v4l2_capability cap{};
    ASSERT_EQ(request(mFd, VIDIOC_QUERYCAP, &cap).value, 0);
    // device_caps describes this node alone. capabilities must repeat those bits and add
    // V4L2_CAP_DEVICE_CAPS, the flag that tells a caller device_caps is filled in.
    const uint32_t expected = V4L2_CAP_TUNER | V4L2_CAP_RADIO | V4L2_CAP_READWRITE |
                              V4L2_CAP_RDS_CAPTURE | V4L2_CAP_HW_FREQ_SEEK;
    EXPECT_EQ(cap.device_caps, expected);
    EXPECT_EQ(cap.capabilities, expected | V4L2_CAP_DEVICE_CAPS);
    EXPECT_STREQ(reinterpret_cast<const char*>(cap.driver), "tuner-sim");
}

TEST_F(RequestTest, ADeviceThatIsNotATunerAnswersOnlyQueryCap) {
    // The descriptor was opened while the device was still a tuner, so the new answers must come
    // from the current setting and not from anything fixed at open.
    changeSettings([](Settings& s) { s.notATuner = true; });
    v4l2_capability cap{};
    ASSERT_EQ(request(mFd, VIDIOC_QUERYCAP, &cap).value, 0);
    EXPECT_EQ(cap.capabilities & V4L2_CAP_TUNER, 0u);
    EXPECT_NE(cap.capabilities & V4L2_CAP_VIDEO_CAPTURE, 0u);
    v4l2_tuner tuner{};
    EXPECT_EQ(request(mFd, VIDIOC_G_TUNER, &tuner).error, ENOTTY);
    v4l2_frequency frequency{};
    EXPECT_EQ(request(mFd, VIDIOC_G_FREQUENCY, &frequency).error, ENOTTY);
}

// One frequency unit and the band limits expressed in it. With CAP_LOW a unit is 62.5 Hz, so 1 kHz
// is 16 units; without it a unit is 62.5 kHz, so 1 MHz is 16 units.
struct Unit {
    bool capLow;
    uint32_t low;
    uint32_t high;
    // GoogleTest finds this by argument-dependent lookup and uses it to print the parameter when a
    // test fails.
    friend void PrintTo(const Unit& u, std::ostream* os) {
        *os << (u.capLow ? "CAP_LOW" : "no CAP_LOW");
    }
};

class UnitTest : public RequestTest, public ::testing::WithParamInterface<Unit> {
protected:
    void SetUp() override {
        // The base SetUp must run first, since it prepares the simulator whose settings the next
        // line changes.
        RequestTest::SetUp();
        changeSettings([](Settings& s) { s.capLow = GetParam().capLow; });
    }
    // Sends the value untouched, so the limits are tested in the tuner's own unit without the
    // rounding that setFrequencyKHz brings in.
    Result setRaw(uint32_t value) {
        v4l2_frequency frequency{};
        frequency.type = V4L2_TUNER_RADIO;
        frequency.frequency = value;
        return request(mFd, VIDIOC_S_FREQUENCY, &frequency);
    }
    uint32_t getRaw() {
        // The type starts at zero, which is not V4L2_TUNER_RADIO, so the check below passes only
        // if the tuner filled it in.
        v4l2_frequency frequency{};
        EXPECT_EQ(request(mFd, VIDIOC_G_FREQUENCY, &frequency).value, 0);
        EXPECT_EQ(frequency.type, V4L2_TUNER_RADIO);
        return frequency.frequency;
    }
};

TEST_P(UnitTest, ReportsTheBandInTheCurrentUnit) {
    const v4l2_tuner tuner = getTuner(mFd);
    EXPECT_EQ((tuner.capability & V4L2_TUNER_CAP_LOW) != 0, GetParam().capLow);
    EXPECT_NE(tuner.capability & V4L2_TUNER_CAP_RDS, 0u);
    EXPECT_NE(tuner.capability & V4L2_TUNER_CAP_HWSEEK_WRAP, 0u);
    EXPECT_EQ(tuner.rangelow, GetParam().low);
    EXPECT_EQ(tuner.rangehigh, GetParam().high);
    EXPECT_EQ(tuner.type, V4L2_TUNER_RADIO);
}

TEST_P(UnitTest, RangeChecksFrequenciesInTheCurrentUnit) {
    // One unit outside either edge must already fail: 1399 and 1729 in the coarse unit. Both edges
    // themselves are valid, as the loop below shows.
    EXPECT_EQ(setRaw(GetParam().low - 1).error, EINVAL);
    EXPECT_EQ(setRaw(GetParam().high + 1).error, EINVAL);
    EXPECT_EQ(setRaw(0).error, EINVAL);
    // The midpoint is 1564 in the coarse unit and 1564000 with CAP_LOW; the sum stays far below
    // the 32-bit limit.
    for (uint32_t value : {GetParam().low, GetParam().high, (GetParam().low + GetParam().high) / 2}) {
        ASSERT_EQ(setRaw(value).value, 0) << value;
        EXPECT_EQ(getRaw(), value);
        EXPECT_EQ(sim().state().frequency, value);
    }
}

TEST_P(UnitTest, ConvertsKilohertzTheWayTheServiceDoes) {
    // kHz x units-per-MHz / 1000, truncated: 98100 kHz is 1569 in 62.5 kHz units.
    ASSERT_EQ(setFrequencyKHz(mFd, 98100).value, 0);
    EXPECT_EQ(getRaw(), GetParam().capLow ? 98100u * 16 : 1569u);
    // The coarse unit loses precision twice: 98100 kHz becomes 1569 units, and 1569 x 1000 / 16 is
    // 98062.5, cut to 98062 kHz. With CAP_LOW the value is a whole 1569600 units and comes back
    // exact.
    EXPECT_EQ(sim().state().frequencyKHz, GetParam().capLow ? 98100u : 98062u);
}

// The same band in both units: 87500 x 16 is 1400000 and 108000 x 16 is 1728000, against 87.5 x 16
// = 1400 and 108 x 16 = 1728.
INSTANTIATE_TEST_SUITE_P(BothUnits, UnitTest,
                         ::testing::Values(Unit{true, 87500 * 16, 108000 * 16},
                                           Unit{false, 1400, 1728}),
                         [](const auto& info) {
                             return std::string(info.param.capLow ? "CapLow" : "Coarse");
                         });

TEST_F(RequestTest, RefusesAnotherTunerOrType) {
    v4l2_frequency frequency{};
    frequency.tuner = 1;
    frequency.type = V4L2_TUNER_RADIO;
    frequency.frequency = 88000 * 16;
    EXPECT_EQ(request(mFd, VIDIOC_S_FREQUENCY, &frequency).error, EINVAL);
    EXPECT_EQ(request(mFd, VIDIOC_G_FREQUENCY, &frequency).error, EINVAL);
    // The tuner number is valid again, so the wrong type alone has to cause the next refusal.
    frequency.tuner = 0;
    frequency.type = V4L2_TUNER_ANALOG_TV;
    EXPECT_EQ(request(mFd, VIDIOC_S_FREQUENCY, &frequency).error, EINVAL);
    v4l2_tuner tuner{};
    tuner.index = 1;
    EXPECT_EQ(request(mFd, VIDIOC_G_TUNER, &tuner).error, EINVAL);
    EXPECT_EQ(request(mFd, VIDIOC_S_TUNER, &tuner).error, EINVAL);
    // 87500 kHz is where the tuner starts, so none of the refused calls moved it.
    EXPECT_EQ(sim().state().frequencyKHz, 87500u);
}

// A tuned frequency with the signal and subchannels expected there. The signals in the table fit a
// strength that falls evenly with distance and reaches zero 200 kHz away: 25 kHz from the station
// of strength 40 gives 40 x 175 / 200 = 35, and 100 kHz from the one of strength 60 gives 30.
struct Reception {
    uint32_t kHz;
    int32_t signal;
    uint32_t rxsubchans;
    friend void PrintTo(const Reception& r, std::ostream* os) { *os << r.kHz << " kHz"; }
};

class ReceptionTest : public RequestTest, public ::testing::WithParamInterface<Reception> {};

TEST_P(ReceptionTest, ReportsSignalAndSubchannelsOfTheTunedFrequency) {
    ASSERT_EQ(setFrequencyKHz(mFd, GetParam().kHz).value, 0);
    const v4l2_tuner tuner = getTuner(mFd);
    EXPECT_EQ(tuner.signal, GetParam().signal);
    EXPECT_EQ(tuner.rxsubchans, GetParam().rxsubchans);
}

// Stereo and RDS are reported only close to a station. At 25 kHz off both remain, while at 50 kHz
// off the tuner reports mono although the signal is still 30.
constexpr uint32_t kStereoRds = V4L2_TUNER_SUB_STEREO | V4L2_TUNER_SUB_RDS;

INSTANTIATE_TEST_SUITE_P(
    AcrossTheBand, ReceptionTest,
    ::testing::Values(Reception{88000, 40, kStereoRds},           // on a station
                      Reception{88025, 35, kStereoRds},           // still on it, weaker
                      Reception{87950, 30, V4L2_TUNER_SUB_MONO},  // 50 kHz off: between
                      Reception{88200, 0, V4L2_TUNER_SUB_MONO},   // out of its reach
                      Reception{96000, 30, V4L2_TUNER_SUB_MONO | V4L2_TUNER_SUB_RDS},
                      Reception{100000, 25, V4L2_TUNER_SUB_STEREO},  // no RDS
                      Reception{103900, 30, V4L2_TUNER_SUB_MONO}));

TEST_F(RequestTest, SetTunerKeepsTheAudioModeAndTheSeekThreshold) {
    v4l2_tuner tuner{};
    tuner.audmode = V4L2_TUNER_MODE_STEREO;
    // In VIDIOC_S_TUNER the signal field carries the seek threshold, whereas VIDIOC_G_TUNER
    // returns the reception strength in the same field.
    tuner.signal = 15;
    ASSERT_EQ(request(mFd, VIDIOC_S_TUNER, &tuner).value, 0);
    EXPECT_EQ(sim().state().seekThreshold, 15);
    EXPECT_EQ(getTuner(mFd).audmode, V4L2_TUNER_MODE_STEREO);

    const auto sent = sim().requests(VIDIOC_S_TUNER);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].as<v4l2_tuner>().signal, 15);
    EXPECT_EQ(sent[0].as<v4l2_tuner>().audmode, 1u);

    // The order matters: mono is in force when LANG1 is asked for, so reading stereo afterwards
    // proves that LANG1 is turned into stereo and not merely ignored.
    for (auto [asked, kept] : {std::pair{V4L2_TUNER_MODE_MONO, V4L2_TUNER_MODE_MONO},
                               std::pair{V4L2_TUNER_MODE_LANG1, V4L2_TUNER_MODE_STEREO}}) {
        tuner.audmode = asked;
        ASSERT_EQ(request(mFd, VIDIOC_S_TUNER, &tuner).value, 0);
        EXPECT_EQ(sim().state().audmode, kept);
        EXPECT_EQ(getTuner(mFd).audmode, kept);
    }
}

TEST_F(RequestTest, JournalsTheArgumentAsSentBeforeItIsFilled) {
    v4l2_tuner tuner;
    // A recognisable fill makes bytes sent by the caller distinct from bytes written by the tuner.
    // The index is then set to 0, because another tuner number would be refused with EINVAL.
    std::memset(&tuner, 0xA5, sizeof tuner);
    tuner.index = 0;
    ASSERT_EQ(request(mFd, VIDIOC_G_TUNER, &tuner).value, 0);
    EXPECT_EQ(tuner.type, V4L2_TUNER_RADIO);
    const auto sent = sim().requests(VIDIOC_G_TUNER);
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].argument.size(), sizeof(v4l2_tuner));
    // The last byte and the signal still hold the fill, so the journal copied the whole structure
    // before the answer was written into it.
    EXPECT_EQ(sent[0].argument[sizeof(v4l2_tuner) - 1], 0xA5);
    EXPECT_EQ(sent[0].as<v4l2_tuner>().signal, static_cast<int32_t>(0xA5A5A5A5));
    EXPECT_TRUE(sent[0].finished);
    EXPECT_EQ(sent[0].result, 0);
}

// A control to set and the errno expected, with 0 meaning that it is accepted.
struct Control {
    uint32_t id;
    int32_t value;
    int error;
    // The id is printed in hex, and the stream is put back to decimal so that the value and later
    // output are not affected.
    friend void PrintTo(const Control& c, std::ostream* os) {
        *os << "control " << std::hex << c.id << std::dec << " value " << c.value;
    }
};

class ControlTest : public RequestTest, public ::testing::WithParamInterface<Control> {};

TEST_P(ControlTest, SetsAndReadsBackMuteAndAntennaAndRefusesTheRest) {
    v4l2_control control{GetParam().id, GetParam().value};
    EXPECT_EQ(request(mFd, VIDIOC_S_CTRL, &control).error, GetParam().error);
    const TunerState state = sim().state();
    if (GetParam().error == 0 && GetParam().id == V4L2_CID_AUDIO_MUTE) {
        EXPECT_EQ(state.muted, GetParam().value != 0);
    }
    if (GetParam().error == 0 && GetParam().id == kAntennaControl) {
        EXPECT_EQ(state.antenna, static_cast<uint32_t>(GetParam().value));
    }
    // A refused control must leave the starting state: not muted, antenna 0.
    if (GetParam().error != 0) {
        EXPECT_FALSE(state.muted);
        EXPECT_EQ(state.antenna, 0u);
    }
    const auto sent = sim().requests(VIDIOC_S_CTRL);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].as<v4l2_control>().id, GetParam().id);
    EXPECT_EQ(sent[0].as<v4l2_control>().value, GetParam().value);
    EXPECT_EQ(sent[0].error, GetParam().error);
    // The value starts at -1, which no row of the table uses, so a match below must come from the
    // tuner.
    v4l2_control read{GetParam().id, -1};
    // Reading depends on the id alone. Setting antenna 1 fails with EINVAL, yet reading the
    // antenna control afterwards still succeeds.
    const bool known = GetParam().id == V4L2_CID_AUDIO_MUTE || GetParam().id == kAntennaControl;
    EXPECT_EQ(request(mFd, VIDIOC_G_CTRL, &read).error, known ? 0 : EINVAL);
    if (GetParam().error == 0) {
        EXPECT_EQ(read.value, GetParam().value);
    }
}

// The antenna control takes 0 and 2 but neither 1 nor 3, so a plain range check would not pass
// these rows.
INSTANTIATE_TEST_SUITE_P(
    Controls, ControlTest,
    ::testing::Values(Control{V4L2_CID_AUDIO_MUTE, 1, 0}, Control{V4L2_CID_AUDIO_MUTE, 0, 0},
                      Control{kAntennaControl, 0, 0}, Control{kAntennaControl, 2, 0},
                      Control{kAntennaControl, 1, EINVAL}, Control{kAntennaControl, 3, EINVAL},
                      Control{V4L2_CID_AUDIO_VOLUME, 5, EINVAL}));

class UnknownRequestTest : public RequestTest, public ::testing::WithParamInterface<unsigned long> {};

TEST_P(UnknownRequestTest, AnswersEnotty) {
    uint8_t argument[256] = {};
    EXPECT_EQ(request(mFd, GetParam(), argument).error, ENOTTY);
    const auto sent = sim().requests(GetParam());
    ASSERT_EQ(sent.size(), 1u);
    // The call is journaled with its error, but no argument bytes are kept for a request the tuner
    // does not know.
    EXPECT_TRUE(sent[0].argument.empty());
    EXPECT_EQ(sent[0].error, ENOTTY);
}

// The code one above the seek request shows that a request must match exactly to be answered.
INSTANTIATE_TEST_SUITE_P(Requests, UnknownRequestTest,
                         ::testing::Values(VIDIOC_QUERYCTRL, VIDIOC_ENUMINPUT, VIDIOC_G_AUDIO,
                                           VIDIOC_S_HW_FREQ_SEEK + 1, 0x1234ul));

TEST_F(RequestTest, RefusesAMissingArgument) {
    EXPECT_EQ(request(mFd, VIDIOC_G_TUNER, nullptr).error, EFAULT);
    EXPECT_EQ(request(mFd, VIDIOC_S_FREQUENCY, nullptr).error, EFAULT);
}

// One valid call of each request the tuner answers.
struct Call {
    // Also used as the test name suffix, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    unsigned long request;
    friend void PrintTo(const Call& c, std::ostream* os) { *os << c.name; }
};

class InjectedFailureTest : public RequestTest, public ::testing::WithParamInterface<Call> {
protected:
    // Builds a call that succeeds when no fault is set, so an error can only come from the
    // injection. Setting a frequency, seeking and muting need filled-in fields; the other requests
    // accept zeros.
    Result call() {
        switch (GetParam().request) {
            case VIDIOC_S_FREQUENCY: return setFrequencyKHz(mFd, 88000);
            case VIDIOC_S_HW_FREQ_SEEK: return seek(mFd, true);
            case VIDIOC_S_CTRL: {
                v4l2_control control{V4L2_CID_AUDIO_MUTE, 1};
                return request(mFd, VIDIOC_S_CTRL, &control);
            }
            default: {
                // One buffer serves all remaining requests. The two sizes together leave room for
                // whichever structure the request reads or writes.
                uint8_t argument[sizeof(v4l2_capability) + sizeof(v4l2_tuner)] = {};
                return request(mFd, GetParam().request, argument);
            }
        }
    }
};

TEST_P(InjectedFailureTest, FailsOnceWithTheChosenError) {
    // Without a Repeat argument the fault is used up by one call, so the second call succeeds.
    // Both calls appear in the journal, the failed one with result -1 and its errno.
    sim().failRequest(GetParam().request, EIO);
    EXPECT_EQ(call().error, EIO);
    EXPECT_EQ(call().value, 0);
    const auto sent = sim().requests(GetParam().request);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].result, -1);
    EXPECT_EQ(sent[0].error, EIO);
    EXPECT_EQ(sent[1].error, 0);
}

TEST_P(InjectedFailureTest, FailsUntilCleared) {
    sim().failRequest(GetParam().request, EBUSY, Repeat::UntilCleared);
    EXPECT_EQ(call().error, EBUSY);
    // The second failure is what sets this mode apart from a single fault; only clearFaults ends
    // it.
    EXPECT_EQ(call().error, EBUSY);
    sim().clearFaults();
    EXPECT_EQ(call().value, 0);
}

INSTANTIATE_TEST_SUITE_P(
    EveryRequest, InjectedFailureTest,
    ::testing::Values(Call{"QueryCap", VIDIOC_QUERYCAP}, Call{"GetTuner", VIDIOC_G_TUNER},
                      Call{"SetTuner", VIDIOC_S_TUNER}, Call{"GetFrequency", VIDIOC_G_FREQUENCY},
                      Call{"SetFrequency", VIDIOC_S_FREQUENCY}, Call{"SetControl", VIDIOC_S_CTRL},
                      Call{"Seek", VIDIOC_S_HW_FREQ_SEEK}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RequestTest, AnInjectedFailureLeavesTheTunerAlone) {
    // Tuning to a known station first makes a wrongly applied 96000 visible in the last check.
    ASSERT_EQ(setFrequencyKHz(mFd, 88000).value, 0);
    sim().failRequest(VIDIOC_S_FREQUENCY, EIO);
    EXPECT_EQ(setFrequencyKHz(mFd, 96000).error, EIO);
    EXPECT_EQ(frequencyKHz(mFd), 88000u);
}

}  // namespace
}  // namespace tunersim::test
