#include "ConnectionSocket.h"

#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <unordered_map>

#include "Listener.h"

namespace android {

namespace {

std::atomic<size_t> gOpen{0};
// Open sockets by peer uid; the lock guards the map.
std::mutex gByUidLock;
std::unordered_map<uid_t, size_t> gByUid;

}  // namespace

ConnectionSocket::ConnectionSocket(int fd, uid_t peerUid) : mFd(fd), mPeerUid(peerUid) {
    gOpen.fetch_add(1);
    std::lock_guard<std::mutex> lock(gByUidLock);
    ++gByUid[peerUid];
}

ConnectionSocket::~ConnectionSocket() {
    closeOnce();
}

size_t ConnectionSocket::openCount() {
    return gOpen.load();
}

size_t ConnectionSocket::openCountOf(uid_t uid) {
    std::lock_guard<std::mutex> lock(gByUidLock);
    auto it = gByUid.find(uid);
    return it != gByUid.end() ? it->second : 0;
}

int ConnectionSocket::acquire() {
    if ((mState.fetch_add(kUser) & kEnded) != 0) {
        release();
        return -1;
    }
    return mFd;
}

void ConnectionSocket::release() {
    // Last, and ended before this release: nobody can use the fd any more.
    if (mState.fetch_sub(kUser) == (kUser | kEnded)) closeOnce();
}

void ConnectionSocket::markEnded() {
    // Counted as a user until shutDown(), so that the fd outlives its shutdown.
    mState.fetch_add(kUser | kEnded);
}

void ConnectionSocket::shutDown() {
    shutdown(mFd, SHUT_RDWR);
    release();
}

void ConnectionSocket::closeOnce() {
    if (mClosed.exchange(true)) return;
    close(mFd);
    mRoutes.closeAll();
    gOpen.fetch_sub(1);
    {
        std::lock_guard<std::mutex> lock(gByUidLock);
        if (--gByUid[mPeerUid] == 0) gByUid.erase(mPeerUid);
    }
    Listener::resumePaused();
}

}  // namespace android
