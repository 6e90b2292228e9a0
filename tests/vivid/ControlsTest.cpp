// The service's requests as vivid answers them, checked on the device.
#include <linux/videodev2.h>

#include "VividTest.h"

using namespace android;

namespace vivid {
namespace {

using ControlsTest = VividTest;

TEST_F(ControlsTest, TunesAndReadsBackInKHz) {
    ASSERT_TRUE(host->openAt(kStationKHz));
    EXPECT_EQ(frequencyKHz(), kStationKHz);
    for (unsigned kHz : {kOtherStationKHz, 107900u, 87500u}) {
        const Event tuned =
            host->run([&](IFMRadioService& r) { return r.setFMFreq(kHz); }, NOTIFY_SET_FM_FREQ);
        EXPECT_EQ(tuned.status, 0) << kHz;
        EXPECT_EQ(frequencyKHz(), kHz);
        const Event read =
            host->run([](IFMRadioService& r) { return r.getFMFreq(); }, NOTIFY_GET_FM_FREQ);
        EXPECT_EQ(read.status, 0);
        EXPECT_EQ(static_cast<unsigned>(read.value), kHz);
    }
    EXPECT_TRUE(host->closeAll());
}

TEST_F(ControlsTest, MutesAndSetsTheOutputMode) {
    ASSERT_TRUE(host->openAt(kStationKHz));
    const struct {
        MUTE_MODE mode;
        int muted;
    } mutes[] = {{FM_MUTE, 1}, {FM_UNMUTE, 0}, {FM_MUTE, 1}, {FM_UNMUTE, 0}};
    for (const auto& mute : mutes) {
        EXPECT_EQ(
            host->run([&](IFMRadioService& r) { return r.setFMMute(mute.mode); }, NOTIFY_SET_FM_MUTE)
                .status,
            0);
        EXPECT_EQ(muted(), mute.muted) << "mode " << mute.mode;
    }
    const struct {
        unsigned mode;
        int audmode;
    } outputs[] = {{1, V4L2_TUNER_MODE_MONO},
                   {0, V4L2_TUNER_MODE_STEREO},
                   {1, V4L2_TUNER_MODE_MONO},
                   {0, V4L2_TUNER_MODE_STEREO}};
    for (const auto& output : outputs) {
        EXPECT_EQ(host->run([&](IFMRadioService& r) { return r.setFMOutputMode(output.mode); },
                            NOTIFY_SET_FM_OUTPUT_MODE)
                      .status,
                  0);
        EXPECT_EQ(audioMode(), output.audmode) << "mode " << output.mode;
    }
    EXPECT_TRUE(host->closeAll());
}

// vivid has no antenna control: the request fails, and says so.
TEST_F(ControlsTest, AntennaFailsWithoutTheControl) {
    ASSERT_TRUE(host->openAt(kStationKHz));
    EXPECT_FALSE(host->radio().setAntenna(0));
    EXPECT_FALSE(host->radio().setAntenna(1));
    EXPECT_TRUE(host->closeAll());
}

TEST_F(ControlsTest, RdsSwitchStartsAndStopsTheRelay) {
    ASSERT_TRUE(host->openAt(kStationKHz));
    EXPECT_EQ(descriptorsOnRadio(host->pid()), 1);
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(host->radio().enableRds());
        EXPECT_TRUE(fmradio::test::waitUntil([&] { return host->inbox().groups().size() >= 8; }))
            << "round " << round;
        ASSERT_TRUE(host->radio().disableRds());
        // The RDS thread's own descriptor goes with it.
        EXPECT_TRUE(fmradio::test::waitUntil([&] { return descriptorsOnRadio(host->pid()) == 1; }))
            << "round " << round;
    }
    EXPECT_TRUE(host->closeAll());
    EXPECT_EQ(descriptorsOnRadio(host->pid()), 0);
}

// vivid seeks bounded by default and refuses a wrap-around seek with EINVAL,
// and in its wrap mode refuses a bounded one: the service asks as the tuner
// reports its modes, also after they changed, so the seek is accepted in
// every mode. (vivid 6.1 accepts it without moving.) The mode changes here
// while the radio is open; SearchTest's cases set it before. The mode found
// is put back, so that the cases after this one have vivid at its default.
TEST_F(ControlsTest, SeeksInEachOfVividsSeekModes) {
    const int found = seekMode();
    ASSERT_GE(found, 0);
    ASSERT_TRUE(host->openAt(kStationKHz));
    const struct {
        int mode;
        const char* name;
        int status;
    } modes[] = {{0, "bounded", 0}, {1, "wrap-around", 0}, {2, "both", 0}};
    for (const auto& mode : modes) {
        ASSERT_TRUE(setSeekMode(mode.mode));
        for (SEEK_DIRECTION direction : {SEEK_UP, SEEK_DOWN}) {
            const Event seek =
                host->run([&](IFMRadioService& r) { return r.seekFM(0, direction); }, NOTIFY_SEEK_FM);
            EXPECT_EQ(seek.status, mode.status) << mode.name << ", direction " << direction;
            if (seek.status == 0) {
                EXPECT_EQ(static_cast<unsigned>(seek.value), frequencyKHz());
            }
        }
    }
    EXPECT_TRUE(host->closeAll());
    EXPECT_TRUE(setSeekMode(found));
}

}  // namespace
}  // namespace vivid
