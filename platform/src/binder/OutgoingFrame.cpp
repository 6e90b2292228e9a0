/*
 * Sends a frame through a socket as a single message, and keeps a flattened copy of one for a
 * later attempt. writeFrame() picks the cheapest system call that can carry the frame. A copy owns
 * its bytes and duplicated fds, and goes out through the same function as one part.
 */
#include "OutgoingFrame.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace android {

namespace {

// Frames up to this size are gathered into one buffer on the stack: the
// kernel takes one flat buffer (send()) for less than a vector of parts,
// which is most of what a small frame costs to send.
constexpr size_t kGatheredFrame = 512;

}  // namespace

int writeFrame(int socket, const iovec* parts, size_t partCount, const int* fds, size_t fdCount,
               bool wait) {
    // Without MSG_NOSIGNAL, writing to a closed peer would raise SIGPIPE instead of returning
    // EPIPE.
    const int flags = MSG_NOSIGNAL | (wait ? 0 : MSG_DONTWAIT);
    size_t total = 0;
    for (size_t i = 0; i < partCount; ++i) total += parts[i].iov_len;
    alignas(FrameHeader) uint8_t gathered[kGatheredFrame];
    iovec whole{gathered, total};
    // Parts of 32 and 100 bytes go out as one buffer of 132; at 513 bytes they stay separate. A
    // single part is flat already.
    if (total <= sizeof(gathered) && partCount > 1) {
        uint8_t* at = gathered;
        for (size_t i = 0; i < partCount; ++i) {
            memcpy(at, parts[i].iov_base, parts[i].iov_len);
            at += parts[i].iov_len;
        }
        parts = &whole;
        partCount = 1;
    }
    ssize_t sent;
    if (fdCount == 0 && partCount == 1) {
        do {
            sent = send(socket, parts[0].iov_base, parts[0].iov_len, flags);
        } while (sent < 0 && errno == EINTR);
        return sent >= 0 ? 0 : errno;
    }
    msghdr msg{};
    msg.msg_iov = const_cast<iovec*>(parts);
    msg.msg_iovlen = partCount;
    // fdCount must be at most kMaxFrameFds, for which this buffer has room.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxFrameFds)];
    if (fdCount > 0) {
        msg.msg_control = control;
        // Set before CMSG_FIRSTHDR(), which yields null where the length has no room for a header.
        // This length includes trailing padding, cmsg_len does not: 24 and 20 bytes for one fd on
        // 64-bit Linux.
        msg.msg_controllen = CMSG_SPACE(sizeof(int) * fdCount);
        cmsghdr* cmsg = CMSG_FIRSTHDR(&msg);
        cmsg->cmsg_level = SOL_SOCKET;
        cmsg->cmsg_type = SCM_RIGHTS;
        cmsg->cmsg_len = CMSG_LEN(sizeof(int) * fdCount);
        memcpy(CMSG_DATA(cmsg), fds, sizeof(int) * fdCount);
    }
    do {
        sent = sendmsg(socket, &msg, flags);
    } while (sent < 0 && errno == EINTR);
    return sent >= 0 ? 0 : errno;
}

std::unique_ptr<OutgoingFrame> OutgoingFrame::copy(const iovec* parts, size_t partCount, const int* fds,
                                                   size_t fdCount) {
    std::unique_ptr<OutgoingFrame> frame(new (std::nothrow) OutgoingFrame);
    if (frame == nullptr) return nullptr;
    for (size_t i = 0; i < partCount; ++i) frame->mSize += parts[i].iov_len;
    frame->mBytes.reset(new (std::nothrow) uint8_t[frame->mSize]);
    if (frame->mBytes == nullptr) return nullptr;
    uint8_t* at = frame->mBytes.get();
    for (size_t i = 0; i < partCount; ++i) {
        memcpy(at, parts[i].iov_base, parts[i].iov_len);
        at += parts[i].iov_len;
    }
    // mFdCount grows only after a successful duplication, so on failure the destructor closes just
    // those made: if the second of three fails, one.
    for (; frame->mFdCount < fdCount; ++frame->mFdCount) {
        const int fd = fcntl(fds[frame->mFdCount], F_DUPFD_CLOEXEC, 0);
        if (fd < 0) return nullptr;
        frame->mFds[frame->mFdCount] = fd;
    }
    return frame;
}

OutgoingFrame::~OutgoingFrame() {
    for (size_t i = 0; i < mFdCount; ++i) close(mFds[i]);
}

int OutgoingFrame::write(int socket) const {
    const iovec whole{mBytes.get(), mSize};
    // Writing changes neither bytes nor fds, so after EAGAIN the same frame can be written again.
    return writeFrame(socket, &whole, 1, mFds, mFdCount, false);
}

}  // namespace android
