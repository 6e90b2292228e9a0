// IncomingBudget: how much one connection has received and not finished, and
// the pause that holds its peer back.
//
// Transactions, their bytes and their fds are counted from the moment the
// reader takes them off the socket until they finish. At kMaxIncoming
// transactions (or kMaxIncomingBytes) the connection pauses: binder threads
// read it no more until half have drained. A caller waiting for its reply
// still reads, so that a callback held up may call the peer; what it reads is
// admitted up to kHardMaxIncoming (or kHardMaxIncomingBytes), and fds up to
// kMaxIncomingFds for the connection and processFdShare() for the process,
// beyond which the peer is cut off.
//
// Thread-safe, without locks: the connection's reader admits, and so do the
// threads that read calls on its channels, any thread releases. Admissions
// side by side may pass a hard limit by as many as there are of them.
#pragma once

#include <atomic>
#include <cstddef>

namespace android {

class IncomingBudget {
public:
    static constexpr size_t kMaxIncoming = 256;
    static constexpr size_t kMaxIncomingBytes = 1024 * 1024;
    static constexpr size_t kHardMaxIncoming = 4 * kMaxIncoming;
    static constexpr size_t kHardMaxIncomingBytes = 2 * kMaxIncomingBytes;
    static constexpr size_t kMaxIncomingFds = 64;

    // A quarter of RLIMIT_NOFILE, so that the rest of the table stays for
    // connections, the device and the service.
    static size_t processFdShare();
    // Fds held by received transactions in this process.
    static size_t processFds();
    static void chargeProcessFds(size_t fds);
    static void unchargeProcessFds(size_t fds);

    // Counts a transaction read; false, with `why`, beyond a hard limit.
    [[nodiscard]] bool admit(size_t bytes, size_t fds, const char** why);
    // Uncounts a finished one; true where that ended the pause, so that the
    // socket must be looked at again.
    [[nodiscard]] bool release(size_t bytes, size_t fds);
    bool paused() const { return mPaused.load(std::memory_order_acquire); }

private:
    bool drainedBelowHalf() const;

    std::atomic<size_t> mTransactions{0};
    std::atomic<size_t> mBytes{0};
    std::atomic<size_t> mFds{0};
    std::atomic<bool> mPaused{false};
};

}  // namespace android
