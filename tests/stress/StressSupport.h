// What the stress tests share: the seed, what a host process holds, the
// service's state as its dump transaction tells it, a listener that counts
// and checks every callback, and a watchdog for calls that hang.
//
// This test process is a client of the host like any application: its own
// binder pool takes the callbacks, and BINDER_SOCKET_DIR (set at load by
// SimulatedHost.cpp) keeps its hosts apart from every other test process's.
#pragma once

#include <sys/types.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <binder/IBinder.h>

#include "SimulatedHost.h"
#include "client/FMRadioClient.h"
#include "client/FMRadioListener.h"
#include "interfaces/IFMRadioService.h"

namespace fmstress {

using namespace std::chrono_literals;

// Stations of data/stress.stations, all with RDS.
constexpr unsigned kStations[] = {88900, 93300, 101800};

// STRESS_SEED, or a fixed default; printed (and recorded in the test's
// result) so that a failing run can be repeated.
uint32_t seed();

// Starts this process's binder pool, once.
void startBinderPool();
// The host's "fmradioservice", looked up anew.
android::sp<android::IBinder> findService();

// What a process holds: its open descriptors and the names of its threads.
struct Usage {
    int fds = -1;
    std::vector<std::string> fdTargets;  // what each descriptor names, sorted
    std::vector<std::string> threads;    // sorted
    // Reply routes this process had given to its peers (the host among
    // them) when the usage was read: each holds a socket there, for as long
    // as the connection lasts, and more come as calls overlap.
    size_t routesGiven = 0;
};
Usage usageOf(pid_t pid);
// Whether the host holds the fds it held `before`, but for the reply
// routes this process gave it since.
bool sameFdsBesidesRoutes(const Usage& now, const Usage& before);
// The threads that are not the binder pool's ("binder:PID_N"): a pool grows
// on demand and never shrinks, every other thread must end.
std::vector<std::string> threadsBesidesThePool(const Usage& usage);
// True when some thread name appears twice among the pool's, which only a
// thread started from a binder thread (and so named after it) does.
bool poolNamesRepeat(const Usage& usage);
std::string describe(const Usage& usage);
// The kernel's view of each thread: name, state and where it waits.
std::string threadStacks(pid_t pid);

// Waits until the radio is off, no thread was started from a binder thread,
// and the host's usage reads the same twice running (so nothing passing,
// such as the descriptor of a dump, is counted); that usage in *quiet.
bool waitForQuietHost(pid_t pid, const android::sp<android::IBinder>& service, Usage* quiet);

// The service's state, from its dump: "key: value" lines.
struct ServiceState {
    bool valid = false;
    bool deviceOpen = false;
    bool poweredOn = false;
    bool radioOpen = false;
    bool seeking = false;
    std::string rdsThread;  // none, stopped, running
    std::string client;     // registered, none
    std::string text;       // the dump itself
};
ServiceState dumpState(const android::sp<android::IBinder>& service);
// Off: device closed, neither powered nor open.
bool isOff(const ServiceState& state);
// One of the five states of the power and opening table: Off, Powered,
// Receiving, Transmitting (open without power) or Open-unpowered (open,
// without power or device).
bool transitionTableAllows(const ServiceState& state);

// Counts every callback and checks each against the event table: codes,
// arg1 0, status 0 or 1, values only where a frequency is reported, RDS
// data of 8 bytes or the one-byte empty packet.
class CountingListener : public android::FMRadioListener {
public:
    void notify(int event, int arg1, int status, int value) override;
    void sendRdsInfo(const char* text, int length) override;
    void sendRdsRawData(const char* data, int length) override;

    int events(int code) const { return code >= 0 && code < 22 ? mEvents[code].load() : 0; }
    int failures(int code) const { return code >= 0 && code < 22 ? mFailures[code].load() : 0; }
    int groups() const { return mGroups; }
    int emptyPackets() const { return mEmptyPackets; }
    // The first callback that broke the table, or empty.
    std::string wrong() const;

    // Runs on every callback, on the delivering thread, before it is counted.
    std::function<void(bool rds)> hook;

private:
    void flag(const std::string& what);

    std::array<std::atomic<int>, 22> mEvents{};
    std::array<std::atomic<int>, 22> mFailures{};
    std::atomic<int> mGroups{0};
    std::atomic<int> mEmptyPackets{0};
    mutable std::mutex mLock;
    std::string mWrong;
};

// fmradiod over the simulator with data/stress.stations, and what it holds
// once this process has run one whole session on it (the simulator keeps a
// descriptor of its own from the first use of the tuner on): the state that
// every later client must leave it in.
class ServedHost {
public:
    // Null, with the reason reported to the test, when it does not come up.
    static std::unique_ptr<ServedHost> start(const fmradio::test::TempDir& dir);

    pid_t pid() { return mHost->process().pid(); }
    fmradio::test::SimulatedHost& host() { return *mHost; }
    const android::sp<android::IBinder>& service() const { return mService; }
    const android::sp<android::IFMRadioService>& radio() const { return mRadio; }
    // This process's client, registered by the first session, and its
    // listener, fresh after that session.
    const android::sp<android::FMRadioClient>& client() const { return mClient; }
    const android::sp<CountingListener>& listener() const { return mListener; }
    // A fresh listener, with `hook`, for this process's client, which it
    // registers again.
    void registerAgain(std::function<void(bool rds)> hook = nullptr);

    // The radio off, no search or RDS thread, descriptors and threads as
    // after the first session.
    bool settled();
    // The state, descriptors and threads, for a failure message.
    std::string report();

private:
    ServedHost() = default;

    std::unique_ptr<fmradio::test::SimulatedHost> mHost;
    android::sp<android::IBinder> mService;
    android::sp<android::IFMRadioService> mRadio;
    android::sp<android::FMRadioClient> mClient;
    android::sp<CountingListener> mListener;
    Usage mBaseline;
};

// Starts stress_client with `arguments`, its output and error in `dir`.
std::unique_ptr<fmradio::test::Process> startClient(const fmradio::test::TempDir& dir,
                                                    const std::vector<std::string>& arguments);
// Waits for `text` in the process's output.
bool printed(fmradio::test::Process& process, const std::string& text);

// Watches calls made by a fixed set of threads: each marks the start and end
// of every call; the watchdog's thread reports a call that has not returned
// within `bound` once, then runs `onHang` (say, to kill the host so that the
// hung call returns and the test can end).
class Watchdog {
public:
    Watchdog(size_t callers, std::chrono::milliseconds bound,
             std::function<void(const std::string&)> onHang);
    ~Watchdog();

    void begin(size_t caller, const char* what);
    void end(size_t caller);
    // The first hang seen, or empty.
    std::string hang() const;

private:
    using Clock = std::chrono::steady_clock;
    struct Slot {
        std::atomic<int64_t> since{0};  // steady-clock nanoseconds; 0 when idle
        std::atomic<const char*> what{nullptr};
    };
    void watch();

    const std::chrono::milliseconds mBound;
    std::function<void(const std::string&)> mOnHang;
    std::vector<Slot> mSlots;
    std::atomic<bool> mStop{false};
    mutable std::mutex mLock;
    std::string mHang;
    std::thread mThread;
};

}  // namespace fmstress
