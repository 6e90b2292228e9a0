// Keeps a descriptor number, a pool watch and a watcher for each slot in use, and one process-wide
// count of the routes held. set() turns away what is not a local SOCK_SEQPACKET socket, then
// either puts the new socket under the slot's existing number, which leaves the count as it was,
// or claims a place in the count and starts a watch. closeAll(), which the destructor also runs,
// empties the slots and gives their places back.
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
    for (size_t slot = 0; slot < kSlots; ++slot) {
        // The exchange leaves -1 behind, so a second closeAll(), such as the destructor's, finds
        // nothing to close or count down.
        const int fd = mFds[slot].exchange(-1);
        if (fd < 0) continue;
        // While the number still names the route.
        ThreadPool::self().removeSource(fd, mWatches[slot]);
        mWatchers[slot] = nullptr;
        close(fd);
        gRoutes.fetch_sub(1);
    }
}

void ReplyRoutes::watchAgain(size_t slot) {
    const int fd = fdOf(slot);
    if (fd >= 0) ThreadPool::self().rearm(fd, mWatches[slot], ThreadPool::Interest::kReadableEdge);
}

size_t ReplyRoutes::processShare() {
    rlimit limit{};
    // A soft limit of 1024 descriptors gives a share of 256; an unlimited or unreadable one gives
    // 1024.
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 1024;
    return static_cast<size_t>(limit.rlim_cur / 4);
}

size_t ReplyRoutes::processRoutes() {
    return gRoutes.load();
}

void ReplyRoutes::set(size_t slot, int fd, const sp<PollSource>& watcher) {
    if (!isLocalSeqpacket(fd)) {
        close(fd);
        return;
    }
    ThreadPool& pool = ThreadPool::self();
    const int current = fdOf(slot);
    if (current >= 0) {
        // The old socket's watch goes while the number still names it; a
        // reply being sent on the old socket finishes there.
        pool.removeSource(current, mWatches[slot]);
        dup2(fd, current);
        close(fd);
        mWatchers[slot] = watcher;
        if (!pool.addSource(watcher, current, &mWatches[slot], ThreadPool::Interest::kReadableEdge)) {
            // Unwatched, its calls would wait for ever: the peer's end ends.
            shutdown(current, SHUT_RDWR);
        }
        return;
    }
    // fetch_add() returns the count before this route: with a share of 256, the 256th route sees
    // 255 and stays, the 257th sees 256 and gives its place back. Claiming before comparing keeps
    // two threads from both taking the last place.
    if (gRoutes.fetch_add(1) >= processShare() ||
        !pool.addSource(watcher, fd, &mWatches[slot], ThreadPool::Interest::kReadableEdge)) {
        gRoutes.fetch_sub(1);
        close(fd);
        return;
    }
    mWatchers[slot] = watcher;
    // Stored last: the release pairs with the acquire in fdOf(), so a thread that sees the number,
    // as in watchAgain(), also sees the watch id that goes with it.
    mFds[slot].store(fd, std::memory_order_release);
}

}  // namespace android
