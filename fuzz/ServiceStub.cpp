// Fuzzes BnFMRadioService::onTransact on the real FMRadioService over the
// tuner simulator: each input is a program of transactions (any code, the
// platform's ping, interface and dump among them, with a right, wrong or
// missing token and any int32 arguments, or a client binder) and simulator
// faults between them (failing requests and opens, marked or random block
// errors, raw bytes read by the RDS thread, RDS groups on demand).
//
// One service serves the whole process, as in its host; every input starts
// from a reset simulator and ends with the radio closed and powered off.
// The harness's own client (an FMRadioClient whose listener checks every
// callback) is registered unless the input replaces it. Checked:
// - every event: a known code, arg1 0, status 0 or 1, a frequency within the
//   band exactly for events 10, 11 and 12 with status 0 and 0 otherwise;
//   every raw packet is an 8-byte group or the empty packet {0};
// - every handled call answers NO_ERROR with one int32 0 or 1 (none for the
//   client registration), true where the operation always succeeds, and
//   sends exactly the events of its operation, in order; a wrong token is
//   refused with PERMISSION_DENIED and sends none; other codes get the
//   platform's answers, and a dump names every field of the state;
// - after every call the state is one the service can be in: powered on
//   only with the device open, the device open only while powered on or
//   open, the frequency unit the tuner's;
// - a search answers at most once per seekFM, and at least once when one ran
//   (and the client stayed);
// - each input ends with the radio closed, powered off, no search, the RDS
//   thread stopped, no file of the tuner open, and no thread or descriptor
//   more than when it started.
#include <linux/videodev2.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <binder/Binder.h>
#include <binder/Parcel.h>
#include <tuner-sim/Simulator.h>

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "ProcessCounters.h"
#include "ServiceDump.h"
#include "client/FMRadioClient.h"
#include "client/FMRadioListener.h"
#include "interfaces/IFMRadioService.h"
#include "service/FMRadioService.h"

using namespace android;
using tunersim::Simulator;

namespace {

constexpr std::chrono::milliseconds kBound{5000};
constexpr size_t kMaxSteps = 64;
constexpr uint32_t kLastCode = 26;

enum : uint32_t {
    POWER_OFF_CHIP = 2,
    SET_FM_RADIO_CLIENT = 3,
    CLOSE_FM_RADIO = 5,
    SEEK_FM = 14,
    DISABLE_RDS = 23,
};

struct Event {
    int event, status;
};

// What each code sends, in order (status -1: either), besides the search's
// event 12; and whether it always answers true.
struct Expected {
    std::vector<Event> events;
    bool alwaysTrue;
};

const std::map<uint32_t, Expected>& expectations() {
    static const auto* const table = new std::map<uint32_t, Expected>{
        {1, {{{0, -1}}, true}},
        {2, {{{1, 0}}, true}},
        {3, {{}, true}},
        {4, {{{2, -1}}, true}},
        {5, {{{3, 0}, {1, 0}}, true}},
        {6, {{{4, 1}}, true}},
        {7, {{{5, 1}}, true}},
        {8, {{{6, 1}}, true}},
        {9, {{{7, 1}}, true}},
        {10, {{{8, 1}}, true}},
        {11, {{{9, -1}}, true}},
        {12, {{{10, -1}}, true}},
        {13, {{{11, -1}}, true}},
        {14, {{}, true}},
        {15, {{{13, 1}}, true}},
        {16, {{{14, 1}}, true}},
        {17, {{{15, 1}}, true}},
        {18, {{}, true}},
        {19, {{}, true}},
        {20, {{{18, 1}}, true}},
        {21, {{{19, -1}}, true}},
        {22, {{}, false}},
        {23, {{}, true}},
        {24, {{}, false}},
        {25, {{{21, -1}}, false}},
        {26, {{}, false}},
    };
    return *table;
}

bool isFrequency(int value) {
    return value >= 87500 && value <= 108000;
}

// Checks each callback as it arrives and keeps the events for the harness.
// Called on binder, worker and RDS threads alike.
class CheckingListener : public FMRadioListener {
public:
    void notify(int event, int arg1, int status, int value) override {
        FUZZ_CHECK(event >= 0 && event <= 21 && event != 16 && event != 17 && event != 20, "event %d",
                   event);
        FUZZ_CHECK(arg1 == 0, "event %d with arg1 %d", event, arg1);
        FUZZ_CHECK(status == 0 || status == 1, "event %d with status %d", event, status);
        if ((event == 10 || event == 11 || event == 12) && status == 0) {
            FUZZ_CHECK(isFrequency(value), "event %d reports frequency %d", event, value);
        } else {
            FUZZ_CHECK(value == 0, "event %d status %d with value %d", event, status, value);
        }
        // The radio closes: a driver would wake a reader blocked on it, and
        // the simulator only does when RDS reception is switched off.
        if (event == 3) Simulator::instance().injectRead({});
        std::lock_guard<std::mutex> lock(mLock);
        mEvents.push_back({event, status});
    }

    void sendRdsInfo(const char* /*text*/, int length) override {
        FUZZ_CHECK(false, "the service sent RDS text of length %d", length);
    }

    void sendRdsRawData(const char* data, int length) override {
        FUZZ_CHECK(length == 8 || (length == 1 && data[0] == 0), "raw packet of length %d", length);
    }

    std::vector<Event> takeEvents() {
        std::lock_guard<std::mutex> lock(mLock);
        std::vector<Event> events;
        events.swap(mEvents);
        return events;
    }

private:
    std::mutex mLock;
    std::vector<Event> mEvents;
};

struct Fixtures {
    size_t threads = 0;  // the process's own, which every input ends with
    sp<FMRadioService> service = new FMRadioService();
    sp<CheckingListener> listener = new CheckingListener();
    sp<FMRadioClient> client = new FMRadioClient();
    sp<IBinder> stranger = new BBinder();

    Fixtures() {
        client->setListener(listener);
        fuzz::startRuntimeThreads();
        threads = fuzz::threads();
    }
};

Fixtures& fixtures() {
    static Fixtures* const f = new Fixtures();
    return *f;
}

std::vector<tunersim::Station> stations() {
    std::vector<tunersim::Station> list;
    auto add = [&](uint32_t kHz, uint16_t strength, bool rds, const char* ps, const char* text) {
        tunersim::Station s;
        s.frequencyKHz = kHz;
        s.strength = strength;
        s.hasRds = rds;
        s.pi = static_cast<uint16_t>(0xD000 + kHz / 100);
        s.ps = ps;
        s.radioText = text;
        list.push_back(s);
    };
    add(88100, 45, true, "FIRST", "Text of the first station");
    add(91300, 20, false, "", "");
    add(98100, 60, true, "SECOND", "");
    add(107900, 10, true, "LAST", "The last station of the band");
    return list;
}

std::map<std::string, std::string> dumpState() {
    return fuzz::dumpState(*fixtures().service);
}

void checkState(bool capLow) {
    std::map<std::string, std::string> s = dumpState();
    const bool open = s["device"] == "open";
    const bool powered = s["poweredOn"] == "true";
    const bool radioOpen = s["radioOpen"] == "true";
    FUZZ_CHECK(!powered || open, "powered on with the device closed");
    FUZZ_CHECK(!open || powered || radioOpen, "the device open while off");
    if (open) {
        const std::string units = capLow ? "16000" : "16";
        FUZZ_CHECK(s["freqUnitsPerMHz"] == units, "unit %s on a tuner of unit %s",
                   s["freqUnitsPerMHz"].c_str(), units.c_str());
    }
}

uint32_t pickCode(FuzzInput& in) {
    const uint8_t pick = in.u8();
    if (pick < 208) return pick % (kLastCode + 1);
    switch (pick % 5) {
        case 0: return IBinder::PING_TRANSACTION;
        case 1: return IBinder::INTERFACE_TRANSACTION;
        case 2: return IBinder::DUMP_TRANSACTION;
        case 3: return kLastCode + 1;
        default: return in.u32();
    }
}

struct Harness {
    bool capLow = true;
    bool registered = false;  // the harness's client receives the events
    bool replaced = false;    // ... and did not for a while
    size_t seeks = 0;         // seekFM calls that reached the service
    size_t searchEvents = 0;  // event 12 seen

    std::vector<Event> takeEvents() {
        std::vector<Event> events;
        for (const Event& e : fixtures().listener->takeEvents()) {
            if (e.event == 12) {
                ++searchEvents;
            } else {
                events.push_back(e);
            }
        }
        return events;
    }

    status_t transact(uint32_t code, const Parcel& request, Parcel* reply) {
        return fixtures().service->transact(code, request, reply, 0);
    }

    // A call with the right token and no arguments, as the harness's own.
    void call(uint32_t code) {
        Parcel request, reply;
        request.writeInterfaceToken(IFMRadioService::descriptor);
        if (code == SET_FM_RADIO_CLIENT) {
            request.writeStrongBinder(sp<IBinder>(fixtures().client));
            registered = true;
        }
        FUZZ_CHECK(transact(code, request, &reply) == NO_ERROR, "harness call %u", code);
    }

    void dumpTransaction(FuzzInput& in) {
        Parcel request, reply;
        int ends[2];
        FUZZ_CHECK(pipe(ends) == 0, "no pipe for the dump");
        const bool withFd = in.u8() & 1;
        if (withFd) request.writeDupFileDescriptor(ends[1]);
        close(ends[1]);
        request.writeInt32(static_cast<int32_t>(in.u8() % 4) - 1);
        request.writeString16(String16("-a"));
        const status_t status = transact(IBinder::DUMP_TRANSACTION, request, &reply);
        request.freeData();
        std::string text;
        char buffer[512];
        ssize_t n;
        while ((n = read(ends[0], buffer, sizeof(buffer))) > 0)
            text.append(buffer, static_cast<size_t>(n));
        close(ends[0]);
        if (status == NO_ERROR) {
            FUZZ_CHECK(withFd, "dump without an fd answered NO_ERROR");
            FUZZ_CHECK(text.find("device: ") == 0 && text.find("\nclient: ") != std::string::npos,
                       "dump wrote \"%s\"", text.c_str());
        }
    }

    void transaction(FuzzInput& in) {
        const Fixtures& f = fixtures();
        const uint32_t code = pickCode(in);
        if (code == IBinder::DUMP_TRANSACTION) {
            dumpTransaction(in);
            takeEvents();
            return;
        }
        Parcel request, reply;
        switch (in.u8() % 8) {
            case 0: request.writeInterfaceToken(IFMRadioClient::descriptor); break;
            case 1: break;
            default: request.writeInterfaceToken(IFMRadioService::descriptor); break;
        }
        request.setDataPosition(0);
        const bool tokenValid = request.enforceInterface(IFMRadioService::descriptor);
        request.setDataPosition(request.dataSize());

        bool registers = false;
        if (code == SET_FM_RADIO_CLIENT) {
            switch (in.u8() % 4) {
                case 0: request.writeStrongBinder(nullptr); break;
                case 1: request.writeStrongBinder(f.stranger); break;
                case 2: request.writeInt32(static_cast<int32_t>(in.u32())); break;
                default:
                    request.writeStrongBinder(sp<IBinder>(f.client));
                    registers = true;
                    break;
            }
        } else {
            for (uint8_t i = in.u8() % 3; i > 0; --i)
                request.writeInt32(static_cast<int32_t>(in.u32()));
        }
        // Powering off while the RDS thread reads waits 2 s for it by design
        // (unless the close woke it, which needs the harness's client): such
        // calls are left out, or inputs that make them would be all the
        // fuzzer has time for.
        if (tokenValid && (code == POWER_OFF_CHIP || (code == CLOSE_FM_RADIO && !registered)) &&
            dumpState()["rdsThread"] == "running") {
            return;
        }

        const bool wasRegistered = registered;
        const status_t status = transact(code, request, &reply);
        const std::vector<Event> events = takeEvents();
        const bool handled = code >= 1 && code <= kLastCode;

        if (handled && !tokenValid) {
            FUZZ_CHECK(status == PERMISSION_DENIED && events.empty() && reply.dataSize() == 0,
                       "code %u with a wrong token: status %d, %zu events", code, status,
                       events.size());
        } else if (handled) {
            FUZZ_CHECK(status == NO_ERROR, "code %u answered %d", code, status);
            const Expected& expected = expectations().at(code);
            if (code == SET_FM_RADIO_CLIENT) {
                FUZZ_CHECK(reply.dataSize() == 0, "the registration replied %zu bytes",
                           reply.dataSize());
                registered = registers;
                replaced = replaced || !registers;
            } else {
                int32_t result = -1;
                FUZZ_CHECK(reply.dataSize() == 4 && reply.readInt32(&result) == NO_ERROR &&
                               (result == 0 || result == 1),
                           "code %u replied %zu bytes, result %d", code, reply.dataSize(), result);
                FUZZ_CHECK(result == 1 || !expected.alwaysTrue, "code %u answered false", code);
            }
            if (code == SEEK_FM) ++seeks;
            if (wasRegistered) {
                FUZZ_CHECK(events.size() == expected.events.size(), "code %u sent %zu events, not %zu",
                           code, events.size(), expected.events.size());
                for (size_t i = 0; i < events.size(); ++i) {
                    const Event& want = expected.events[i];
                    FUZZ_CHECK(events[i].event == want.event &&
                                   (want.status == -1 || events[i].status == want.status),
                               "code %u sent event %d status %d as its event %zu", code,
                               events[i].event, events[i].status, i);
                }
            }
        } else {
            FUZZ_CHECK(events.empty(), "code %u sent events", code);
            if (code == IBinder::PING_TRANSACTION) {
                FUZZ_CHECK(status == NO_ERROR, "ping answered %d", status);
            } else if (code == IBinder::INTERFACE_TRANSACTION) {
                FUZZ_CHECK(status == NO_ERROR && reply.readString16() == IFMRadioService::descriptor,
                           "interface query answered %d", status);
            } else {
                FUZZ_CHECK(status == UNKNOWN_TRANSACTION, "code %u answered %d", code, status);
            }
        }
        checkState(capLow);
    }

    void fault(FuzzInput& in) {
        static const unsigned long kRequests[] = {
            VIDIOC_QUERYCAP,    VIDIOC_G_TUNER, VIDIOC_S_TUNER,       VIDIOC_G_FREQUENCY,
            VIDIOC_S_FREQUENCY, VIDIOC_S_CTRL,  VIDIOC_S_HW_FREQ_SEEK};
        static const int kErrors[] = {EINVAL, EIO, EBUSY, ENODATA, EAGAIN, EINTR, ENOTTY, ENODEV};
        Simulator& sim = Simulator::instance();
        const uint8_t kind = in.u8();
        const int error = kErrors[in.u8() % (sizeof(kErrors) / sizeof(kErrors[0]))];
        const auto repeat = kind & 0x80 ? tunersim::Repeat::UntilCleared : tunersim::Repeat::Once;
        switch (kind % 7) {
            case 0:
                sim.failRequest(kRequests[in.u8() % (sizeof(kRequests) / sizeof(kRequests[0]))], error,
                                repeat);
                break;
            case 1: sim.failOpen(error, repeat); break;
            case 2: {
                const unsigned groups = in.u8() % 16;
                const uint8_t mask = in.u8() & 0x0f;
                sim.markBlocks(groups, mask,
                               in.u8() & (V4L2_RDS_BLOCK_ERROR | V4L2_RDS_BLOCK_CORRECTED));
                break;
            }
            case 3: {
                const double probability = in.u8() / 255.0;
                const uint8_t flags = in.u8() & (V4L2_RDS_BLOCK_ERROR | V4L2_RDS_BLOCK_CORRECTED);
                sim.markRandomBlocks(probability, flags, in.u32());
                break;
            }
            case 4: sim.injectRead(in.bytes(in.u16() % 512)); break;
            case 5: sim.stepRds(in.u8() % 8); break;
            default: sim.clearFaults(); break;
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fixtures& f = fixtures();
    Simulator& sim = Simulator::instance();
    const size_t fdsBefore = fuzz::openDescriptors();
    FuzzInput in(data, size);

    Harness h;
    const uint8_t setup = in.u8();
    h.capLow = !(setup & 1);
    sim.reset();
    tunersim::Settings settings;
    settings.capLow = h.capLow;
    settings.seekStepTime = std::chrono::microseconds(0);
    settings.rdsGroupsPerSecond = setup & 2 ? 500 : 0;
    settings.notATuner = (setup & 0x1c) == 0x1c;
    FUZZ_CHECK(sim.setSettings(settings), "simulator settings");
    FUZZ_CHECK(sim.setStations(stations()).ok(), "simulator stations");
    sim.enable();

    h.call(SET_FM_RADIO_CLIENT);
    h.takeEvents();
    for (size_t step = 0; step < kMaxSteps && !in.empty(); ++step) {
        if (in.u8() & 1) {
            h.fault(in);
        } else {
            h.transaction(in);
        }
    }

    // Close as a client would, with the driver behaving again.
    sim.clearFaults();
    h.call(SET_FM_RADIO_CLIENT);
    h.call(DISABLE_RDS);
    h.call(CLOSE_FM_RADIO);
    FUZZ_CHECK(f.service->join() == NO_ERROR, "joining the search");
    h.takeEvents();
    FUZZ_CHECK(h.searchEvents <= h.seeks, "%zu search events for %zu seekFM calls", h.searchEvents,
               h.seeks);
    FUZZ_CHECK(h.seeks == 0 || h.searchEvents > 0 || h.replaced, "%zu seekFM calls and no search event",
               h.seeks);

    FUZZ_CHECK(fuzz::waitUntil([] { return dumpState()["rdsThread"] != "running"; }, kBound),
               "the RDS thread still runs");
    std::map<std::string, std::string> state = dumpState();
    FUZZ_CHECK(state["device"] == "closed" && state["poweredOn"] == "false" &&
                   state["radioOpen"] == "false" && state["seeking"] == "false",
               "the input ended with device %s, poweredOn %s, radioOpen %s, seeking %s",
               state["device"].c_str(), state["poweredOn"].c_str(), state["radioOpen"].c_str(),
               state["seeking"].c_str());
    FUZZ_CHECK(sim.waitForOpenFiles(0, kBound), "%zu files of the tuner still open", sim.openFiles());
    const size_t threads = fuzz::waitForThreads(f.threads, kBound);
    FUZZ_CHECK(threads <= f.threads, "%zu threads left, %zu of the process's own", threads, f.threads);
    const size_t fdsAfter = fuzz::openDescriptors();
    FUZZ_CHECK(fdsAfter == fdsBefore, "%zu descriptors open before, %zu after", fdsBefore, fdsAfter);
    return 0;
}
