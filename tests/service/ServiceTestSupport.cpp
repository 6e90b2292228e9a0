#include "ServiceTestSupport.h"

#include <linux/videodev2.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <thread>

#include <android/log.h>
#include <cutils/properties_host.h>

#include "LogHook.h"

namespace fmtest {

namespace {

constexpr const char* kTag = "FMRadioService_native";
// Both the injected form in syncRds() and the received form in Marker() are built from these
// blocks, so the two cannot drift apart.
constexpr uint16_t kMarkerBlocks[4] = {0xDEAD, 0xBEEF, 0xF00D, 0xFEED};

// A null `ps` is what makes a station one without RDS; `pi` is stored either way.
tunersim::Station station(uint32_t kHz, uint16_t strength, uint16_t pi, const char* ps) {
    tunersim::Station station;
    station.frequencyKHz = kHz;
    station.strength = strength;
    station.hasRds = ps != nullptr;
    station.pi = pi;
    station.ps = ps != nullptr ? ps : "";
    return station;
}

// Three stations with RDS and two without; 95500 is below the default seek
// threshold 15.
std::vector<tunersim::Station> testStations() {
    // The seek tests depend on these frequencies: up from 87500 the first hit is 88100 and the
    // next 91000, while down wraps around to 104000.
    return {station(88100, 45, 0xD3C1, "BAYERN 1"), station(91000, 40, 0x1234, "CLASSIC"),
            station(95500, 10, 0, nullptr), station(100100, 50, 0x5678, "JAZZ"),
            station(104000, 30, 0, nullptr)};
}

// Runs on whichever thread logs, with the Timeline as cookie. A null tag is dropped first because
// strcmp() cannot take one.
void captureLog(int priority, const char* tag, const char* message, void* cookie) {
    if (tag == nullptr || strcmp(tag, kTag) != 0) return;
    Record record;
    record.kind = Record::Kind::Log;
    record.priority = priority;
    record.message = message;
    static_cast<Timeline*>(cookie)->add(std::move(record));
}

// A service whose RdsThread was started and its thread keep each other
// alive, as they do in the host process for the rest of its life. The tests
// stop the thread and then keep the pair here, reachable, for the rest of the
// run instead of reaching into the service to break the cycle.
void keepForProcessLifetime(const sp<FMRadioService>& service) {
    // The vector is never deleted, so no static destructor releases these services at exit.
    static auto* kept = new std::vector<sp<FMRadioService>>();
    kept->push_back(service);
}

}  // namespace

// The condition is tested before the deadline, so even a bound of zero tests it once, and it gets
// a last test after the final sleep.
bool pollUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Nothing resets mArrived or mOpen, so a gate holds a thread only until its first open(). After
// that an armed pass() still reports its arrival but goes straight on.
void Gate::arm() {
    std::lock_guard<std::mutex> lock(mLock);
    mArmed = true;
}

void Gate::pass() {
    std::unique_lock<std::mutex> lock(mLock);
    if (!mArmed) return;
    // Disarmed before the wait, so a second thread that comes by while the first is held is not
    // stopped too.
    mArmed = false;
    mArrived = true;
    mChanged.notify_all();
    // The wait gives up mLock, which lets waitArrived() and open() in. Its result is ignored:
    // after kBound the thread goes on, so a failed test does not hold it forever.
    mChanged.wait_for(lock, kBound, [&] { return mOpen; });
}

// Testing mArrived under the lock also covers a thread that arrived before this call.
bool Gate::waitArrived() {
    std::unique_lock<std::mutex> lock(mLock);
    return mChanged.wait_for(lock, kBound, [&] { return mArrived; });
}

void Gate::open() {
    std::lock_guard<std::mutex> lock(mLock);
    mOpen = true;
    mChanged.notify_all();
}

// Only the fields that belong to the kind are compared. Event(12, 0, 88100) leaves arg1 at 0, so
// it equals a notify(12, 0, 0, 88100) but not one with another arg1.
bool Record::operator==(const Record& o) const {
    if (kind != o.kind) return false;
    switch (kind) {
        case Kind::Event:
            return event == o.event && arg1 == o.arg1 && status == o.status && value == o.value;
        case Kind::Raw: return bytes == o.bytes;
        case Kind::Log: return priority == o.priority && message == o.message;
    }
    return false;
}

// GoogleTest finds this overload by argument type and uses it to print records in failure
// messages.
void PrintTo(const Record& record, std::ostream* os) {
    switch (record.kind) {
        case Record::Kind::Event:
            *os << "event " << record.event << " (arg1 " << record.arg1 << ", status " << record.status
                << ", value " << record.value << ")";
            break;
        case Record::Kind::Raw: {
            *os << "raw[" << record.bytes.size() << "]";
            // Room for a space, two hex digits and the terminating zero.
            char hex[4];
            for (uint8_t byte : record.bytes) {
                snprintf(hex, sizeof(hex), " %02X", byte);
                *os << hex;
            }
            break;
        }
        // The mask keeps the index inside the string; ANDROID_LOG_ERROR is 6 and prints E.
        case Record::Kind::Log:
            *os << "log "
                << "??VDIWEFS"[record.priority & 7] << " \"" << record.message << "\"";
            break;
    }
}

Record Event(int event, int status, int value) {
    Record record;
    record.event = event;
    record.status = status;
    record.value = value;
    return record;
}

Record Raw(std::vector<uint8_t> bytes) {
    Record record;
    record.kind = Record::Kind::Raw;
    record.bytes = std::move(bytes);
    return record;
}

// One zero byte, which is not equal to a record with no bytes.
Record EmptyPacket() {
    return Raw({0});
}

// A match needs the exact priority and the whole message, not a part of it.
static Record logRecord(int priority, std::string message) {
    Record record;
    record.kind = Record::Kind::Log;
    record.priority = priority;
    record.message = std::move(message);
    return record;
}

Record Debug(std::string message) {
    return logRecord(ANDROID_LOG_DEBUG, std::move(message));
}
Record Info(std::string message) {
    return logRecord(ANDROID_LOG_INFO, std::move(message));
}
Record Warn(std::string message) {
    return logRecord(ANDROID_LOG_WARN, std::move(message));
}
Record Error(std::string message) {
    return logRecord(ANDROID_LOG_ERROR, std::move(message));
}

// `a` is taken by value and extended, so the caller's pieces stay intact and can be used again in
// one expression.
Records operator+(Records a, const Records& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

void Timeline::add(Record record) {
    std::lock_guard<std::mutex> lock(mLock);
    mRecords.push_back(std::move(record));
    mChanged.notify_all();
}

// Returns a copy, so callers can walk it without the lock while other threads go on adding.
Records Timeline::all() const {
    std::lock_guard<std::mutex> lock(mLock);
    return mRecords;
}

Records Timeline::calls() const {
    Records result;
    for (const Record& record : all()) {
        if (record.kind != Record::Kind::Log) result.push_back(record);
    }
    return result;
}

Records Timeline::logs() const {
    Records result;
    for (const Record& record : all()) {
        if (record.kind == Record::Kind::Log) result.push_back(record);
    }
    return result;
}

// Only drops what has arrived so far; a thread still running can add records right after.
void Timeline::clear() {
    std::lock_guard<std::mutex> lock(mLock);
    mRecords.clear();
}

// The condition runs with mLock held, so it must look only at the records passed to it. Calling
// all() or calls() on this timeline from inside it would lock the same non-recursive mutex again.
bool Timeline::waitFor(const std::function<bool(const Records&)>& condition,
                       std::chrono::milliseconds bound) const {
    std::unique_lock<std::mutex> lock(mLock);
    return mChanged.wait_for(lock, bound, [&] { return condition(mRecords); });
}

// Matches anywhere in the timeline, so a record from before the call satisfies it at once; clear()
// first to wait for a new one.
bool Timeline::waitForRecord(const Record& record, std::chrono::milliseconds bound) const {
    return waitFor(
        [&](const Records& records) {
            return std::find(records.begin(), records.end(), record) != records.end();
        },
        bound);
}

// Fills the record by hand because Event() has no parameter for arg1.
void RecordingListener::notify(int event, int arg1, int status, int value) {
    Record record;
    record.event = event;
    record.arg1 = arg1;
    record.status = status;
    record.value = value;
    mTimeline.add(std::move(record));
}

// No test expects RDS text, so a call here fails the running test.
void RecordingListener::sendRdsInfo(const char* text, int length) {
    ADD_FAILURE() << "the service sent RDS text \"" << (text ? text : "(null)") << "\", " << length;
}

// The bytes are copied, so the record does not depend on the caller's buffer.
void RecordingListener::sendRdsRawData(const char* data, int length) {
    mTimeline.add(Raw(std::vector<uint8_t>(data, data + length)));
}

// queryLocalInterface() keeps the IBinder default, which returns null, so an interface made from
// this binder is a proxy whose calls arrive in transact().
const String16& RemoteClientBinder::getInterfaceDescriptor() const {
    return IFMRadioClient::descriptor;
}

bool RemoteClientBinder::isBinderAlive() const {
    std::lock_guard<std::mutex> lock(mLock);
    return !mDead;
}

status_t RemoteClientBinder::pingBinder() {
    return isBinderAlive() ? NO_ERROR : DEAD_OBJECT;
}

status_t RemoteClientBinder::dump(int, const Vector<String16>&) {
    return NO_ERROR;
}

status_t RemoteClientBinder::transact(uint32_t code, const Parcel& data, Parcel* reply,
                                      uint32_t flags) {
    sp<IBinder> target;
    {
        std::lock_guard<std::mutex> lock(mLock);
        if (mDead) {
            ++mCallsAfterDeath;
            return DEAD_OBJECT;
        }
        // The strong reference taken under the lock keeps the target alive through the call, even
        // if die() runs meanwhile. The call itself is made unlocked, so it may come back to this
        // binder.
        target = mTarget;
    }
    return target->transact(code, data, reply, flags);
}

// A link to a dead binder is refused and not recorded. Recipients are held weakly, and linking one
// twice records it twice.
status_t RemoteClientBinder::linkToDeath(const sp<DeathRecipient>& recipient, void*, uint32_t) {
    std::lock_guard<std::mutex> lock(mLock);
    if (mDead) return DEAD_OBJECT;
    mRecipients.push_back(recipient);
    return NO_ERROR;
}

// Removes the first entry for the recipient and ignores the cookie. After die() the list is empty,
// so the answer is NAME_NOT_FOUND.
status_t RemoteClientBinder::unlinkToDeath(const wp<DeathRecipient>& recipient, void*, uint32_t,
                                           wp<DeathRecipient>* outRecipient) {
    std::lock_guard<std::mutex> lock(mLock);
    for (auto it = mRecipients.begin(); it != mRecipients.end(); ++it) {
        if (*it == recipient) {
            if (outRecipient != nullptr) *outRecipient = *it;
            mRecipients.erase(it);
            return NO_ERROR;
        }
    }
    return NAME_NOT_FOUND;
}

void RemoteClientBinder::attachObject(const void* objectID, void* object, void* cleanupCookie,
                                      object_cleanup_func func) {
    mObjects.attach(objectID, object, cleanupCookie, func);
}

void* RemoteClientBinder::findObject(const void* objectID) const {
    return mObjects.find(objectID);
}

void RemoteClientBinder::detachObject(const void* objectID) {
    mObjects.detach(objectID);
}

void RemoteClientBinder::die() {
    std::vector<wp<DeathRecipient>> recipients;
    {
        std::lock_guard<std::mutex> lock(mLock);
        mDead = true;
        mTarget.clear();
        // Taking the list under the lock and calling the recipients after it lets binderDied()
        // call unlinkToDeath() here without deadlock. A second die() finds no one left to tell.
        recipients.swap(mRecipients);
    }
    for (const wp<DeathRecipient>& weak : recipients) {
        // A recipient already destroyed cannot be promoted and is skipped.
        if (sp<DeathRecipient> recipient = weak.promote(); recipient != nullptr) {
            recipient->binderDied(this);
        }
    }
}

size_t RemoteClientBinder::linkCount() const {
    std::lock_guard<std::mutex> lock(mLock);
    return mRecipients.size();
}

size_t RemoteClientBinder::callsAfterDeath() const {
    std::lock_guard<std::mutex> lock(mLock);
    return mCallsAfterDeath;
}

ServiceState dumpState(FMRadioService& service) {
    int fds[2];
    if (pipe(fds) != 0) {
        ADD_FAILURE() << "pipe: " << strerror(errno);
        return {};
    }
    // The dump is written in full before anything is read, so it has to fit in the pipe's buffer.
    EXPECT_EQ(service.dump(fds[1], {}), NO_ERROR);
    // With the write end still open here, read() would never return 0 and the loop would not end.
    close(fds[1]);
    std::string text;
    char buffer[256];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof(buffer))) > 0) text.append(buffer, n);
    close(fds[0]);

    ServiceState state;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // Splits at the first separator, so "seeking: false" gives state["seeking"] == "false".
        // Lines without one are skipped, and a repeated key keeps its last value.
        const size_t colon = line.find(": ");
        if (colon != std::string::npos) state[line.substr(0, colon)] = line.substr(colon + 2);
    }
    return state;
}

// Each block goes out low byte first, followed by its block byte: 0xD3C1 as block `a` becomes C1
// D3 00. A null `blockBytes` numbers the blocks 0 to 3.
std::vector<uint8_t> groupRecord(uint16_t a, uint16_t b, uint16_t c, uint16_t d,
                                 const uint8_t blockBytes[4]) {
    static const uint8_t kBlockIds[4] = {0, 1, 2, 3};
    if (blockBytes == nullptr) blockBytes = kBlockIds;
    const uint16_t blocks[4] = {a, b, c, d};
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(static_cast<uint8_t>(blocks[i]));
        bytes.push_back(static_cast<uint8_t>(blocks[i] >> 8));
        bytes.push_back(blockBytes[i]);
    }
    return bytes;
}

// Same byte order as groupRecord() without the block bytes: 0x1234 becomes 34 12.
std::vector<uint8_t> groupBytes(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
    std::vector<uint8_t> bytes;
    for (uint16_t block : {a, b, c, d}) {
        bytes.push_back(static_cast<uint8_t>(block));
        bytes.push_back(static_cast<uint8_t>(block >> 8));
    }
    return bytes;
}

Record Marker() {
    return Raw(groupBytes(kMarkerBlocks[0], kMarkerBlocks[1], kMarkerBlocks[2], kMarkerBlocks[3]));
}

void ServiceTest::SetUp() {
    property_clear_all();
    sim().reset();
    tunersim::Settings settings;
    settings.seekStepTime = std::chrono::microseconds(0);
    settings.rdsGroupsPerSecond = 0;
    ASSERT_TRUE(sim().setSettings(settings));
    ASSERT_TRUE(sim().setStations(testStations()).ok());
    sim().enable();
    setLogHook(captureLog, &timeline);
    clearThreadRuns();
    // Last, because useService() also clears what the setup has put in the timeline and the
    // journal.
    useService(new FMRadioService());
}

// The previous service is simply released, not stopped, so call this before a test starts a search
// or RDS on it.
void ServiceTest::useService(const sp<FMRadioService>& fresh) {
    service = fresh;
    // Built by hand because interface_cast on a binder of this process would return the service
    // itself and bypass the parcels.
    proxy = new BpFMRadioService(sp<IBinder>(service.get()));
    client = new FMRadioClient();
    client->setListener(new RecordingListener(timeline));
    proxy->setFMRadioClient(client);
    // Cleared after the registration, so that tests see only what their own calls cause.
    timeline.clear();
    sim().clearJournal();
}

void ServiceTest::TearDown() {
    // GoogleTest runs TearDown() even when an assertion in SetUp() failed, and then there may be
    // no service yet.
    if (service != nullptr) stopServiceThreads();
    // The hook holds a pointer to this fixture's timeline and must be gone before the fixture is
    // destroyed.
    setLogHook(nullptr, nullptr);
    proxy.clear();
    client.clear();
    service.clear();
    sim().reset();
}

// Leaves the service closed with no thread of its own running.
void ServiceTest::stopServiceThreads() {
    proxy->setFMRadioClient(nullptr);
    // A test may end with its search still held, as the one that tunes and mutes during a search
    // does; the wait below would then run out.
    sim().releaseSeeks();
    EXPECT_TRUE(waitForWorkerIdle()) << "the search did not end";
    // Read before the shutdown. A thread that has already stopped counts too, since its service
    // still has to be kept.
    const bool hadRdsThread = state()["rdsThread"] != "none";
    if (hadRdsThread) {
        proxy->disableRds();
        // disableRds() signals the thread once, and a signal that lands just
        // before its read is lost: one uncorrectable block ends that read in
        // either delivery mode (an empty read would be nothing in blocks mode).
        sim().injectRead({0, 0, V4L2_RDS_BLOCK_ERROR});
        EXPECT_TRUE(waitForRdsThread(false)) << "the RdsThread did not quit";
    }
    proxy->closeFMRadio();
    if (hadRdsThread) keepForProcessLifetime(service);
}

void ServiceTest::powerOnAndOpen() {
    ASSERT_TRUE(proxy->powerOnChip());
    ASSERT_TRUE(proxy->openFMRadio());
    // A true from the proxy does not prove success: seekFM() returns true even on a closed radio.
    // The dumped state is what confirms the open.
    ASSERT_EQ(state()["radioOpen"], "true");
    timeline.clear();
    sim().clearJournal();
}

void ServiceTest::enableRdsAndWait() {
    ASSERT_TRUE(proxy->enableRds());
    ASSERT_TRUE(waitForRdsThread(true));
    syncRds();
}

// A service whose RdsThread was never started reports "none", not "stopped", so waiting for false
// on it runs into the bound.
bool ServiceTest::waitForRdsThread(bool running, std::chrono::milliseconds bound) {
    const std::string wanted = running ? "running" : "stopped";
    return pollUntil([&] { return state()["rdsThread"] == wanted; }, bound);
}

// The service is itself the worker's Thread object. Event 12 comes before that thread has ended,
// so seeing the event is not enough.
bool ServiceTest::waitForWorkerIdle(std::chrono::milliseconds bound) {
    return pollUntil([&] { return !service->isRunning(); }, bound);
}

void ServiceTest::syncRds() {
    // The marker is the same each time, so the count tells a new one from one left by an earlier
    // sync: with 3 calls before, at least 4 are needed.
    const size_t before = timeline.calls().size();
    ASSERT_GE(sim().injectRead(
                  groupRecord(kMarkerBlocks[0], kMarkerBlocks[1], kMarkerBlocks[2], kMarkerBlocks[3])),
              1u);
    ASSERT_TRUE(timeline.waitFor([&](const Records& records) {
        size_t calls = 0;
        for (const Record& record : records) {
            if (record.kind != Record::Kind::Log) ++calls;
        }
        // The count test comes first and guarantees that the list is not empty when back() is
        // called.
        return calls > before && records.back() == Marker();
    })) << "the RdsThread did not forward the marker group";
}

// Opens of the device are listed as "open" among the requests, so an unexpected reopening breaks a
// comparison too.
std::vector<std::string> ServiceTest::requestNames() {
    std::vector<std::string> names;
    for (const tunersim::JournalEntry& entry : sim().journal()) {
        if (entry.kind == tunersim::JournalEntry::Kind::Open) names.push_back("open");
        if (entry.kind == tunersim::JournalEntry::Kind::Request) {
            names.push_back(tunersim::requestName(entry.request));
        }
    }
    return names;
}

}  // namespace fmtest
