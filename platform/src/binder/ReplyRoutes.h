// ReplyRoutes: the peer's call channels, by slot of call ids.
//
// A peer may give, with a two-way call, one end of a socket pair that then
// carries every later call in the same slot of ids (the slot is its
// caller's for the length of a call, see PendingCalls.h) and their replies:
// the caller blocks on its end alone, so its reply wakes nobody but itself,
// and its next call wakes one binder thread here, which reads and runs it
// at once, beside the calls of other slots. Each route is watched by the
// pool for the calls that come on it, edge-triggered.
//
// A route, once set, keeps its fd number until closeAll(): a new socket for
// the slot replaces the old one in place (dup2), so a thread sending a reply
// never finds the number closed or reused; the connection's socket
// (ConnectionSocket.h) closes them all once no thread uses them. At most
// processShare() routes are held in the process; a socket beyond that, one
// that is not a local SOCK_SEQPACKET socket, or one the pool cannot watch,
// is closed (the peer, whose end then ends, has its calls answered over
// the connection).
//
// Thread-safe, without locks: one reader of the connection sets routes at a
// time, any thread reads them, and none does either once closeAll() runs.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include <utils/RefBase.h>

#include "ThreadPool.h"

namespace android {

class ReplyRoutes {
public:
    static constexpr size_t kSlots = 64;

    ReplyRoutes();
    ~ReplyRoutes();
    ReplyRoutes(const ReplyRoutes&) = delete;
    ReplyRoutes& operator=(const ReplyRoutes&) = delete;

    // A quarter of RLIMIT_NOFILE.
    static size_t processShare();
    // Routes held in the process.
    static size_t processRoutes();

    // Takes over `fd`, the socket the peer gave for `slot`, and has the pool
    // report its calls to `watcher`.
    void set(size_t slot, int fd, const sp<PollSource>& watcher);
    // The route for `slot`, or -1 where it has none.
    int fdOf(size_t slot) const { return mFds[slot].load(std::memory_order_acquire); }
    // Has the pool report `slot`'s route again where calls wait on it.
    void watchAgain(size_t slot);
    void closeAll();

private:
    std::atomic<int> mFds[kSlots];
    // The pool's ids of the watches, and what they report to (the pool
    // holds it weakly); used only where mFds is.
    uint64_t mWatches[kSlots] = {};
    sp<PollSource> mWatchers[kSlots];
};

}  // namespace android
