// Chip power and device opening: the transition table over every state and
// operation, the failure paths of opening, and what opening sends the tuner.
#include <dirent.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "ServiceTestSupport.h"

namespace fmtest {
namespace {

// The states differ in three facts that expectState() checks: power, the open flag and whether a
// device descriptor is held. Transmitting is open with a descriptor but without power.
// OpenUnpowered is what powering off during reception leaves: still flagged open, but with no
// descriptor.
enum class State { Off, Powered, Receiving, Transmitting, OpenUnpowered };
enum class Op { PowerOn, Open, OpenTx, Close, PowerOff };

// The result becomes part of test names, so it must stay a valid identifier. Without a default
// label the compiler can warn when a new enumerator has no case here.
const char* name(State state) {
    switch (state) {
        case State::Off: return "Off";
        case State::Powered: return "Powered";
        case State::Receiving: return "Receiving";
        case State::Transmitting: return "Transmitting";
        case State::OpenUnpowered: return "OpenUnpowered";
    }
    return "?";
}

const char* name(Op op) {
    switch (op) {
        case Op::PowerOn: return "powerOnChip";
        case Op::Open: return "openFMRadio";
        case Op::OpenTx: return "openFMRadioTx";
        case Op::Close: return "closeFMRadio";
        case Op::PowerOff: return "powerOffChip";
    }
    return "?";
}

// One cell of the table. `said` is the complete sequence of log lines and client events in order,
// and `requests` is everything the tuner may be asked; an empty list means it must be left alone.
struct Transition {
    State from;
    Op op;
    State to;
    Records said;
    std::vector<std::string> requests;
};

// GoogleTest finds this overload by argument lookup and uses it to name the failing transition.
void PrintTo(const Transition& t, std::ostream* os) {
    *os << name(t.op) << " in " << name(t.from);
}

// Each successful opening makes these three steps in this order, whether by powerOnChip() or by
// openFMRadioTx().
const std::vector<std::string> kOpenDevice = {"open", "VIDIOC_QUERYCAP", "VIDIOC_G_TUNER"};

const Records kPowerOff = {Info("powerOffChip"), Info("powerOffChip done!"), Event(1, 0)};
// Powering off twice is logged as an error, yet the client is still told of success with Event(1,
// 0).
const Records kPowerOffAlreadyOff = {Info("powerOffChip"), Error("powerOffChip, already power off"),
                                     Info("powerOffChip done!"), Event(1, 0)};
// Covers only the closing itself. closeFMRadio() goes on to power off, so the table appends one of
// the power-off sequences, chosen by whether the chip was on.
const Records kClose = {Info("closeFMRadio"), Event(3, 0), Info("closeFMRadio Out")};
const Records kCloseClosed = {Info("closeFMRadio"), Warn("The device has already been closed!"),
                              Event(3, 0), Info("closeFMRadio Out")};
// The 15 is the threshold used when the property is unset, so these tests depend on no other value
// being left in it.
const Records kOpen = {Info("openFMRadio"), Debug("v4l2tuner.signal= 15"), Event(2, 0),
                       Info("openFMRadio Out")};
const Records kOpenAgain = {Info("openFMRadio"), Warn("The device has been opened yet!"), Event(2, 0),
                            Info("openFMRadio Out")};
// There is no "openFMRadio Out" here, because the refusal ends the call early.
const Records kOpenUnpowered = {Info("openFMRadio"), Error("The device file is not power on yet!"),
                                Event(2, 1)};
// The table expects this same refusal in each state but Off, including Powered, where only the
// device is held and the radio is not open.
const Records kTxRefused = {Error("The device file has been opened for RX yet!"), Event(19, 1)};

// A descriptor left from a transmit open is closed wherever no state owns it
// any more, or before a new open replaces it.
const Transition kTransitions[] = {
    {State::Off, Op::PowerOn, State::Powered, {Event(0, 0)}, kOpenDevice},
    {State::Powered, Op::PowerOn, State::Powered, {Event(0, 0)}, {}},
    {State::Receiving, Op::PowerOn, State::Receiving, {Event(0, 0)}, {}},
    {State::Transmitting, Op::PowerOn, State::Receiving, {Event(0, 0)}, kOpenDevice},
    {State::OpenUnpowered, Op::PowerOn, State::Receiving, {Event(0, 0)}, kOpenDevice},

    {State::Off, Op::Open, State::Off, kOpenUnpowered, {}},
    {State::Powered, Op::Open, State::Receiving, kOpen, {"VIDIOC_S_TUNER"}},
    {State::Receiving, Op::Open, State::Receiving, kOpenAgain, {}},
    {State::Transmitting, Op::Open, State::Off, kOpenUnpowered, {}},
    {State::OpenUnpowered, Op::Open, State::Off, kOpenUnpowered, {}},

    {State::Off, Op::OpenTx, State::Transmitting, {Event(19, 0)}, kOpenDevice},
    {State::Powered, Op::OpenTx, State::Powered, kTxRefused, {}},
    {State::Receiving, Op::OpenTx, State::Receiving, kTxRefused, {}},
    {State::Transmitting, Op::OpenTx, State::Transmitting, kTxRefused, {}},
    {State::OpenUnpowered, Op::OpenTx, State::OpenUnpowered, kTxRefused, {}},

    {State::Off, Op::Close, State::Off, kCloseClosed + kPowerOffAlreadyOff, {}},
    {State::Powered, Op::Close, State::Off, kCloseClosed + kPowerOff, {}},
    {State::Receiving, Op::Close, State::Off, kClose + kPowerOff, {}},
    {State::Transmitting, Op::Close, State::Off, kClose + kPowerOffAlreadyOff, {}},
    {State::OpenUnpowered, Op::Close, State::Off, kClose + kPowerOffAlreadyOff, {}},

    {State::Off, Op::PowerOff, State::Off, kPowerOffAlreadyOff, {}},
    {State::Powered, Op::PowerOff, State::Off, kPowerOff, {}},
    {State::Receiving, Op::PowerOff, State::OpenUnpowered, kPowerOff, {}},
    {State::Transmitting, Op::PowerOff, State::Transmitting, kPowerOffAlreadyOff, {}},
    {State::OpenUnpowered, Op::PowerOff, State::OpenUnpowered, kPowerOffAlreadyOff, {}},
};

// Brings the service into a state through its public operations and checks that state from
// outside, for the tests below that need it.
class PowerTest : public ServiceTest {
protected:
    // Passes on what the proxy returns, which says nothing about success: refused operations
    // return true as well. The tests read the outcome from the timeline.
    bool apply(Op op) {
        switch (op) {
            case Op::PowerOn: return proxy->powerOnChip();
            case Op::Open: return proxy->openFMRadio();
            case Op::OpenTx: return proxy->openFMRadioTx();
            case Op::Close: return proxy->closeFMRadio();
            case Op::PowerOff: return proxy->powerOffChip();
        }
        return false;
    }

    void enter(State state) {
        switch (state) {
            case State::Off: break;
            case State::Powered: proxy->powerOnChip(); break;
            case State::Receiving:
                proxy->powerOnChip();
                proxy->openFMRadio();
                break;
            case State::Transmitting: proxy->openFMRadioTx(); break;
            // Only this detour leads here: the radio has to be opened with power before the power
            // can be taken away.
            case State::OpenUnpowered:
                proxy->powerOnChip();
                proxy->openFMRadio();
                proxy->powerOffChip();
                break;
        }
        // A wrong starting state is reported here, before the operation under test can blur the
        // cause. The records of the way there are then dropped, so the test sees its own operation
        // alone.
        expectState(state);
        timeline.clear();
        sim().clearJournal();
    }

    // The flags, the descriptor, and the tuner's open files (a file is
    // released once its last descriptor is closed).
    void expectState(State state) {
        const bool powered = state == State::Powered || state == State::Receiving;
        const bool open =
            state == State::Receiving || state == State::Transmitting || state == State::OpenUnpowered;
        // Not the same as `powered` or `open`: a transmit open holds a descriptor without power,
        // and an open radio without power holds none.
        const bool hasDevice =
            state == State::Powered || state == State::Receiving || state == State::Transmitting;
        // The parameter hides the fixture's method of the same name, hence `this->`.
        ServiceState now = this->state();
        EXPECT_EQ(now["poweredOn"], powered ? "true" : "false") << name(state);
        EXPECT_EQ(now["radioOpen"], open ? "true" : "false") << name(state);
        EXPECT_EQ(now["device"], hasDevice ? "open" : "closed") << name(state);
        // The report alone would miss a descriptor that the service forgot to close. The count is
        // waited for, up to kBound, because the release of a file may be seen a little late.
        EXPECT_TRUE(sim().waitForOpenFiles(hasDevice ? 1 : 0, kBound))
            << name(state) << ": the tuner has " << sim().openFiles() << " open files";
    }
};

class PowerTransitionTest : public PowerTest, public ::testing::WithParamInterface<Transition> {};

// Enters the starting state, applies one operation and compares everything said and requested. It
// then closes the radio from wherever it ended, which must lead to Off in each case.
TEST_P(PowerTransitionTest, ReportsChangesStateAndLeaksNoDescriptor) {
    const Transition& t = GetParam();
    // Files still open from an earlier test would raise the baseline and could hide a leak.
    ASSERT_TRUE(sim().waitForOpenFiles(0, kBound));
    const int baseline = openDescriptors();
    enter(t.from);

    EXPECT_TRUE(apply(t.op));

    EXPECT_EQ(timeline.all(), t.said);
    EXPECT_EQ(requestNames(), t.requests);
    expectState(t.to);
    proxy->closeFMRadio();
    expectState(State::Off);
    // Counted only after expectState() has waited for the tuner's files to be released.
    EXPECT_EQ(openDescriptors(), baseline);
}

INSTANTIATE_TEST_SUITE_P(EveryStateAndOperation, PowerTransitionTest, ::testing::ValuesIn(kTransitions),
                         [](const ::testing::TestParamInfo<Transition>& info) {
                             return std::string(name(info.param.from)) + "_" + name(info.param.op);
                         });

// A device that cannot be opened or is no radio tuner: nothing stays open,
// and only the transmit open says why.
enum class Fault { OpenFails, CapabilityFails, NotATuner, TunerFails };

// One fault put into the tuner, the opening operation that meets it, and all that may be said
// about it.
struct OpeningFailure {
    const char* name;
    Fault fault;
    Op op;
    Records said;
};

// A device that is no tuner is logged by both operations. The other three faults are logged by the
// transmit open alone, and powerOnChip() shows them just as Event(0, 1).
const OpeningFailure kOpeningFailures[] = {
    {"PowerOnCannotOpen", Fault::OpenFails, Op::PowerOn, {Event(0, 1)}},
    {"PowerOnNoCapabilities", Fault::CapabilityFails, Op::PowerOn, {Event(0, 1)}},
    {"PowerOnNotATuner", Fault::NotATuner, Op::PowerOn, {Error("Not a radio tuner"), Event(0, 1)}},
    {"PowerOnNoTuner", Fault::TunerFails, Op::PowerOn, {Event(0, 1)}},
    {"TxCannotOpen", Fault::OpenFails, Op::OpenTx, {Error("Can not open device file"), Event(19, 1)}},
    {"TxNoCapabilities",
     Fault::CapabilityFails,
     Op::OpenTx,
     {Error("Failed to query device capability"), Event(19, 1)}},
    {"TxNotATuner", Fault::NotATuner, Op::OpenTx, {Error("Not a radio tuner"), Event(19, 1)}},
    {"TxNoTuner", Fault::TunerFails, Op::OpenTx, {Info("Failed to get tuner"), Event(19, 1)}},
};

class OpeningFailureTest : public PowerTest, public ::testing::WithParamInterface<OpeningFailure> {};

TEST_P(OpeningFailureTest, ReportsFailureAndClosesTheDevice) {
    const OpeningFailure& f = GetParam();
    // The faults strike at successive steps: the open, the capability query, the check of its
    // answer, and the tuner query. All but the first leave a descriptor that the service has to
    // close.
    switch (f.fault) {
        case Fault::OpenFails: sim().failOpen(ENOENT); break;
        case Fault::CapabilityFails: sim().failRequest(VIDIOC_QUERYCAP, EIO); break;
        case Fault::NotATuner: {
            // Starts from the current settings, so that only this one changes.
            tunersim::Settings settings = sim().settings();
            settings.notATuner = true;
            ASSERT_TRUE(sim().setSettings(settings));
            break;
        }
        case Fault::TunerFails: sim().failRequest(VIDIOC_G_TUNER, EIO); break;
    }

    EXPECT_TRUE(apply(f.op));

    EXPECT_EQ(timeline.all(), f.said);
    // Also waits until the tuner has no open file, which proves that the descriptor of the failed
    // attempt was closed.
    expectState(State::Off);
}

INSTANTIATE_TEST_SUITE_P(EachFault, OpeningFailureTest, ::testing::ValuesIn(kOpeningFailures),
                         [](const ::testing::TestParamInfo<OpeningFailure>& info) {
                             return std::string(info.param.name);
                         });

// Combines the tuner's capability with both operations that open the device, since each has to
// work out the unit.
class FrequencyUnitTest : public PowerTest,
                          public ::testing::WithParamInterface<std::tuple<bool, Op>> {};

TEST_P(FrequencyUnitTest, FollowsTheTunersCapability) {
    const auto [capLow, op] = GetParam();
    tunersim::Settings settings = sim().settings();
    settings.capLow = capLow;
    ASSERT_TRUE(sim().setSettings(settings));

    apply(op);

    // V4L2 counts in steps of 62.5 Hz with the low capability, which makes 16000 per MHz, and
    // otherwise in steps of 62.5 kHz, which makes 16.
    EXPECT_EQ(state()["freqUnitsPerMHz"], capLow ? "16000" : "16");
}

// Two settings times two operations give four tests, with names such as "CapLow_powerOnChip".
INSTANTIATE_TEST_SUITE_P(CapLowOnAndOff, FrequencyUnitTest,
                         ::testing::Combine(::testing::Bool(),
                                            ::testing::Values(Op::PowerOn, Op::OpenTx)),
                         [](const ::testing::TestParamInfo<std::tuple<bool, Op>>& info) {
                             return std::string(std::get<0>(info.param) ? "CapLow_" : "NoCapLow_") +
                                    name(std::get<1>(info.param));
                         });

class DeviceOpenTest : public PowerTest, public ::testing::WithParamInterface<Op> {};

TEST_P(DeviceOpenTest, OpensTheTunerReadOnlyAndClosedOnExec) {
    apply(GetParam());

    const auto journal = sim().journal();
    ASSERT_FALSE(journal.empty());
    // The open has to be the first entry, ahead of the requests made on the new descriptor.
    const tunersim::JournalEntry& opened = journal.front();
    ASSERT_EQ(opened.kind, tunersim::JournalEntry::Kind::Open);
    // O_RDONLY is zero and cannot be tested as a bit, so the access mode is masked out and
    // compared.
    EXPECT_EQ(opened.flags & O_ACCMODE, O_RDONLY);
    EXPECT_EQ(opened.flags & O_CLOEXEC, O_CLOEXEC);
    // Asks the live descriptor too, as the flag passed to open only shows what was requested. This
    // works because the service runs in the test's process and still holds it.
    EXPECT_EQ(fcntl(opened.result, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
}

INSTANTIATE_TEST_SUITE_P(Openings, DeviceOpenTest, ::testing::Values(Op::PowerOn, Op::OpenTx),
                         [](const ::testing::TestParamInfo<Op>& info) {
                             return std::string(name(info.param));
                         });

TEST_F(PowerTest, OpenSendsTheThresholdAndStereoAndNothingElse) {
    proxy->powerOnChip();
    // Drops the three steps of powering on, leaving only what openFMRadio() sends.
    sim().clearJournal();

    proxy->openFMRadio();

    const auto sets = requests(VIDIOC_S_TUNER);
    ASSERT_EQ(sets.size(), 1u);
    v4l2_tuner expected;
    // The comparison covers the whole struct, so any further field the service filled in would
    // fail the test.
    memset(&expected, 0, sizeof(expected));
    expected.signal = 15;
    expected.audmode = V4L2_TUNER_MODE_STEREO;
    const v4l2_tuner sent = sets[0].as<v4l2_tuner>();
    EXPECT_EQ(memcmp(&sent, &expected, sizeof(expected)), 0)
        << "signal " << sent.signal << ", audmode " << sent.audmode;
    EXPECT_EQ(sim().state().seekThreshold, 15);
}

TEST_F(PowerTest, OpenGoesOnWhenTheTunerRefusesTheThreshold) {
    proxy->powerOnChip();
    timeline.clear();
    sim().failRequest(VIDIOC_S_TUNER, EINVAL);

    // The refusal costs only the threshold: an error is logged, but the client gets Event(2, 0)
    // and the radio counts as open.
    EXPECT_TRUE(proxy->openFMRadio());

    EXPECT_EQ(timeline.all(), (Records{Info("openFMRadio"), Debug("v4l2tuner.signal= 15"),
                                       Error("Failed to set RSSI to device. But still going on."),
                                       Event(2, 0), Info("openFMRadio Out")}));
    EXPECT_EQ(state()["radioOpen"], "true");
}

TEST_F(PowerTest, RefusedTransmitOpenLeavesReceptionUsable) {
    powerOnAndOpen();

    proxy->openFMRadioTx();
    // Tuning succeeds only if the refused call left the receiving descriptor in place.
    proxy->setFMFreq(98100);

    EXPECT_EQ(timeline.calls(), (Records{Event(19, 1), Event(11, 0, 98100)}));
    EXPECT_EQ(sim().state().frequencyKHz, 98100u);
}

// A service whose overrides note each call before doing the work: the
// operations that call one another must reach the overrides.
class OverridingService : public FMRadioService {
public:
    // Keeps a reference, so the timeline has to outlive the service.
    explicit OverridingService(Timeline& timeline) : mTimeline(timeline) {}

    bool powerOffChip() override {
        // Noted before the base method runs, so the record stands ahead of everything that method
        // logs.
        mTimeline.add(Called("powerOffChip"));
        return FMRadioService::powerOffChip();
    }
    bool closeFMRadio() override {
        mTimeline.add(Called("closeFMRadio"));
        return FMRadioService::closeFMRadio();
    }
    bool setRdsCallback(unsigned int enable) override {
        mTimeline.add(Called("setRdsCallback(" + std::to_string(enable) + ")"));
        return FMRadioService::setRdsCallback(enable);
    }

    // Static, so that the tables below can build their expected records without a service. It is a
    // log record, which keeps it in sequence with the real log lines, and the prefix tells it
    // apart from them.
    static Record Called(std::string operation) {
        Record record;
        record.kind = Record::Kind::Log;
        record.message = "override " + std::move(operation);
        return record;
    }

private:
    Timeline& mTimeline;
};

// `call` gets both the client's interface and the service itself, because binderDied() is called
// on the service directly. `open` asks for a powered and open radio first.
struct VirtualCall {
    const char* name;
    bool open;
    std::function<void(IFMRadioService&, FMRadioService&)> call;
    Records said;
};

// Closing notes its own override, logs, and then reaches the overridden powerOffChip(). It is
// built from constants defined above it in this file and must stay below them, since they are
// initialized in order of definition.
const Records kOverriddenCloseOfAClosedRadio =
    Records{OverridingService::Called("closeFMRadio")} + kCloseClosed +
    Records{OverridingService::Called("powerOffChip")} + kPowerOffAlreadyOff;

// The death of the client must take the same path as an explicit close, hence the shared
// expectation. Enabling RDS is tried on an open radio, while disabling it on a closed one also
// yields the error from the base method.
const VirtualCall kVirtualCalls[] = {
    {"CloseCallsPowerOff", false, [](IFMRadioService& s, FMRadioService&) { s.closeFMRadio(); },
     kOverriddenCloseOfAClosedRadio},
    {"BinderDiedCallsClose", false,
     [](IFMRadioService&, FMRadioService& s) { s.binderDied(wp<IBinder>()); },
     kOverriddenCloseOfAClosedRadio},
    {"EnableRdsCallsSetRdsCallback",
     true,
     [](IFMRadioService& s, FMRadioService&) { s.enableRds(); },
     {OverridingService::Called("setRdsCallback(1)")}},
    {"DisableRdsCallsSetRdsCallback",
     false,
     [](IFMRadioService& s, FMRadioService&) { s.disableRds(); },
     {OverridingService::Called("setRdsCallback(0)"), Error("The device hasn't been opened yet!")}},
};

// The std::function member has no readable form, so a failure shows the name of the case instead.
void PrintTo(const VirtualCall& c, std::ostream* os) {
    *os << c.name;
}

class VirtualCallTest : public PowerTest, public ::testing::WithParamInterface<VirtualCall> {};

TEST_P(VirtualCallTest, ReachesTheOverride) {
    const VirtualCall& c = GetParam();
    // Has to come before the radio is opened, as the replacement service starts out closed.
    useService(new OverridingService(timeline));
    if (c.open) powerOnAndOpen();

    c.call(*proxy, *service);

    EXPECT_EQ(timeline.all(), c.said);
}

INSTANTIATE_TEST_SUITE_P(Operations, VirtualCallTest, ::testing::ValuesIn(kVirtualCalls),
                         [](const ::testing::TestParamInfo<VirtualCall>& info) {
                             return std::string(info.param.name);
                         });

// Every descriptor of this process that refers to the same open file as `fd`.
std::vector<int> descriptorsOfFile(int fd) {
    // Device and inode number together identify a file, and a duplicate shares both with its
    // original.
    struct stat target;
    if (fstat(fd, &target) != 0) return {};
    std::vector<int> fds;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return {};
    while (const dirent* entry = readdir(dir)) {
        const int candidate = atoi(entry->d_name);
        struct stat st;
        // Skips "." and "..", which atoi() would turn into descriptor 0, and the descriptor that
        // reads this very directory.
        if (entry->d_name[0] == '.' || candidate == dirfd(dir) || fstat(candidate, &st) != 0) continue;
        if (st.st_dev == target.st_dev && st.st_ino == target.st_ino) fds.push_back(candidate);
    }
    closedir(dir);
    return fds;
}

// A program the host starts must not inherit the tuner: not through the
// service's descriptor, the RdsThread's duplicate or the search's.
TEST_F(PowerTest, TheDuplicatesOfTheRdsThreadAndTheSearchAreClosedOnExec) {
    powerOnAndOpen();
    enableRdsAndWait();
    // The search holds its duplicate only while it runs, so the seek is kept waiting in the tuner
    // while the descriptors are examined.
    sim().holdSeeks();
    proxy->seekFM(0, SEEK_UP);
    ASSERT_TRUE(sim().waitForHeldSeek(kBound));

    int radioFd = -1;
    // The journal shows which descriptor a request on a duplicate used; the last such entry wins.
    // Any one of them will do, because the other descriptors are then found through the file they
    // share.
    for (const tunersim::JournalEntry& entry : sim().journal()) {
        if (entry.kind == tunersim::JournalEntry::Kind::Duplicate) radioFd = entry.fd;
    }
    ASSERT_NE(radioFd, -1) << "the search made no request on a duplicate";
    const std::vector<int> fds = descriptorsOfFile(radioFd);
    EXPECT_EQ(fds.size(), 3u) << "the device, the RdsThread's and the search's";
    for (int fd : fds) EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC) << "descriptor " << fd;
    // Lets the held search finish and waits for its worker, so that nothing is still blocked in
    // the tuner when the fixture is taken down.
    sim().releaseSeeks();
    ASSERT_TRUE(waitForWorkerIdle());
}

TEST_F(PowerTest, DestroyingTheServiceClosesItsDescriptor) {
    proxy->powerOnChip();
    ASSERT_EQ(sim().openFiles(), 1u);

    // Both references must be dropped, since the service is destroyed only with its last strong
    // reference. No close or power-off comes first, so the destructor itself has to release the
    // device.
    proxy.clear();
    service.clear();

    EXPECT_TRUE(sim().waitForOpenFiles(0, kBound));
}

}  // namespace
}  // namespace fmtest
