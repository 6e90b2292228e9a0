/*
 * Serves two sides at once: binder threads take the service's calls while the main thread loops
 * over control messages, turning each into a call on the simulator or the service. The simulator
 * is one instance for the process, so what the loop sets there changes what the service meets in
 * its driver. The loop handles one request at a time, and a request that waits delays those behind
 * it.
 */
#include "host/ServiceHost.h"

#include <binder/IServiceManager.h>
#include <binder/ProcessState.h>
#include <tuner-sim/Simulator.h>

#include <cstdio>

#include "common/AllocCounter.h"
#include "common/Arrivals.h"
#include "common/Children.h"
#include "common/Clock.h"
#include "common/Control.h"
#include "host/HostProtocol.h"
#include "service/FMRadioService.h"

namespace fmbench {

namespace {

using android::FMRadioService;
using android::sp;
using android::String16;

constexpr size_t kBinderThreads = 16;
constexpr std::chrono::milliseconds kWaitBound{2000};

class ObservedService : public FMRadioService {
public:
    void binderDied(const android::wp<android::IBinder>& who) override {
        // Stamped before the base call, so the time leaves out the service's own handling of the
        // death.
        deaths.arrive();
        FMRadioService::binderDied(who);
    }

    Arrivals deaths;
};

bool setUpTuner() {
    tunersim::Simulator& tuner = tunersim::Simulator::instance();
    tunersim::Settings settings;
    settings.rdsGroupsPerSecond = 0;
    settings.seekStepTime = std::chrono::microseconds(0);
    tunersim::Station station;
    station.frequencyKHz = kStationKHz;
    station.strength = 60;
    station.pi = 0xD3C1;
    station.pty = 10;
    station.ps = "BENCH FM";
    station.radioText = "Measured, not guessed";
    // The copy keeps strength, programme type and radio text; only frequency, PI and name differ.
    tunersim::Station other = station;
    other.frequencyKHz = kOtherStationKHz;
    other.pi = 0xD3C2;
    other.ps = "OTHER FM";
    // Settings and stations are accepted before enable(), so a refused one leaves the tuner off
    // and ends the role with 1.
    if (!tuner.setSettings(settings)) return false;
    const tunersim::StationStatus status = tuner.setStations({station, other});
    if (!status.ok()) {
        std::fprintf(stderr, "bench: stations: %s\n", status.message().c_str());
        return false;
    }
    tuner.enable();
    return true;
}

// One clean 0A group as the tuner delivers it: four records of lsb, msb and
// the block number.
const std::vector<uint8_t> kGroup = {0xc1, 0xd3, 0, 0x08, 0x04, 1, 0xc1, 0xd3, 2, 0x41, 0x42, 3};
// Same layout as kGroup with the PI swapped in blocks 0 and 2: 0xBEEF goes out as 0xEF, then 0xBE.
const std::vector<uint8_t> kMarker = {kMarkerPi & 0xFF, kMarkerPi >> 8, 0, 0x08, 0x04, 1,
                                      kMarkerPi & 0xFF, kMarkerPi >> 8, 2, 0x41, 0x42, 3};

// The reply starts with the request's op and zeros, so a case with nothing to report still
// acknowledges that its work is done.
Message answer(const Message& request, ObservedService& service) {
    tunersim::Simulator& tuner = tunersim::Simulator::instance();
    Message reply{request.op, 0, 0, 0};
    switch (request.op) {
        case kHostInjectGroup:
            reply.a = nowNs();
            // b carries injectRead()'s own result beside the time in a.
            reply.b = static_cast<int64_t>(tuner.injectRead(kGroup));
            break;
        case kHostInjectMarker:
            reply.a = nowNs();
            reply.b = static_cast<int64_t>(tuner.injectRead(kMarker));
            break;
        case kHostRdsReader: reply.a = tuner.state().rdsReader; break;
        case kHostAllocations: reply.a = static_cast<int64_t>(allocationCount()); break;
        case kHostHoldSeeks: tuner.holdSeeks(); break;
        case kHostWaitHeldSeek: reply.a = tuner.waitForHeldSeek(kWaitBound) ? 1 : 0; break;
        case kHostReleaseSeeks: tuner.releaseSeeks(); break;
        case kHostDeaths: reply.a = static_cast<int64_t>(service.deaths.count()); break;
        case kHostWaitDeath:
            // -1 tells a timeout apart from a time.
            reply.a = service.deaths.waitFor(request.count, kWaitBound) ? service.deaths.lastNs() : -1;
            break;
        case kHostSetRdsRate: {
            // Starts from the current settings so that only the rate changes and seeks stay
            // instant. Dividing by 10.0 keeps the fraction: 114 gives 11.4 groups a second.
            tunersim::Settings settings = tuner.settings();
            settings.rdsGroupsPerSecond = request.count / 10.0;
            reply.a = tuner.setSettings(settings) ? 1 : 0;
            break;
        }
        // No HostOp is 0, so this marks an unknown request, and serviceRole() then exits with 1.
        default: reply.op = 0; break;
    }
    return reply;
}

int serviceRole() {
    // Comes first so that the allocations of the setup below are left out too.
    excludeThisThreadFromAllocationCount();
    if (!setUpTuner()) return 1;
    sp<ObservedService> service = new ObservedService();
    if (android::defaultServiceManager()->addService(String16("fmradioservice"), service) !=
        android::NO_ERROR) {
        std::fprintf(stderr, "bench: cannot add fmradioservice\n");
        return 1;
    }
    android::ProcessState::self()->setThreadPoolMaxThreadCount(kBinderThreads);
    android::ProcessState::self()->startThreadPool();
    // Sent only once the service is published and the pool runs, so the parent can look it up and
    // call at once.
    if (!sendMessage(kControlFd, Message{kHostReady, 0, 0, 0})) return 1;

    Message request;
    while (receiveMessage(kControlFd, &request)) {
        // Handled outside answer() because a reply here would be taken for the answer to a later
        // request. The loop index travels as the last argument, so a count of 3 sends 0, 1 and 2.
        if (request.op == kHostNotify) {
            for (uint32_t i = 0; i < request.count; ++i) {
                service->notifyClient(android::NOTIFY_GET_FM_FREQ, 0, 0, static_cast<int>(i));
            }
            continue;
        }
        const Message reply = answer(request, *service);
        if (reply.op == 0 || !sendMessage(kControlFd, reply)) return 1;
    }
    return 0;
}

}  // namespace

const Role kServiceRole{"service", serviceRole};

}  // namespace fmbench
