// KernelPeers: the bare kernel binder baselines. Two processes speaking
// BINDER_WRITE_READ on the kernel's binder device straight through
// <linux/android/binder.h>, with no library of ours: no Parcel, no thread
// pool, no service manager. What the figures over the kernel driver are held
// against, each transaction carrying as many bytes as the service's parcel
// for the call it is compared with.
//
// The peers reach each other as handle 0, so one of them is the device's
// context manager. /dev/binder has ours (tools/servicemanager), so the
// baselines use a device node of their own, kKernelBenchDevice (the module
// loaded with devices=binder,binder-bench; bench/kbinder-run does so).
//
// - KernelEchoPeer: a ping-pong. The child is the context manager and
//   answers each BC_TRANSACTION of `requestBytes` with a BC_REPLY of
//   `replyBytes`; roundTrip() is one exchange on the calling thread.
// - KernelStreamPeer: a one-way stream. A bare looper thread here
//   (kKernelReaderName) is the context manager; on request the child sends
//   `count` one-way transactions of `bytes` each to handle 0.
//
// Each owns its child, its descriptor and mapping, and its thread, and ends
// them on destruction.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "common/Arrivals.h"
#include "common/Children.h"

namespace fmbench {

constexpr const char* kKernelBenchDevice = "/dev/binder-bench";
constexpr const char* kKernelReaderName = "kbinder-reader";

extern const Role kKernelEchoRole;
extern const Role kKernelStreamRole;

// One process's open of the device, with its buffer mapped.
class KernelEndpoint {
public:
    // Null where the device does not open or speaks another protocol
    // version (the reason is printed).
    static std::unique_ptr<KernelEndpoint> open();
    ~KernelEndpoint();

    int fd() const { return mFd; }

private:
    KernelEndpoint(int fd, void* map) : mFd(fd), mMap(map) {}

    int mFd;
    void* mMap;
};

class KernelEchoPeer {
public:
    static std::unique_ptr<KernelEchoPeer> start(size_t requestBytes, size_t replyBytes);
    ~KernelEchoPeer();

    bool roundTrip();
    pid_t pid() const { return mChild->pid(); }

private:
    KernelEchoPeer(std::unique_ptr<Child> child, std::unique_ptr<KernelEndpoint> endpoint,
                   size_t requestBytes);

    std::unique_ptr<Child> mChild;
    std::unique_ptr<KernelEndpoint> mEndpoint;
    std::vector<uint8_t> mRequest;
    // The reply buffer of the previous exchange, freed with the next write.
    uint64_t mPendingFree = 0;
};

class KernelStreamPeer {
public:
    static std::unique_ptr<KernelStreamPeer> start(size_t bytes);
    ~KernelStreamPeer();

    // Asks for `count` transactions and waits until the reader has them all.
    bool stream(uint32_t count);
    pid_t pid() const { return mChild->pid(); }

private:
    KernelStreamPeer(std::unique_ptr<KernelEndpoint> endpoint);

    std::unique_ptr<KernelEndpoint> mEndpoint;
    Arrivals mArrivals;
    std::atomic<bool> mStopping{false};
    std::thread mReader;
    std::unique_ptr<Child> mChild;
};

}  // namespace fmbench
