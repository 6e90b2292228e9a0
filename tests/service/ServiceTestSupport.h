// What the service tests share: a timeline of everything the service said (to
// its client and to the log, in one order), a recording listener, a stand-in
// for a client binder in another process, and the fixture that builds a fresh
// service over the tuner simulator for every case.
//
// Every call in the tests goes through a BpFMRadioService on the service's own
// binder, so it crosses the proxy and the stub as a call from an application
// does. A client in the service's process is called synchronously, on the
// service's thread and under its clientLock, so listeners here never call the
// service, except for the one call it allows there: seekFM() from event 12.
#pragma once

#include <linux/videodev2.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <binder/BpBinder.h>
#include <gtest/gtest.h>
#include <tuner-sim/Simulator.h>
#include <utils/ThreadDefs.h>

#include "ProcCounts.h"
#include "ThreadRuns.h"
#include "client/FMRadioClient.h"
#include "interfaces/IFMRadioService.h"
#include "service/FMRadioService.h"

namespace fmtest {

using namespace android;
using namespace std::chrono_literals;

constexpr auto kBound = 10s;  // generous bound for anything another thread does

// One thing the service said: an event, raw RDS data or a log line of its tag.
struct Record {
    enum class Kind { Event, Raw, Log };
    Kind kind = Kind::Event;
    int event = 0, arg1 = 0, status = 0, value = 0;
    std::vector<uint8_t> bytes;
    int priority = 0;
    std::string message;

    bool operator==(const Record& o) const;
};
void PrintTo(const Record& record, std::ostream* os);
using Records = std::vector<Record>;

Record Event(int event, int status, int value = 0);
Record Raw(std::vector<uint8_t> bytes);
Record EmptyPacket();
Record Debug(std::string message);
Record Info(std::string message);
Record Warn(std::string message);
Record Error(std::string message);
// The group that syncRds() injects, as the client receives it.
Record Marker();

// Concatenation, for building expected sequences from pieces.
Records operator+(Records a, const Records& b);

// Everything recorded, in order, from any thread.
class Timeline {
public:
    void add(Record record);
    Records all() const;
    // Only the events and raw data, or only the log lines.
    Records calls() const;
    Records logs() const;
    void clear();
    // Waits until `condition` holds for the records so far.
    bool waitFor(const std::function<bool(const Records&)>& condition,
                 std::chrono::milliseconds bound = kBound) const;
    bool waitForRecord(const Record& record, std::chrono::milliseconds bound = kBound) const;

private:
    mutable std::mutex mLock;
    mutable std::condition_variable mChanged;
    Records mRecords;
};

class RecordingListener : public FMRadioListener {
public:
    explicit RecordingListener(Timeline& timeline) : mTimeline(timeline) {}
    void notify(int event, int arg1, int status, int value) override;
    void sendRdsInfo(const char* text, int length) override;
    void sendRdsRawData(const char* data, int length) override;

private:
    Timeline& mTimeline;
};

// A client binder as if in another process: transactions go on to the real
// FMRadioClient while it lives, death links are recorded, and die() ends it
// the way the platform reports a dead process, calling each linked recipient.
class RemoteClientBinder : public IBinder {
public:
    explicit RemoteClientBinder(const sp<IBinder>& target) : mTarget(target) {}

    const String16& getInterfaceDescriptor() const override;
    bool isBinderAlive() const override;
    status_t pingBinder() override;
    status_t dump(int fd, const Vector<String16>& args) override;
    status_t transact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags) override;
    status_t linkToDeath(const sp<DeathRecipient>& recipient, void* cookie, uint32_t flags) override;
    status_t unlinkToDeath(const wp<DeathRecipient>& recipient, void* cookie, uint32_t flags,
                           wp<DeathRecipient>* outRecipient) override;
    void attachObject(const void* objectID, void* object, void* cleanupCookie,
                      object_cleanup_func func) override;
    void* findObject(const void* objectID) const override;
    void detachObject(const void* objectID) override;

    void die();
    size_t linkCount() const;
    // Transactions attempted after death (a dead client receives nothing).
    size_t callsAfterDeath() const;

private:
    mutable std::mutex mLock;
    sp<IBinder> mTarget;
    bool mDead = false;
    size_t mCallsAfterDeath = 0;
    std::vector<wp<DeathRecipient>> mRecipients;
    BpBinder::ObjectManager mObjects;
};

// A point where one thread stops until the test lets it on: armed, it holds
// the next thread that passes (at most kBound) and tells the test it arrived.
class Gate {
public:
    void arm();
    // Called by the thread to hold; returns at once unless armed.
    void pass();
    bool waitArrived();
    void open();

private:
    std::mutex mLock;
    std::condition_variable mChanged;
    bool mArmed = false;
    bool mArrived = false;
    bool mOpen = false;
};

// Polls a state that no notification reports (a thread ending, for instance).
bool pollUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound = kBound);

// The state the service reports through dump(), by key.
using ServiceState = std::map<std::string, std::string>;
ServiceState dumpState(FMRadioService& service);

using proctest::openDescriptors;
using proctest::threadsNamed;

// The 12 bytes of one group record as the tuner delivers it.
std::vector<uint8_t> groupRecord(uint16_t a, uint16_t b, uint16_t c, uint16_t d,
                                 const uint8_t blockBytes[4] = nullptr);
// The 8 bytes the client receives for that group.
std::vector<uint8_t> groupBytes(uint16_t a, uint16_t b, uint16_t c, uint16_t d);

class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    tunersim::Simulator& sim() { return tunersim::Simulator::instance(); }
    ServiceState state() { return dumpState(*service); }

    // Makes `fresh` the service under test (the fixture builds one first) and
    // registers the recording client through a proxy on it.
    void useService(const sp<FMRadioService>& fresh);
    void powerOnAndOpen();
    void enableRdsAndWait();
    // Waits until the RdsThread reports `running`.
    bool waitForRdsThread(bool running, std::chrono::milliseconds bound = kBound);
    bool waitForWorkerIdle(std::chrono::milliseconds bound = kBound);
    // Injects one clean group and waits for it to reach the client: every
    // read injected before it has then been handled.
    void syncRds();

    // The Request entries of the journal with this request number since the
    // last clearJournal().
    std::vector<tunersim::JournalEntry> requests(unsigned long request) {
        return sim().requests(request);
    }
    // The names of every request journalled since the last clearJournal().
    std::vector<std::string> requestNames();

    Timeline timeline;
    sp<FMRadioService> service;
    sp<IFMRadioService> proxy;
    sp<FMRadioClient> client;

private:
    void stopServiceThreads();
};

}  // namespace fmtest
