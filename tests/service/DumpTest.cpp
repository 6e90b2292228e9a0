// The state report: what the tuner says while the radio is open, and who may
// learn which process registered the client.
#include <linux/videodev2.h>
#include <unistd.h>

#include <cerrno>

#include <binder/IPCThreadState.h>

#include "ServiceTestSupport.h"

namespace fmtest {
namespace {

using DumpTest = ServiceTest;

const char* const kTunerKeys[] = {"frequencyKHz", "signal", "rxsubchans", "mute"};

// The tuner's lines of a report, by key; absent keys are left out.
ServiceState tunerLines(const ServiceState& state) {
    ServiceState lines;
    for (const char* key : kTunerKeys) {
        if (auto it = state.find(key); it != state.end()) lines.insert(*it);
    }
    return lines;
}

struct TunedCase {
    const char* name;
    bool capLow;
    unsigned int kHz;
    bool mute;
    ServiceState expected;
};

// 100100 is a strong station with RDS, 95500 a weak one without; 97000 is
// far from any (test stations in ServiceTestSupport.cpp).
const TunedCase kTuned[] = {
    {"StationWithRds",
     true,
     100100,
     true,
     {{"frequencyKHz", "100100"}, {"signal", "50"}, {"rxsubchans", "stereo rds"}, {"mute", "true"}}},
    // 100100 kHz is tuned as 1601 units of 62.5 kHz, 100062.5 kHz, a little
    // off the station; read back, that is 100062 kHz.
    {"InUnitsOf62500Hz",
     false,
     100100,
     false,
     {{"frequencyKHz", "100062"}, {"signal", "40"}, {"rxsubchans", "stereo rds"}, {"mute", "false"}}},
    {"StationWithoutRds",
     true,
     95500,
     false,
     {{"frequencyKHz", "95500"}, {"signal", "10"}, {"rxsubchans", "stereo"}, {"mute", "false"}}},
    {"NoStation",
     true,
     97000,
     false,
     {{"frequencyKHz", "97000"}, {"signal", "0"}, {"rxsubchans", "mono"}, {"mute", "false"}}},
};

class TunedDumpTest : public DumpTest, public ::testing::WithParamInterface<TunedCase> {};

TEST_P(TunedDumpTest, ReportsWhatTheTunerSays) {
    const TunedCase& c = GetParam();
    tunersim::Settings settings = sim().settings();
    settings.capLow = c.capLow;
    ASSERT_TRUE(sim().setSettings(settings));
    powerOnAndOpen();
    proxy->setFMFreq(c.kHz);
    proxy->setFMMute(c.mute ? FM_MUTE : FM_UNMUTE);
    timeline.clear();

    EXPECT_EQ(tunerLines(state()), c.expected);
    EXPECT_EQ(timeline.all(), Records{});
}

INSTANTIATE_TEST_SUITE_P(Tunings, TunedDumpTest, ::testing::ValuesIn(kTuned),
                         [](const ::testing::TestParamInfo<TunedCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(DumpTest, AClosedRadioAsksTheTunerNothing) {
    proxy->powerOnChip();
    sim().clearJournal();

    EXPECT_EQ(tunerLines(state()), ServiceState{});
    EXPECT_TRUE(requestNames().empty());
}

// A driver without the mute control, or a radio open without power: the
// lines the tuner cannot give are left out, and nothing is logged.
TEST_F(DumpTest, ARefusedRequestOnlyLeavesItsLinesOut) {
    powerOnAndOpen();
    proxy->setFMFreq(100100);
    sim().failRequest(VIDIOC_G_CTRL, EINVAL, tunersim::Repeat::UntilCleared);
    timeline.clear();

    EXPECT_EQ(
        tunerLines(state()),
        (ServiceState{{"frequencyKHz", "100100"}, {"signal", "50"}, {"rxsubchans", "stereo rds"}}));

    proxy->powerOffChip();
    timeline.clear();
    const ServiceState unpowered = state();
    EXPECT_EQ(unpowered.at("radioOpen"), "true");
    EXPECT_EQ(tunerLines(unpowered), ServiceState{});
    EXPECT_EQ(timeline.all(), Records{});
}

// Sets the calling identity of this thread's binder calls for one scope.
class CallingIdentity {
public:
    explicit CallingIdentity(uid_t uid) : mSaved(IPCThreadState::self()->clearCallingIdentity()) {
        IPCThreadState::self()->restoreCallingIdentity(static_cast<int64_t>(uid) << 32 |
                                                       static_cast<uint32_t>(getpid()));
    }
    ~CallingIdentity() { IPCThreadState::self()->restoreCallingIdentity(mSaved); }

private:
    const int64_t mSaved;
};

struct CallerCase {
    const char* name;
    uid_t uid;
    bool namesClient;
};

// Another user: not root and not the uid these tests run as.
const uid_t kOtherUid = getuid() + 1000;

const CallerCase kCallers[] = {
    {"TheHostsOwnUser", getuid(), true},
    {"Root", 0, true},
    {"AnotherUser", kOtherUid, false},
};

class ClientIdentityTest : public DumpTest, public ::testing::WithParamInterface<CallerCase> {};

TEST_P(ClientIdentityTest, IsShownOnlyToTheHostsUserAndRoot) {
    const CallerCase& c = GetParam();
    ServiceState report;
    {
        CallingIdentity caller(c.uid);
        report = state();
    }

    EXPECT_EQ(report.at("client"), "registered");
    EXPECT_EQ(report.count("clientPid"), c.namesClient ? 1u : 0u);
    EXPECT_EQ(report.count("clientUid"), c.namesClient ? 1u : 0u);
    if (c.namesClient) {
        EXPECT_EQ(report["clientPid"], std::to_string(getpid()));
    }
}

INSTANTIATE_TEST_SUITE_P(Callers, ClientIdentityTest, ::testing::ValuesIn(kCallers),
                         [](const ::testing::TestParamInfo<CallerCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace fmtest
