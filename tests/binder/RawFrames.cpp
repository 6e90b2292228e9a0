/*
 * Builds frames in memory and carries them over a plain Unix socket, past the library's own
 * sending code, so that a test decides each byte and fd. A header from `ping`, changed by `with`
 * if need be, goes through `frame` to become bytes, which `sendRaw` or `sendWithFds` writes to a
 * socket from `connectRaw`. The sockets are SOCK_SEQPACKET, which keeps message boundaries: one
 * send is one frame, and one receive takes one. The caller owns the connected fd and closes it.
 */
#include "RawFrames.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include <binder/IBinder.h>

#include "TransportEnvironment.h"

namespace android {

FrameHeader ping(uint32_t id) {
    return FrameHeader{kFrameVersion, kTransaction, 0, id, 0, IBinder::PING_TRANSACTION, 0, 0};
}

std::vector<uint8_t> frame(FrameHeader h, std::vector<uint8_t> data, std::vector<FrameObject> objects,
                           void (*edit)(FrameHeader*)) {
    h.dataSize = static_cast<uint32_t>(data.size());
    h.objectCount = static_cast<uint32_t>(objects.size());
    // Runs after the counts are set, while the buffer below is sized from the vectors: a dataSize
    // edited to 100 over one item changes the header but not the bytes sent.
    if (edit != nullptr) edit(&h);
    std::vector<uint8_t> bytes(sizeof(h) + data.size() + objects.size() * sizeof(FrameObject));
    memcpy(bytes.data(), &h, sizeof(h));
    if (!data.empty()) memcpy(bytes.data() + sizeof(h), data.data(), data.size());
    if (!objects.empty()) {
        memcpy(bytes.data() + sizeof(h) + data.size(), objects.data(),
               objects.size() * sizeof(FrameObject));
    }
    return bytes;
}

FrameHeader with(FrameHeader h, void (*edit)(FrameHeader*)) {
    edit(&h);
    return h;
}

int connectRaw(const char* name) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    snprintf(addr.sun_path, sizeof(addr.sun_path), "%s/%s", testSocketDir().c_str(), name);
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool sendWithFds(int fd, const std::vector<uint8_t>& bytes, const std::vector<int>& fds) {
    iovec iov{const_cast<uint8_t*>(bytes.data()), bytes.size()};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    std::vector<char> control(CMSG_SPACE(sizeof(int) * fds.size()));
    // Without fds, msg_control stays null and no ancillary data goes out, although CMSG_SPACE(0)
    // still gives the buffer a size.
    if (!fds.empty()) {
        msg.msg_control = control.data();
        msg.msg_controllen = control.size();
        cmsghdr* cmsg = CMSG_FIRSTHDR(&msg);
        cmsg->cmsg_level = SOL_SOCKET;
        cmsg->cmsg_type = SCM_RIGHTS;
        cmsg->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
        memcpy(CMSG_DATA(cmsg), fds.data(), sizeof(int) * fds.size());
    }
    // MSG_NOSIGNAL turns a send to a closed peer into a false result, where SIGPIPE would end the
    // test process.
    return sendmsg(fd, &msg, MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

bool sendRaw(int fd, const std::vector<uint8_t>& bytes, int fdCount) {
    std::vector<int> fds(fdCount);
    for (int& f : fds) f = dup(STDERR_FILENO);
    const bool sent = sendWithFds(fd, bytes, fds);
    // The message in flight holds its own references to the open files, so closing the duplicates
    // here takes nothing from the receiver.
    for (int f : fds) close(f);
    return sent;
}

std::vector<uint8_t> receiveRaw(int fd, bool* closed, int boundMs) {
    *closed = false;
    pollfd p{fd, POLLIN, 0};
    // A timeout or a failed poll returns here with `closed` still false; past this point, end of
    // stream and a receive error both count as closed.
    if (poll(&p, 1, boundMs) != 1) return {};
    std::vector<uint8_t> bytes(kMaxFrameSize);
    const ssize_t n = recv(fd, bytes.data(), bytes.size(), 0);
    *closed = n <= 0;
    bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return bytes;
}

FrameHeader headerOf(const std::vector<uint8_t>& bytes) {
    FrameHeader h{};
    if (bytes.size() >= sizeof(h)) memcpy(&h, bytes.data(), sizeof(h));
    return h;
}

}  // namespace android
