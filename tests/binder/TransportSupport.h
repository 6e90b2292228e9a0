// What the tests of the socket transport share: the bound of every wait on
// another process, raw calls to the test service, its peers, and a death
// recipient that records whom it was told of.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <binder/Binder.h>
#include <binder/Parcel.h>

#include "Peer.h"
#include "TestService.h"

namespace android {

// Generous: a wait that runs out fails its test rather than hang it.
constexpr std::chrono::seconds kBound{60};

class DeathCounter : public IBinder::DeathRecipient {
public:
    void binderDied(const wp<IBinder>& who) override;
    // Waits (bounded) until told of `count` deaths.
    bool waitFor(size_t count);
    std::vector<IBinder*> who();

private:
    std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<IBinder*> mWho;
};

// `p` with the test service's interface token written.
Parcel* request(Parcel* p);
// A two-way call of `code` with no argument.
status_t call(const sp<IBinder>& service, uint32_t code, Parcel* reply);

// A peer serving the test service under `name`, and the proxy to it.
sp<IBinder> startServer(Peer& server, const char* name);
// A service of this process, published under `name`.
sp<TestService> host(const char* name);

// The one-way kSequence(n) to `object`.
status_t sendSequence(const sp<IBinder>& object, int32_t n);
// Waits until `service` has recorded `count` kSequence calls; they must
// have come in order, one at a time.
void expectSequence(const sp<IBinder>& service, int32_t count);

// True once `done()` holds, waiting for it at most kBound.
template <typename Done>
bool within(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    while (!done() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    return done();
}

}  // namespace android
