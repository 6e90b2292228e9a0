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
    SocketDirectory::Publication published;
    *status = SocketDirectory::self().publish(name, &published);
    if (*status != NO_ERROR) return nullptr;
    sp<Listener> listener(new Listener(name, published, service));
    if (!ThreadPool::self().addSource(listener, published.listenFd, &listener->mSourceId)) {
        listener->withdraw();
        *status = NO_INIT;
        return nullptr;
    }
    ALOGI("service %s published in %s", name.c_str(), SocketDirectory::self().path().c_str());
    return listener;
}

Listener::Listener(const std::string& name, const SocketDirectory::Publication& published,
                   const sp<IBinder>& service)
    : mName(name), mPublished(published), mService(service) {}

Listener::~Listener() {
    if (mSourceId != 0) ThreadPool::self().removeSource(mPublished.listenFd, mSourceId);
    close(mPublished.listenFd);
    close(mPublished.lockFd);
}

void Listener::withdraw() {
    uint64_t id;
    {
        std::lock_guard<std::mutex> lock(mLock);
        id = mSourceId;
        mSourceId = 0;
    }
    if (id != 0) ThreadPool::self().removeSource(mPublished.listenFd, id);
    SocketDirectory::self().withdraw(mName, mPublished);
    // No connection can come any more: refuse those still in the backlog. A
    // binder thread inside onEvent() may still accept one, which then goes on
    // like any open connection. The fd closes when the last reference goes,
    // so no thread can reach a reused descriptor.
    for (;;) {
        const int fd = accept4(mPublished.listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            close(fd);
        } else if (errno != EINTR) {
            break;
        }
    }
    ALOGI("service %s withdrawn", mName.c_str());
}

void Listener::setService(const sp<IBinder>& service) {
    std::lock_guard<std::mutex> lock(mLock);
    mService = service;
}

void Listener::onEvent(uint32_t /*events*/) {
    for (int i = 0; i < kAcceptsPerEvent; ++i) {
        const int fd = accept4(mPublished.listenFd, nullptr, nullptr, SOCK_CLOEXEC);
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
    std::lock_guard<std::mutex> lock(mLock);
    if (mSourceId != 0) ThreadPool::self().rearm(mPublished.listenFd, mSourceId);
}

}  // namespace android
