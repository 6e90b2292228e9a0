// DumpRelay: runs a dump into a file of our own, then copies it to the fd the
// caller sent, so that the dump itself (which may hold the service's locks
// and writes with plain dprintf) never waits for that fd's reader.
//
// The copy never blocks past kDeadline from the dump's arrival, whatever the
// fd is (a pipe or a socket that nobody drains, a FIFO or a pipe with no
// reader, a terminal, a file): it gives up on EPIPE, on any write error and
// at the deadline, and raises no SIGPIPE in any process. Dumps run one at a
// time; one that finds another running waits kQueueWait at most, so dumps
// can never hold more than one binder thread for long.
//
// Thread-safe: one lock (sLock) guards "a dump runs".
#pragma once

#include <chrono>
#include <functional>

#include <utils/Errors.h>

namespace android {

class DumpRelay {
public:
    static constexpr std::chrono::seconds kDeadline{3};
    static constexpr std::chrono::milliseconds kQueueWait{200};

    // Runs `dump` with an fd to write into, then copies what it wrote to
    // `callerFd`. The dump's status, or TIMED_OUT / WOULD_BLOCK / the
    // write's failure (logged) where its output did not reach the caller.
    [[nodiscard]] static status_t relay(int callerFd, const std::function<status_t(int fd)>& dump);
};

}  // namespace android
