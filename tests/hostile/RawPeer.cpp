#include "RawPeer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <binder/IBinder.h>

#include "ParcelObjects.h"

namespace hostile {

using android::FrameHeader;
using android::FrameObject;

std::unique_ptr<RawPeer> RawPeer::connect(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof(addr.sun_path)) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
        const int err = errno;
        close(fd);
        errno = err;
        return nullptr;
    }
    return std::unique_ptr<RawPeer>(new RawPeer(fd));
}

RawPeer::~RawPeer() {
    close(mFd);
}

bool RawPeer::send(const FrameHeader& header, const std::vector<uint8_t>& data,
                   const std::vector<FrameObject>& objects, const std::vector<int>& fds) {
    std::vector<uint8_t> bytes(sizeof(header) + data.size() + objects.size() * sizeof(FrameObject));
    memcpy(bytes.data(), &header, sizeof(header));
    if (!data.empty()) memcpy(bytes.data() + sizeof(header), data.data(), data.size());
    if (!objects.empty()) {
        memcpy(bytes.data() + sizeof(header) + data.size(), objects.data(),
               objects.size() * sizeof(FrameObject));
    }
    iovec iov{bytes.data(), bytes.size()};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * android::kMaxFrameFds)];
    if (!fds.empty()) {
        msg.msg_control = control;
        msg.msg_controllen = CMSG_SPACE(sizeof(int) * fds.size());
        cmsghdr* cmsg = CMSG_FIRSTHDR(&msg);
        cmsg->cmsg_level = SOL_SOCKET;
        cmsg->cmsg_type = SCM_RIGHTS;
        cmsg->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
        memcpy(CMSG_DATA(cmsg), fds.data(), sizeof(int) * fds.size());
    }
    return sendmsg(mFd, &msg, MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

bool RawPeer::sendDump(const std::vector<int>& fds, uint32_t id) {
    std::vector<uint8_t> data;
    std::vector<FrameObject> objects;
    for (size_t i = 0; i < fds.size(); ++i) {
        const uint32_t item[2] = {android::ParcelObjects::kFd, 0};
        objects.push_back({static_cast<uint32_t>(data.size()), android::kFd, static_cast<uint32_t>(i)});
        data.insert(data.end(), reinterpret_cast<const uint8_t*>(item),
                    reinterpret_cast<const uint8_t*>(item) + sizeof(item));
    }
    const int32_t noArguments = 0;
    data.insert(data.end(), reinterpret_cast<const uint8_t*>(&noArguments),
                reinterpret_cast<const uint8_t*>(&noArguments) + sizeof(noArguments));
    const FrameHeader header{android::kFrameVersion,
                             android::kTransaction,
                             id == 0 ? uint32_t{android::kFrameOneway} : 0u,
                             id,
                             0,
                             android::IBinder::DUMP_TRANSACTION,
                             static_cast<uint32_t>(data.size()),
                             static_cast<uint32_t>(objects.size())};
    return send(header, data, objects, fds);
}

bool RawPeer::sendPing(uint32_t id) {
    const FrameHeader header{android::kFrameVersion,
                             android::kTransaction,
                             0,
                             id,
                             0,
                             android::IBinder::PING_TRANSACTION,
                             0,
                             0};
    return send(header, {}, {}, {});
}

RawPeer::Next RawPeer::receive(std::chrono::milliseconds bound, int32_t* status, uint32_t* id) {
    pollfd ready{mFd, POLLIN, 0};
    int n;
    do {
        n = poll(&ready, 1, static_cast<int>(bound.count()));
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return Next::kTimedOut;
    uint8_t buffer[android::kMaxFrameSize];
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * android::kMaxFrameFds)];
    iovec iov{buffer, sizeof(buffer)};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof(control);
    const ssize_t size = recvmsg(mFd, &msg, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); size > 0 && c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
        for (size_t i = 0; i < (c->cmsg_len - CMSG_LEN(0)) / sizeof(int); ++i) {
            int fd;
            memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof(fd));
            close(fd);
        }
    }
    if (size <= 0) return Next::kClosed;
    if (static_cast<size_t>(size) < sizeof(FrameHeader)) return Next::kClosed;
    FrameHeader header;
    memcpy(&header, buffer, sizeof(header));
    if (status != nullptr) *status = static_cast<int32_t>(header.code);
    if (id != nullptr) *id = header.transactionId;
    return Next::kReply;
}

namespace {

// Fills `fd` (non-blocking for this) until it takes no more.
void fill(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    const std::vector<char> chunk(4096, 'x');
    while (write(fd, chunk.data(), chunk.size()) > 0) {
    }
    fcntl(fd, F_SETFL, flags);
}

int finish(int ends[2], PipeKind kind, int* reader) {
    *reader = -1;
    if (kind == PipeKind::kReaderless) {
        close(ends[0]);
    } else {
        fill(ends[1]);
        *reader = ends[0];
    }
    return ends[1];
}

}  // namespace

int makePipe(PipeKind kind, int* reader) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return -1;
    return finish(ends, kind, reader);
}

int makeSocket(PipeKind kind, int* reader) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return -1;
    return finish(ends, kind, reader);
}

}  // namespace hostile
