// Writing frames to a connection's socket, and OutgoingFrame: a frame that
// the socket had no room for, kept until it has.
//
// A frame that does not find room in the socket is copied (its fds
// duplicated), so that the sender's parcel may go as soon as the call
// returns.
//
// Not thread-safe: a queued frame belongs to the connection that keeps it.
#pragma once

#include <sys/uio.h>

#include <cstddef>
#include <memory>

#include "Frame.h"

namespace android {

// Writes the frame in `parts` (header first) as one message carrying `fds`;
// `wait`: for room, up to the socket's send timeout, else not at all.
// Returns 0, or the errno of the failure (EAGAIN: no room).
[[nodiscard]] int writeFrame(int socket, const iovec* parts, size_t partCount, const int* fds,
                             size_t fdCount, bool wait);

class OutgoingFrame {
public:
    // A copy of the frame; null where memory or descriptors ran out.
    static std::unique_ptr<OutgoingFrame> copy(const iovec* parts, size_t partCount, const int* fds,
                                               size_t fdCount);
    ~OutgoingFrame();
    OutgoingFrame(const OutgoingFrame&) = delete;
    OutgoingFrame& operator=(const OutgoingFrame&) = delete;

    // As writeFrame(), without waiting.
    [[nodiscard]] int write(int socket) const;
    // What the frame holds in memory, its bookkeeping included.
    size_t cost() const { return sizeof(*this) + mSize; }

private:
    OutgoingFrame() = default;

    std::unique_ptr<uint8_t[]> mBytes;
    size_t mSize = 0;
    int mFds[kMaxFrameFds];
    size_t mFdCount = 0;
};

}  // namespace android
