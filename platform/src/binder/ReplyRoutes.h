// ReplyRoutes: where the replies to the peer's calls go, by slot of their ids.
//
// A peer may give, with a two-way call, a socket of its own that carries the
// replies of every later call in the same slot of ids (the slot is the
// caller's for the length of its call, see PendingCalls.h): the caller
// blocks on that socket alone, so its reply wakes nobody but itself. A reply
// goes there where the slot has a route, else over the connection.
//
// A route, once set, keeps its fd number until closeAll(): a new socket for
// the slot replaces the old one in place (dup2), so a thread sending a reply
// never finds the number closed or reused; the connection's socket
// (ConnectionSocket.h) closes them all once no thread uses them. At most
// processShare() routes are held in the process; a socket beyond that, or
// one that is not a local SOCK_SEQPACKET socket, is closed and its slot
// keeps what it had (the peer, whose socket then ends, waits for the reply
// over the connection).
//
// Thread-safe, without locks: one reader of the connection sets routes at a
// time, any thread reads them, and none does either once closeAll() runs.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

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

    // Takes over `fd`, the socket the peer gave for `slot`'s replies.
    void set(size_t slot, int fd);
    // The route for `slot`, or -1 where it has none.
    int fdOf(size_t slot) const { return mFds[slot].load(std::memory_order_acquire); }
    void closeAll();

private:
    std::atomic<int> mFds[kSlots];
};

}  // namespace android
