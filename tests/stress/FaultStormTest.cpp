// A storm: threads of this process call mixed operations (power, open, tune,
// seek, RDS on and off, settings, close) on a host whose tuner fails under
// them (stress_fault_host: fmradiod's host over a simulator injecting faults
// from the seed). No call hangs, every call gets its answer and its event,
// the service ends in a state of the power and opening table, and once the
// radio is closed the host holds what it held before.
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <random>

#include <gtest/gtest.h>

#include "StressSupport.h"

namespace fmstress {
namespace {

using android::sp;
using fmradio::test::Process;
using fmradio::test::TempDir;
using fmradio::test::waitUntil;

constexpr size_t kWorkers = 6;
constexpr auto kStorm = 4s;
// Power-off may wait 2 s for the RDS thread; a call out for this long hangs.
constexpr std::chrono::milliseconds kHang{8000};

enum Op {
    PowerOn,
    PowerOff,
    Open,
    Close,
    OpenTx,
    SetFreq,
    GetFreq,
    Seek,
    EnableRds,
    DisableRds,
    Mute,
    OutputMode,
    Antenna,
    RdsCallback,
    GetBand,
    StopSeek,
    Rssi,
    kOps
};
constexpr const char* kOpNames[kOps] = {
    "powerOnChip", "powerOffChip",   "openFMRadio", "closeFMRadio", "openFMRadioTx", "setFMFreq",
    "getFMFreq",   "seekFM",         "enableRds",   "disableRds",   "setFMMute",     "setFMOutputMode",
    "setAntenna",  "setRdsCallback", "getFMBand",   "stopSeekFM",   "getFMRssiLevel"};
// Those that may answer false: their device request failed, or the radio
// is not open. Every other operation answers true whatever happens.
constexpr bool kMayFail[kOps] = {false, false, false, false, false, false, false, false, true,
                                 false, false, true,  true,  true,  false, false, false};

bool perform(android::IFMRadioService& radio, Op op, std::mt19937& random) {
    switch (op) {
        case PowerOn: return radio.powerOnChip();
        case PowerOff: return radio.powerOffChip();
        case Open: return radio.openFMRadio();
        case Close: return radio.closeFMRadio();
        case OpenTx: return radio.openFMRadioTx();
        case SetFreq: {
            // Stations, anywhere in the band, and just outside it.
            const unsigned kHz = random() % 3 == 0   ? kStations[random() % std::size(kStations)]
                                 : random() % 4 == 0 ? (random() % 2 ? 87400u : 108100u)
                                                     : 87500u + static_cast<unsigned>(random() % 20501);
            return radio.setFMFreq(kHz);
        }
        case GetFreq: return radio.getFMFreq();
        case Seek: return radio.seekFM(0, android::SEEK_DIRECTION(random() % 2));
        case EnableRds: return radio.enableRds();
        case DisableRds: return radio.disableRds();
        case Mute: return radio.setFMMute(android::MUTE_MODE(random() % 2));
        case OutputMode: return radio.setFMOutputMode(random() % 3);
        case Antenna: return radio.setAntenna(random() % 2);
        case RdsCallback: return radio.setRdsCallback(random() % 2);
        case GetBand: return radio.getFMBand();
        case StopSeek: return radio.stopSeekFM();
        case Rssi: return radio.getFMRssiLevel();
        case kOps: break;
    }
    return false;
}

// The first sanitizer report in a log, or empty.
std::string sanitizerReport(const std::string& log) {
    size_t start = std::string::npos;
    for (const char* mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
                             "WARNING: ThreadSanitizer", "runtime error:"}) {
        start = std::min(start, log.find(mark));
    }
    if (start == std::string::npos) return "";
    const size_t lineStart = log.rfind('\n', start);
    return log.substr(lineStart == std::string::npos ? 0 : lineStart + 1, 8000);
}

class FaultStormTest : public testing::Test {
protected:
    void SetUp() override {
        startBinderPool();
        std::vector<std::string> environment = fmradio::test::toolsEnvironment();
        // Errors only: the storm makes many.
        environment.push_back("ANDROID_LOG_MIN=W");
        host =
            Process::start({STRESS_FAULT_HOST_PATH, std::string(TOOLS_TEST_DATA) + "/stress.stations",
                            std::to_string(seed())},
                           environment, dir.path() + "/host.out", dir.path() + "/host.err");
        ASSERT_NE(host, nullptr);
        ASSERT_TRUE(printed(*host, "serving")) << host->err();
        service = findService();
        ASSERT_NE(service, nullptr);
        radio = android::IFMRadioService::asInterface(service);
        client->setListener(listener);
        radio->setFMRadioClient(client);
    }

    // The radio off and the host as it was before the storm.
    bool settled() {
        const Usage usage = usageOf(host->pid());
        const ServiceState state = dumpState(service);
        return isOff(state) && !state.seeking && state.rdsThread != "running" &&
               sameFdsBesidesRoutes(usage, baseline) &&
               threadsBesidesThePool(usage) == threadsBesidesThePool(baseline) &&
               !poolNamesRepeat(usage);
    }

    TempDir dir;
    std::unique_ptr<Process> host;
    sp<android::IBinder> service;
    sp<android::IFMRadioService> radio;
    sp<CountingListener> listener = new CountingListener();
    sp<android::FMRadioClient> client = new android::FMRadioClient();
    Usage baseline;
};

TEST_F(FaultStormTest, MixedOperationsWhileTheTunerFailsEndInAStateTheTableAllows) {
    // One whole session first, as in the kill tests: what the host keeps from
    // the first use of the tuner on is part of the state to come back to.
    ASSERT_TRUE(radio->powerOnChip());
    ASSERT_TRUE(radio->openFMRadio());
    ASSERT_TRUE(radio->closeFMRadio());
    ASSERT_TRUE(waitForQuietHost(host->pid(), service, &baseline));
    listener = new CountingListener();
    client->setListener(listener);

    std::string hung;
    Watchdog watchdog(kWorkers, kHang, [&](const std::string& hang) {
        hung = hang + "\nthe host's threads:\n" + threadStacks(host->pid());
        // The hung call returns once the host is gone, and the test ends.
        host->signal(SIGKILL);
    });
    std::array<std::atomic<int>, kOps> calls{};
    std::array<std::atomic<int>, kOps> wrongFalse{};
    const uint32_t storm = seed();
    host->signal(SIGUSR1);
    const auto end = std::chrono::steady_clock::now() + kStorm;
    std::vector<std::thread> workers;
    for (size_t t = 0; t < kWorkers; ++t) {
        workers.emplace_back([&, t] {
            std::mt19937 random(storm + static_cast<uint32_t>(t));
            while (std::chrono::steady_clock::now() < end && watchdog.hang().empty()) {
                const Op op = static_cast<Op>(random() % kOps);
                watchdog.begin(t, kOpNames[op]);
                const bool answer = perform(*radio, op, random);
                watchdog.end(t);
                ++calls[op];
                if (!answer && !kMayFail[op]) ++wrongFalse[op];
            }
        });
    }
    for (std::thread& t : workers) t.join();
    ASSERT_EQ(watchdog.hang(), "") << hung;
    host->signal(SIGUSR1);
    ASSERT_TRUE(printed(*host, "faults stopped")) << host->err();
    printf("%s", host->out().substr(host->out().find("faults stopped")).c_str());
    printf("calls:");
    for (int op = 0; op < kOps; ++op) printf(" %s %d", kOpNames[op], calls[op].load());
    printf("\n");

    for (int op = 0; op < kOps; ++op) EXPECT_EQ(wrongFalse[op], 0) << kOpNames[op] << " answered false";
    // The search the storm may have left running ends, and the service is
    // in one of the table's states.
    ASSERT_TRUE(waitUntil([&] { return !dumpState(service).seeking; })) << dumpState(service).text;
    const ServiceState state = dumpState(service);
    EXPECT_TRUE(transitionTableAllows(state)) << state.text;

    // Every call's event arrived, none twice, and each was well formed.
    const std::vector<std::pair<int, int>> expected = {
        {android::NOTIFY_POWER_ON_CHIP, calls[PowerOn]},
        {android::NOTIFY_POWER_OFF_CHIP, calls[PowerOff] + calls[Close]},
        {android::NOTIFY_OPEN_FM_RADIO, calls[Open]},
        {android::NOTIFY_CLOSE_FM_RADIO, calls[Close]},
        {android::NOTIFY_GET_FM_BAND, calls[GetBand]},
        {android::NOTIFY_SET_FM_MUTE, calls[Mute]},
        {android::NOTIFY_GET_FM_FREQ, calls[GetFreq]},
        {android::NOTIFY_SET_FM_FREQ, calls[SetFreq]},
        {android::NOTIFY_STOP_SEEK_FM, calls[StopSeek]},
        {android::NOTIFY_OPEN_FM_RADIO_TX, calls[OpenTx]},
        {android::NOTIFY_SET_FM_OUTPUT_MODE, calls[OutputMode]},
    };
    const auto allArrived = [&] {
        for (const auto& [event, count] : expected) {
            if (listener->events(event) != count) return false;
        }
        return true;
    };
    EXPECT_TRUE(waitUntil(allArrived));
    for (const auto& [event, count] : expected)
        EXPECT_EQ(listener->events(event), count) << "event " << event;
    // A search that is refused while another runs sends nothing.
    EXPECT_LE(listener->events(android::NOTIFY_SEEK_FM), calls[Seek]);
    for (int event : {5, 6, 7, 8, 14, 15, 18})
        EXPECT_EQ(listener->events(event), 0) << "event " << event;
    EXPECT_EQ(listener->wrong(), "");

    // A client's orderly end: tuned where RDS comes, RDS on and off, closed.
    // Then nothing of the storm is left in the host.
    EXPECT_TRUE(radio->powerOnChip());
    EXPECT_TRUE(radio->openFMRadio());
    EXPECT_TRUE(radio->setFMFreq(kStations[0]));
    EXPECT_TRUE(radio->enableRds());
    EXPECT_TRUE(radio->disableRds());
    EXPECT_TRUE(radio->closeFMRadio());
    EXPECT_TRUE(waitUntil([&] { return settled(); }))
        << dumpState(service).text << "before the storm: " << describe(baseline)
        << "\nnow: " << describe(usageOf(host->pid())) << "\n"
        << threadStacks(host->pid());

    // The host lived through it all, and its sanitizers (in those builds)
    // reported nothing.
    int status = 0;
    EXPECT_FALSE(host->waitExit(&status, 0ms)) << "the host ended, status " << status;
    EXPECT_EQ(sanitizerReport(host->err()), "");
}

// A host that used the tuner stops on SIGTERM as fmradiod does: exit status
// 0, and nothing for a sanitizer to report at exit.
TEST_F(FaultStormTest, AHostThatUsedTheTunerStopsCleanly) {
    ASSERT_TRUE(radio->powerOnChip());
    ASSERT_TRUE(radio->openFMRadio());
    ASSERT_TRUE(radio->closeFMRadio());
    ASSERT_TRUE(waitForQuietHost(host->pid(), service, &baseline));
    host->signal(SIGTERM);
    int status = 0;
    ASSERT_TRUE(host->waitExit(&status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(sanitizerReport(host->err()), "");
}

}  // namespace
}  // namespace fmstress
