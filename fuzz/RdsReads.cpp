// Fuzzes the RDS thread's handling of what one read of the tuner returns:
// reads of any length and content, delivered by the tuner simulator to the
// real RdsThread of a real FMRadioService with RDS enabled.
//
// An input is a list of reads (a 16-bit length, then that many bytes). Each
// is injected as one read, followed by a marker read of one clean group, and
// the harness waits until as many groups as there should be, the marker's
// last, have reached its client. What reached the
// client between the two must be exactly the groups the read completes: the
// read cut to the 336 bytes the thread asks for, taken as 3-byte block
// records placed by their block numbers, or by their position where the read
// carries none (see expectedGroups), each group sent
// as 8 bytes, blocks A to D low byte first. Each input switches RDS on and off again: the RDS thread
// must stop, and no thread, descriptor or tuner file may be left behind.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include <tuner-sim/Simulator.h>

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "ProcessCounters.h"
#include "client/FMRadioClient.h"
#include "client/FMRadioListener.h"
#include "service/FMRadioService.h"

using namespace android;
using tunersim::Simulator;

namespace {

using Packet = std::vector<uint8_t>;

constexpr std::chrono::milliseconds kBound{5000};
constexpr size_t kReadSize = 336;
constexpr size_t kBlockRecordSize = 3;
constexpr size_t kMaxReads = 16;

// A clean group that ends each read: blocks 0x4D41, 0x524B, 0x4552, 0x2121.
const Packet kMarkerRecord = {0x41, 0x4D, 0x00, 0x4B, 0x52, 0x01, 0x52, 0x45, 0x02, 0x21, 0x21, 0x03};
const Packet kMarkerGroup = {0x41, 0x4D, 0x4B, 0x52, 0x52, 0x45, 0x21, 0x21};

class RecordingListener : public FMRadioListener {
public:
    void notify(int, int, int, int) override {}
    void sendRdsInfo(const char*, int length) override {
        FUZZ_CHECK(false, "the service sent RDS text of length %d", length);
    }
    void sendRdsRawData(const char* data, int length) override {
        FUZZ_CHECK(length == 8 || (length == 1 && data[0] == 0), "raw packet of length %d", length);
        std::lock_guard<std::mutex> lock(mLock);
        mPackets.emplace_back(data, data + length);
        mChanged.notify_all();
    }

    // Waits, at most kBound, for `count` packets, and takes what came.
    bool waitFor(size_t count, std::vector<Packet>* packets) {
        std::unique_lock<std::mutex> lock(mLock);
        const bool seen = mChanged.wait_for(lock, kBound, [&] { return mPackets.size() >= count; });
        packets->swap(mPackets);
        mPackets.clear();
        return seen;
    }

    void clear() {
        std::lock_guard<std::mutex> lock(mLock);
        mPackets.clear();
    }

private:
    std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<Packet> mPackets;
};

struct Fixtures {
    size_t threads = 0;  // the process's own, which every input ends with
    sp<FMRadioService> service = new FMRadioService();
    sp<RecordingListener> listener = new RecordingListener();
    sp<FMRadioClient> client = new FMRadioClient();

    Fixtures() {
        client->setListener(listener);
        service->setFMRadioClient(client);
        fuzz::startRuntimeThreads();
        threads = fuzz::threads();
    }
};

Fixtures& fixtures() {
    static Fixtures* const f = new Fixtures();
    return *f;
}

// The groups a read of `bytes` must forward, then the marker's. Each record
// is placed by its block number (bits 0-2 of its third byte: A 0, B 1, C 2 or
// C' 4, D 3); four records in that order, none with bit 7 set, make a group.
// Any other record drops the blocks gathered so far, and a block A starts
// again. Each read starts with nothing gathered: the marker before it
// completed a group, and a partial group at its end gives way to the
// marker's block A.
//
// A read of four records or more that all say block A (number 0) carries no
// block numbers: its records go by position instead, four to a group from
// the start of the read, each group kept when none of its blocks has bit 7.
std::vector<Packet> expectedGroups(const Packet& bytes) {
    const size_t length = bytes.size() < kReadSize ? bytes.size() : kReadSize;
    std::vector<Packet> groups;
    bool unnumbered = length / kBlockRecordSize >= 4;
    for (size_t at = 0; at + kBlockRecordSize <= length; at += kBlockRecordSize) {
        if ((bytes[at + 2] & 7) != 0) unnumbered = false;
    }
    if (unnumbered) {
        for (size_t at = 0; at + 4 * kBlockRecordSize <= length; at += 4 * kBlockRecordSize) {
            const uint8_t* r = bytes.data() + at;
            if (((r[2] | r[5] | r[8] | r[11]) & 0x80) != 0) continue;
            groups.push_back({r[0], r[1], r[3], r[4], r[6], r[7], r[9], r[10]});
        }
        groups.push_back(kMarkerGroup);
        return groups;
    }
    Packet gathered;
    for (size_t at = 0; at + kBlockRecordSize <= length; at += kBlockRecordSize) {
        const uint8_t* r = bytes.data() + at;
        const unsigned number = r[2] & 7;
        const size_t place = number == 4 ? 2 : number;
        const size_t wanted = gathered.size() / 2;
        if ((r[2] & 0x80) != 0 || place > 3 || (place != 0 && place != wanted)) {
            gathered.clear();
            continue;
        }
        if (place == 0) gathered.clear();
        gathered.push_back(r[0]);
        gathered.push_back(r[1]);
        if (gathered.size() == 8) {
            groups.push_back(gathered);
            gathered.clear();
        }
    }
    groups.push_back(kMarkerGroup);
    return groups;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fixtures& f = fixtures();
    Simulator& sim = Simulator::instance();
    const size_t fdsBefore = fuzz::openDescriptors();

    sim.reset();
    tunersim::Settings settings;
    settings.seekStepTime = std::chrono::microseconds(0);
    settings.rdsGroupsPerSecond = 0;
    FUZZ_CHECK(sim.setSettings(settings), "simulator settings");
    sim.enable();
    f.service->powerOnChip();
    f.service->openFMRadio();
    FUZZ_CHECK(f.service->enableRds(), "enableRds refused");
    f.listener->clear();

    FuzzInput in(data, size);
    for (size_t i = 0; i < kMaxReads && !in.empty(); ++i) {
        const Packet bytes = in.bytes(in.u16() % 512);
        FUZZ_CHECK(sim.injectRead(bytes) == 1, "read %zu not delivered to one file", i);
        FUZZ_CHECK(sim.injectRead(kMarkerRecord) == 1, "marker %zu not delivered to one file", i);
        const std::vector<Packet> expected = expectedGroups(bytes);
        std::vector<Packet> received;
        FUZZ_CHECK(f.listener->waitFor(expected.size(), &received),
                   "read %zu of %zu bytes: %zu packets forwarded, %zu expected with the marker", i,
                   bytes.size(), received.size(), expected.size());
        FUZZ_CHECK(received.size() == expected.size(), "read %zu of %zu bytes: %zu packets, not %zu", i,
                   bytes.size(), received.size(), expected.size());
        for (size_t g = 0; g < expected.size(); ++g) {
            FUZZ_CHECK(received[g] == expected[g], "read %zu: group %zu differs", i, g);
        }
    }

    f.service->disableRds();
    f.service->closeFMRadio();
    FUZZ_CHECK(sim.waitForOpenFiles(0, kBound), "%zu files of the tuner still open", sim.openFiles());
    const size_t threads = fuzz::waitForThreads(f.threads, kBound);
    FUZZ_CHECK(threads <= f.threads, "%zu threads left, %zu of the process's own", threads, f.threads);
    const size_t fdsAfter = fuzz::openDescriptors();
    FUZZ_CHECK(fdsAfter == fdsBefore, "%zu descriptors open before, %zu after", fdsBefore, fdsAfter);
    return 0;
}
