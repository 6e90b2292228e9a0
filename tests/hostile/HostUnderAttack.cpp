#include "HostUnderAttack.h"

#include <gtest/gtest.h>

#include <binder/IServiceManager.h>

#include "ProcCounts.h"

namespace hostile {

using namespace std::chrono_literals;
using fmradio::test::waitUntil;

size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

std::unique_ptr<HostUnderAttack> HostUnderAttack::start(const fmradio::test::TempDir& dir,
                                                        const std::vector<std::string>& environment) {
    std::unique_ptr<HostUnderAttack> host(new HostUnderAttack());
    host->mHost = fmradio::test::SimulatedHost::start(dir, "three.stations", {}, environment);
    if (host->mHost == nullptr) {
        ADD_FAILURE() << "fmradiod did not start";
        return nullptr;
    }
    host->mService =
        android::defaultServiceManager()->checkService(android::String16("fmradioservice"));
    if (host->mService == nullptr || host->mService->pingBinder() != android::NO_ERROR) {
        ADD_FAILURE() << "fmradioservice does not answer";
        return nullptr;
    }
    // Quiet once the count reads the same twice running.
    const pid_t pid = host->pid();
    int last = -2;
    const bool quiet = waitUntil([&] {
        const int now = proctest::openDescriptorsOf(pid);
        const bool same = now == last;
        last = now;
        return same;
    });
    host->mBaselineFds = last;
    host->mBaselineKiB = proctest::residentKiBOf(pid);
    if (!quiet || host->mBaselineFds <= 0 || host->mBaselineKiB <= 0) {
        ADD_FAILURE() << "cannot read what fmradiod holds";
        return nullptr;
    }
    return host;
}

std::string HostUnderAttack::socketPath() {
    return fmradio::test::socketDirectory() + "/fmradioservice";
}

bool HostUnderAttack::backToBaseline() {
    const pid_t pid = this->pid();
    return waitUntil([&] {
        return proctest::openDescriptorsOf(pid) == mBaselineFds &&
               proctest::residentKiBOf(pid) <= mBaselineKiB + kMemorySlackKiB;
    });
}

std::string HostUnderAttack::usage() {
    const pid_t pid = this->pid();
    return "fds " + std::to_string(proctest::openDescriptorsOf(pid)) +
           " (quiet: " + std::to_string(mBaselineFds) + "), resident " +
           std::to_string(proctest::residentKiBOf(pid)) +
           " KiB (quiet: " + std::to_string(mBaselineKiB) + " KiB)";
}

Prober::Prober(const android::sp<android::IBinder>& service)
    : mService(service),
      mRadio(android::IFMRadioService::asInterface(service)),
      mThread([this] { loop(); }) {}

Prober::~Prober() {
    (void)stop();
}

Prober::Result Prober::stop() {
    mStop = true;
    if (mThread.joinable()) mThread.join();
    return mResult;
}

void Prober::loop() {
    // Once more after stop(): a round that began after the attack.
    for (bool last = false; !last;) {
        last = mStop;
        const auto start = std::chrono::steady_clock::now();
        const bool answered = mService->pingBinder() == android::NO_ERROR && mRadio->getFMFreq();
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        ++mResult.rounds;
        if (!answered) ++mResult.failures;
        mResult.slowest = std::max(mResult.slowest, took);
        // Paced, so that the prober is one client among others, not a flood.
        std::this_thread::sleep_for(5ms);
    }
}

}  // namespace hostile
