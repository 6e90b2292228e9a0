// DumpRelay: runs a dump into a file of our own, then copies it to the fd the
// caller sent, so that the dump itself (which may hold the service's locks
// and writes with plain dprintf) never waits for that fd's reader.
//
// The caller's fd is written with the rights it carries and no others, and
// only where it is a pipe, FIFO, socket, terminal or regular file
// (DumpDestination.h); anything else is refused before the dump runs.
//
// Producing dumps is serialised: one that finds another being produced waits
// kQueueWait at most (producing one takes a moment: it only writes into
// memory). Delivering it is not: the copy runs after the dump's turn is
// given up, and never blocks past kDeadline from the dump's arrival,
// whatever the fd's reader does (a pipe or a socket that nobody drains, a
// FIFO or a pipe with no reader, a terminal): it gives up on EPIPE, on any
// write error and at the deadline, and raises no SIGPIPE in any process.
// Each uid has one delivery at a time: a dump of a uid whose previous one
// still waits for its reader waits kQueueWait for it, then is refused. So a
// peer that never reads holds one binder thread at most, and holds up no
// other uid's dumps.
//
// Thread-safe: sTurnLock guards "a dump is being produced", sDeliveriesLock
// the uids whose dump is being delivered; neither is held while the other
// is taken.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>

#include <utils/Errors.h>

namespace android {

class DumpRelay {
public:
    static constexpr std::chrono::seconds kDeadline{3};
    static constexpr std::chrono::milliseconds kQueueWait{200};

    // Runs `dump` with an fd to write into, then copies what it wrote to
    // `callerFd`, which a peer of `callerUid` sent. The dump's status, or
    // the reason its output did not reach the caller (logged): -EBADF or
    // BAD_VALUE for an fd refused, WOULD_BLOCK where it waited too long for
    // its turn, TIMED_OUT, or the write's failure.
    [[nodiscard]] static status_t relay(int callerFd, uid_t callerUid,
                                        const std::function<status_t(int fd)>& dump);
};

}  // namespace android
