// ConnectionSocket: the connected socket of one connection, with the reply
// routes its peer gave (ReplyRoutes.h), kept open while any thread uses
// them, and the process's count of open connections (in all, and by peer
// uid), which the listener's limits read.
//
// A thread uses the fds only between acquire() and release(). Once the
// connection ends, acquire() fails, and the fds are closed when the last
// user releases them (or when the socket is destroyed), never under a thread
// that is inside a call on one, so no number can be reused behind its back.
//
// Thread-safe, without locks: the users and the end share one atomic word,
// so that whether a release is the last one after the end is decided by a
// single operation (a release that came before the end must not close the
// fd that the end still holds); the count by uid has a lock of its own.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "ReplyRoutes.h"

namespace android {

class ConnectionSocket {
public:
    // Takes over `fd`, counted as open for a peer of `peerUid`.
    ConnectionSocket(int fd, uid_t peerUid);
    ~ConnectionSocket();
    ConnectionSocket(const ConnectionSocket&) = delete;
    ConnectionSocket& operator=(const ConnectionSocket&) = delete;

    // Sockets still open in this process, and those with peers of `uid`.
    static size_t openCount();
    static size_t openCountOf(uid_t uid);

    // For registering with the pool, whose removal needs no user.
    int fd() const { return mFd; }

    // The fd, to use until release(); -1 once the connection has ended.
    [[nodiscard]] int acquire();
    void release();
    // The reply routes, to use (set or send on) between acquire() and release().
    ReplyRoutes& routes() { return mRoutes; }

    // Makes acquire() fail from now on; called once, and shutDown() must follow.
    void markEnded();
    // Shuts the socket down for both directions, so that the peer sees the
    // end at once; closed once no thread uses it.
    void shutDown();

private:
    void closeOnce();

    // mState: the users, in steps of kUser, and kEnded once markEnded() ran.
    static constexpr uint32_t kEnded = 1;
    static constexpr uint32_t kUser = 2;

    const int mFd;
    const uid_t mPeerUid;
    std::atomic<uint32_t> mState{0};
    std::atomic<bool> mClosed{false};
    ReplyRoutes mRoutes;
};

}  // namespace android
