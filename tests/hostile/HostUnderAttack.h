// HostUnderAttack: a real fmradiod over the simulator for the hostile-peer
// tests, what it holds when quiet, and a second, well-behaved client that
// keeps calling it while a test attacks it.
//
// The second client is this process, through the platform's own proxy:
// the Prober calls pingBinder() and getFMFreq() in a loop on a thread of
// its own and keeps the slowest answer and any failure.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <binder/IBinder.h>

#include "SimulatedHost.h"
#include "interfaces/IFMRadioService.h"

namespace hostile {

// The bound within which every call of the second client must be answered.
constexpr std::chrono::seconds kAnswered{1};

// Long enough for any answer the host owes, on a loaded machine.
constexpr std::chrono::milliseconds kReplyBound{15000};

// How often `what` occurs in `text`.
size_t occurrences(const std::string& text, const std::string& what);

class HostUnderAttack {
public:
    // Null, with the failure reported, where it does not come up.
    static std::unique_ptr<HostUnderAttack> start(const fmradio::test::TempDir& dir,
                                                  const std::vector<std::string>& environment = {});

    pid_t pid() { return mHost->process().pid(); }
    std::string log() { return mHost->process().err(); }
    const android::sp<android::IBinder>& service() const { return mService; }
    // The path of its published socket.
    static std::string socketPath();

    // Waits until its descriptors are back to what it held when quiet, and
    // its resident memory is within kMemorySlack of it; false otherwise.
    bool backToBaseline();
    std::string usage();

    // Room for what a grown binder pool and the allocator keep (a sanitizer
    // adds its own per thread); unbounded growth goes far past it.
    static constexpr long kMemorySlackKiB = 64 * 1024;

private:
    std::unique_ptr<fmradio::test::SimulatedHost> mHost;
    android::sp<android::IBinder> mService;
    int mBaselineFds = -1;
    long mBaselineKiB = -1;
};

class Prober {
public:
    explicit Prober(const android::sp<android::IBinder>& service);
    ~Prober();

    struct Result {
        int rounds = 0;
        int failures = 0;
        std::chrono::milliseconds slowest{0};
    };
    // Stops the loop after one more whole round, begun after this call.
    Result stop();

private:
    void loop();

    const android::sp<android::IBinder> mService;
    const android::sp<android::IFMRadioService> mRadio;
    std::atomic<bool> mStop{false};
    Result mResult;
    std::thread mThread;
};

}  // namespace hostile
