// stress_fault_host STATIONS SEED: fmradiod's host over a linked tuner
// simulator that fails while clients use it.
//
// It enables the simulator with the station file (a seek step of 1 ms, RDS
// at 200 groups per second), then runs the host as fmradiod does. Once the
// service is registered it prints "serving". The first SIGUSR1 starts the
// faults, drawn from a generator seeded with SEED: requests failing once or
// for a while with an errno, opens failing, a device that is not a tuner for
// a moment, seeks held, RDS blocks marked in error or corrected, and raw
// bytes of random length delivered as one read. The second SIGUSR1 clears
// every fault, and it prints "faults stopped" with a count of each kind;
// later ones are ignored.
// SIGTERM or SIGINT ends it as they end fmradiod.
#include <linux/videodev2.h>
#include <signal.h>
#include <time.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <random>
#include <thread>
#include <vector>

#include <binder/IServiceManager.h>
#include <tuner-sim/Simulator.h>

#include "fmradiod/Host.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr unsigned long kRequests[] = {VIDIOC_QUERYCAP,      VIDIOC_G_TUNER,     VIDIOC_S_TUNER,
                                       VIDIOC_G_FREQUENCY,   VIDIOC_S_FREQUENCY, VIDIOC_S_CTRL,
                                       VIDIOC_S_HW_FREQ_SEEK};
constexpr int kErrors[] = {EIO, EINVAL, EBUSY, ENODEV, EAGAIN, EINTR, ENODATA, ETIMEDOUT};

enum Fault {
    RequestOnce,
    RequestForAWhile,
    OpenFails,
    NotATuner,
    HeldSeeks,
    RandomBlocks,
    MarkedBlocks,
    RawBytes,
    kFaults
};
constexpr const char* kFaultNames[kFaults] = {"requestOnce",  "requestForAWhile", "openFails",
                                              "notATuner",    "heldSeeks",        "randomBlocks",
                                              "markedBlocks", "rawBytes"};

// Waits up to `pause` for SIGUSR1 (blocked in every thread); true when it came.
bool toldWithin(std::chrono::microseconds pause) {
    sigset_t toggle;
    sigemptyset(&toggle);
    sigaddset(&toggle, SIGUSR1);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(pause);
    const timespec timeout{static_cast<time_t>(seconds.count()),
                           static_cast<long>(std::chrono::nanoseconds(pause - seconds).count())};
    return sigtimedwait(&toggle, nullptr, &timeout) == SIGUSR1;
}

void injectFaults(uint32_t seed) {
    tunersim::Simulator& sim = tunersim::Simulator::instance();
    while (android::defaultServiceManager()->checkService(android::String16("fmradioservice")) ==
           nullptr) {
        std::this_thread::sleep_for(1ms);
    }
    printf("serving\n");
    fflush(stdout);
    while (!toldWithin(std::chrono::hours(1))) {
    }

    std::mt19937 random(seed);
    auto pick = [&random](auto& table) { return table[random() % std::size(table)]; };
    // Faults that last a while are undone at these times.
    Clock::time_point clearAt{}, releaseAt{}, tunerAgainAt{};
    unsigned counts[kFaults] = {};
    while (!toldWithin(std::chrono::microseconds(random() % 3000))) {
        const auto now = Clock::now();
        if (clearAt != Clock::time_point{} && now >= clearAt) {
            sim.clearFaults();
            clearAt = {};
        }
        if (releaseAt != Clock::time_point{} && now >= releaseAt) {
            sim.releaseSeeks();
            releaseAt = {};
        }
        if (tunerAgainAt != Clock::time_point{} && now >= tunerAgainAt) {
            tunersim::Settings settings = sim.settings();
            settings.notATuner = false;
            (void)sim.setSettings(settings);
            tunerAgainAt = {};
        }
        const Fault fault = static_cast<Fault>(random() % kFaults);
        ++counts[fault];
        switch (fault) {
            case RequestOnce:
                sim.failRequest(pick(kRequests), pick(kErrors), tunersim::Repeat::Once);
                break;
            case RequestForAWhile:
                sim.failRequest(pick(kRequests), pick(kErrors), tunersim::Repeat::UntilCleared);
                clearAt = now + std::chrono::milliseconds(1 + random() % 20);
                break;
            case OpenFails: sim.failOpen(random() % 2 ? EBUSY : EACCES, tunersim::Repeat::Once); break;
            case NotATuner: {
                tunersim::Settings settings = sim.settings();
                settings.notATuner = true;
                (void)sim.setSettings(settings);
                tunerAgainAt = now + std::chrono::milliseconds(1 + random() % 10);
                break;
            }
            case HeldSeeks:
                sim.holdSeeks();
                releaseAt = now + std::chrono::milliseconds(1 + random() % 50);
                break;
            case RandomBlocks:
                sim.markRandomBlocks((random() % 40) / 100.0,
                                     random() % 2 ? V4L2_RDS_BLOCK_ERROR : V4L2_RDS_BLOCK_CORRECTED,
                                     static_cast<uint32_t>(random()));
                break;
            case MarkedBlocks:
                sim.markBlocks(1 + random() % 8, static_cast<uint8_t>(random() % 16),
                               random() % 2 ? V4L2_RDS_BLOCK_ERROR : V4L2_RDS_BLOCK_CORRECTED);
                break;
            case RawBytes: {
                std::vector<uint8_t> bytes(random() % 400);
                for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
                sim.injectRead(bytes);
                break;
            }
            case kFaults: break;
        }
    }
    sim.clearFaults();
    sim.releaseSeeks();
    sim.markRandomBlocks(0, 0, 0);
    tunersim::Settings settings = sim.settings();
    settings.notATuner = false;
    (void)sim.setSettings(settings);
    printf("faults stopped:");
    for (int f = 0; f < kFaults; ++f) printf(" %s=%u", kFaultNames[f], counts[f]);
    printf("\n");
    fflush(stdout);
    // Stays, so that the host's threads are the same before and after.
    while (!toldWithin(std::chrono::hours(1))) {
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: stress_fault_host STATIONS SEED\n");
        return 2;
    }
    // As runHost() does, before any thread starts, so that every thread
    // inherits the mask and each signal reaches the thread waiting for it.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    tunersim::Simulator& sim = tunersim::Simulator::instance();
    tunersim::Settings settings = sim.settings();
    settings.seekStepTime = std::chrono::milliseconds(1);
    settings.rdsGroupsPerSecond = 200;
    const tunersim::StationStatus stations = sim.loadStations(argv[1]);
    if (!sim.setSettings(settings) || !stations.ok()) {
        fprintf(stderr, "stress_fault_host: cannot set up the simulator with %s\n", argv[1]);
        return 2;
    }
    sim.enable();

    const uint32_t seed = static_cast<uint32_t>(strtoul(argv[2], nullptr, 10));
    std::thread faults(injectFaults, seed);
    faults.detach();
    return fmradiod::runHost(fmradiod::HostOptions{});
}
