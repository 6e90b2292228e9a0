#define LOG_TAG "binder"

#include "ReplyRoutes.h"

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace android {

namespace {

std::atomic<size_t> gRoutes{0};

bool isLocalSeqpacket(int fd) {
    int type = 0;
    int domain = 0;
    socklen_t length = sizeof(type);
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0) return false;
    length = sizeof(domain);
    if (getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &length) != 0) return false;
    return type == SOCK_SEQPACKET && domain == AF_UNIX;
}

}  // namespace

ReplyRoutes::ReplyRoutes() {
    for (std::atomic<int>& route : mFds) route.store(-1, std::memory_order_relaxed);
}

ReplyRoutes::~ReplyRoutes() {
    closeAll();
}

void ReplyRoutes::closeAll() {
    for (std::atomic<int>& route : mFds) {
        const int fd = route.exchange(-1);
        if (fd < 0) continue;
        close(fd);
        gRoutes.fetch_sub(1);
    }
}

size_t ReplyRoutes::processShare() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 1024;
    return static_cast<size_t>(limit.rlim_cur / 4);
}

size_t ReplyRoutes::processRoutes() {
    return gRoutes.load();
}

void ReplyRoutes::set(size_t slot, int fd) {
    if (!isLocalSeqpacket(fd)) {
        close(fd);
        return;
    }
    const int current = fdOf(slot);
    if (current >= 0) {
        // In place: a reply being sent on the old socket finishes there.
        dup2(fd, current);
        close(fd);
        return;
    }
    if (gRoutes.fetch_add(1) >= processShare()) {
        gRoutes.fetch_sub(1);
        close(fd);
        return;
    }
    mFds[slot].store(fd, std::memory_order_release);
}

}  // namespace android
