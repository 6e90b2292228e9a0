#define LOG_TAG "binder"

#include "Listener.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <log/log.h>

#include "Connection.h"
#include "SocketDirectory.h"

namespace android {

namespace {

// Connections taken per wake-up, so that one busy listener does not hold a
// binder thread; the socket stays readable and wakes a thread again.
constexpr int kAcceptsPerEvent = 16;

}  // namespace

sp<Listener> Listener::publish(const std::string& name, const sp<IBinder>& service,
                               status_t* status) {
    int fd = -1;
    int lockFd = -1;
    *status = SocketDirectory::self().publish(name, &fd, &lockFd);
    if (*status != NO_ERROR) return nullptr;
    sp<Listener> listener(new Listener(name, fd, lockFd, service));
    if (!ThreadPool::self().addSource(listener, fd, &listener->mSourceId)) {
        *status = NO_INIT;
        return nullptr;
    }
    ALOGI("service %s published in %s", name.c_str(), SocketDirectory::self().path().c_str());
    return listener;
}

Listener::Listener(const std::string& name, int fd, int lockFd, const sp<IBinder>& service)
    : mName(name), mFd(fd), mLockFd(lockFd), mService(service) {}

Listener::~Listener() {
    if (mSourceId != 0) ThreadPool::self().removeSource(mFd, mSourceId);
    close(mFd);
    close(mLockFd);
}

void Listener::setService(const sp<IBinder>& service) {
    std::lock_guard<std::mutex> lock(mLock);
    mService = service;
}

void Listener::onEvent(uint32_t /*events*/) {
    for (int i = 0; i < kAcceptsPerEvent; ++i) {
        const int fd = accept4(mFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                ALOGE("service %s: accept failed: %s", mName.c_str(), strerror(errno));
            }
            break;
        }
        if (Connection::openCount() >= kMaxConnections) {
            ALOGE("service %s: connection refused: %zu connections are open", mName.c_str(),
                  Connection::openCount());
            close(fd);
            continue;
        }
        sp<IBinder> service;
        {
            std::lock_guard<std::mutex> lock(mLock);
            service = mService;
        }
        // The connection keeps itself while the peer holds it open.
        (void)Connection::create(fd, service, mName);
    }
    ThreadPool::self().rearm(mFd, mSourceId);
}

}  // namespace android
