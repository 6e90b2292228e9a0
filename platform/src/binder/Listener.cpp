#define LOG_TAG "binder"

#include "Listener.h"

#include "ErrnoText.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include <log/log.h>

#include "Connection.h"
#include "SocketDirectory.h"

namespace android {

namespace {

// Connections taken per wake-up, so that one busy listener does not hold a
// binder thread; the socket stays readable and wakes a thread again.
constexpr int kAcceptsPerEvent = 16;

int openReserve() {
    return open("/dev/null", O_RDONLY | O_CLOEXEC);
}

// Listeners waiting for a free fd; the lock guards the list.
std::atomic<bool> gAnyPaused{false};
std::mutex gPausedLock;
std::vector<wp<Listener>> gPaused;

}  // namespace

// Runs the listener's timer handler, while the listener lives.
class Listener::TimerHandler : public PollSource {
public:
    explicit TimerHandler(Listener* listener) : mListener(listener) {}
    void onEvent(uint32_t /*events*/) override {
        if (sp<Listener> listener = mListener.promote(); listener != nullptr) listener->onTimer();
    }

private:
    const wp<Listener> mListener;
};

sp<Listener> Listener::publish(const std::string& name, const sp<IBinder>& service, status_t* status) {
    SocketDirectory::Publication published;
    *status = SocketDirectory::self().publish(name, &published);
    if (*status != NO_ERROR) return nullptr;
    sp<Listener> listener(new Listener(name, published, service));
    if (!listener->startTimer() ||
        !ThreadPool::self().addSource(listener, published.listenFd, &listener->mSourceId)) {
        listener->withdraw();
        *status = NO_INIT;
        return nullptr;
    }
    ALOGI("service %s published in %s", name.c_str(), SocketDirectory::self().path().c_str());
    return listener;
}

Listener::Listener(const std::string& name, const SocketDirectory::Publication& published,
                   const sp<IBinder>& service)
    : mName(name), mPublished(published), mService(service), mReserveFd(openReserve()) {}

Listener::~Listener() {
    if (mSourceId != 0) ThreadPool::self().removeSource(mPublished.listenFd, mSourceId);
    if (mTimerId != 0) ThreadPool::self().removeSource(mTimerFd, mTimerId);
    if (mTimerFd >= 0) close(mTimerFd);
    if (mReserveFd >= 0) close(mReserveFd);
    close(mPublished.listenFd);
    close(mPublished.lockFd);
}

void Listener::withdraw() {
    uint64_t id;
    {
        Mutex::Autolock lock(mLock);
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
    Mutex::Autolock lock(mLock);
    mService = service;
}

void Listener::onEvent(uint32_t /*events*/) {
    bool waitForFd = false;
    for (int i = 0; i < kAcceptsPerEvent; ++i) {
        const int fd = accept4(mPublished.listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            mOutOfFds = false;
            admit(fd);
            continue;
        }
        if (errno == EINTR) continue;
        // accept() reports a full table before it looks for a connection.
        if (errno == EMFILE || errno == ENFILE) {
            const Refusal refusal = refuseWithoutFds(errno);
            if (refusal == Refusal::kRefused) continue;
            waitForFd = refusal == Refusal::kNoReserve;
        } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
            ALOGE("service %s: accept failed: %s", mName.c_str(), errnoText(errno).c_str());
        }
        break;
    }
    Mutex::Autolock lock(mLock);
    if (mSourceId == 0) return;
    if (!waitForFd) {
        ThreadPool::self().rearm(mPublished.listenFd, mSourceId);
        return;
    }
    // Re-armed by resumePaused() once a connection closes.
    std::lock_guard<std::mutex> paused(gPausedLock);
    gPaused.push_back(this);
    gAnyPaused.store(true);
}

Listener::Refusal Listener::refuseWithoutFds(int err) {
    if (!mOutOfFds) {
        ALOGE("service %s: cannot accept connections: %s; refusing them until fds are free",
              mName.c_str(), errnoText(err).c_str());
        mOutOfFds = true;
    }
    if (mReserveFd < 0) mReserveFd = openReserve();
    if (mReserveFd < 0) return Refusal::kNoReserve;
    close(mReserveFd);
    int fd;
    do {
        fd = accept4(mPublished.listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    const int acceptError = errno;
    if (fd >= 0) close(fd);
    mReserveFd = openReserve();
    if (fd >= 0) return Refusal::kRefused;
    return acceptError == EMFILE || acceptError == ENFILE ? Refusal::kNoReserve
                                                          : Refusal::kNothingWaiting;
}

void Listener::resumePaused() {
    if (!gAnyPaused.load()) return;
    std::vector<wp<Listener>> paused;
    {
        std::lock_guard<std::mutex> lock(gPausedLock);
        paused.swap(gPaused);
        gAnyPaused.store(false);
    }
    for (const wp<Listener>& weak : paused) {
        sp<Listener> listener = weak.promote();
        if (listener == nullptr) continue;
        Mutex::Autolock lock(listener->mLock);
        if (listener->mSourceId != 0) {
            ThreadPool::self().rearm(listener->mPublished.listenFd, listener->mSourceId);
        }
    }
}

void Listener::admit(int fd) {
    ucred peer{};
    socklen_t length = sizeof(peer);
    const bool known = getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0;
    if (Connection::openCount() >= kMaxConnections) {
        ALOGE("service %s: connection refused: %zu connections are open", mName.c_str(),
              Connection::openCount());
        close(fd);
        return;
    }
    // Our own uid's clients may use the whole cap; the others together
    // leave kMaxConnectionsPerUid of it to ours.
    const bool stranger = known && peer.uid != geteuid();
    if (stranger && Connection::openCountOf(peer.uid) >= kMaxConnectionsPerUid) {
        ALOGE("service %s: connection refused: uid %d holds %zu connections already", mName.c_str(),
              static_cast<int>(peer.uid), kMaxConnectionsPerUid);
        close(fd);
        return;
    }
    // Two counts, read one after the other while others close: never below 0.
    const size_t open = Connection::openCount();
    const size_t ours = std::min(Connection::openCountOf(geteuid()), open);
    if (stranger && open - ours >= kMaxStrangerConnections) {
        ALOGE("service %s: connection refused: %zu connections of other uids are open", mName.c_str(),
              kMaxStrangerConnections);
        close(fd);
        return;
    }
    sp<IBinder> service;
    {
        Mutex::Autolock lock(mLock);
        service = mService;
    }
    // The connection keeps itself while the peer holds it open.
    sp<Connection> connection = Connection::create(fd, service, mName);
    if (connection != nullptr) watchFirstFrame(connection);
}

bool Listener::startTimer() {
    mTimerFd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    // The pool holds its sources weakly.
    mTimerHandler = new TimerHandler(this);
    if (mTimerFd >= 0 && ThreadPool::self().addSource(mTimerHandler, mTimerFd, &mTimerId,
                                                      ThreadPool::Interest::kNothing)) {
        return true;
    }
    ALOGE("service %s: cannot make its timer: %s", mName.c_str(), errnoText(errno).c_str());
    return false;
}

void Listener::watchFirstFrame(const sp<Connection>& connection) {
    Mutex::Autolock lock(mNewcomersLock);
    mNewcomers.push_back({Clock::now() + kFirstFrameWait, connection});
    if (mNewcomers.size() == 1) armTimerLocked(kFirstFrameWait);
}

void Listener::armTimerLocked(Clock::duration delay) {
    // A zero time disarms a timerfd: the earliest is a nanosecond away.
    const auto ns = std::max<std::chrono::nanoseconds::rep>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(delay).count(), 1);
    itimerspec when{};
    when.it_value.tv_sec = static_cast<time_t>(ns / 1000000000);
    when.it_value.tv_nsec = static_cast<long>(ns % 1000000000);
    timerfd_settime(mTimerFd, 0, &when, nullptr);
    ThreadPool::self().rearm(mTimerFd, mTimerId);
}

void Listener::onTimer() {
    std::vector<sp<Connection>> due;
    {
        Mutex::Autolock lock(mNewcomersLock);
        uint64_t expirations;
        (void)read(mTimerFd, &expirations, sizeof(expirations));
        const Clock::time_point now = Clock::now();
        while (!mNewcomers.empty() && mNewcomers.front().deadline <= now) {
            if (sp<Connection> c = mNewcomers.front().connection.promote(); c != nullptr) {
                due.push_back(std::move(c));
            }
            mNewcomers.pop_front();
        }
        if (!mNewcomers.empty()) armTimerLocked(mNewcomers.front().deadline - now);
    }
    for (const sp<Connection>& connection : due) connection->cutOffIfSilent(kFirstFrameWait);
}

}  // namespace android
