#define LOG_TAG "binder"

#include "DumpRelay.h"

#include "ErrnoText.h"

#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <unordered_set>

#include <log/log.h>

#include "DumpDestination.h"

namespace android {

namespace {

using Clock = std::chrono::steady_clock;

// Plain mutexes and conditions rather than a timed mutex, whose timed lock
// the thread sanitizer does not follow.

// Whether a dump is being produced; sTurnLock guards it, sTurnDone tells of
// its end.
std::mutex sTurnLock;
std::condition_variable sTurnDone;
bool sProducing = false;

// The uids whose dump is being delivered; sDeliveriesLock guards them,
// sDeliveryDone tells of an end.
std::mutex sDeliveriesLock;
std::condition_variable sDeliveryDone;
std::unordered_set<uid_t> sDelivering;

// Holds "a dump is being produced" for its scope.
class ProductionTurn {
public:
    // Waits up to `wait` for the dump being produced to be done.
    explicit ProductionTurn(std::chrono::milliseconds wait) {
        std::unique_lock<std::mutex> lock(sTurnLock);
        mTaken = sTurnDone.wait_for(lock, wait, [] { return !sProducing; });
        if (mTaken) sProducing = true;
    }
    ~ProductionTurn() {
        if (!mTaken) return;
        {
            std::lock_guard<std::mutex> lock(sTurnLock);
            sProducing = false;
        }
        sTurnDone.notify_one();
    }
    bool taken() const { return mTaken; }

private:
    bool mTaken = false;
};

// Holds the delivery of `uid`'s dump for its scope.
class DeliverySlot {
public:
    // Waits up to `wait` for the uid's delivery under way to end.
    DeliverySlot(uid_t uid, std::chrono::milliseconds wait) : mUid(uid) {
        std::unique_lock<std::mutex> lock(sDeliveriesLock);
        mTaken = sDeliveryDone.wait_for(lock, wait, [uid] { return sDelivering.count(uid) == 0; });
        if (mTaken) sDelivering.insert(uid);
    }
    ~DeliverySlot() {
        if (!mTaken) return;
        {
            std::lock_guard<std::mutex> lock(sDeliveriesLock);
            sDelivering.erase(mUid);
        }
        sDeliveryDone.notify_all();
    }
    bool taken() const { return mTaken; }

private:
    const uid_t mUid;
    bool mTaken = false;
};

// Blocks SIGPIPE in this thread while the copy writes, and takes the one a
// write to a reader-less pipe raised, so that no process dies of a dump.
class SigpipeGuard {
public:
    SigpipeGuard() {
        sigemptyset(&mPipe);
        sigaddset(&mPipe, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        mWasPending = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &mPipe, &mOld);
    }
    ~SigpipeGuard() {
        if (mRaised && !mWasPending) {
            const timespec now{0, 0};
            while (sigtimedwait(&mPipe, nullptr, &now) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &mOld, nullptr);
    }
    void raised() { mRaised = true; }

private:
    sigset_t mPipe;
    sigset_t mOld;
    bool mWasPending = false;
    bool mRaised = false;
};

// 0, or the errno (ETIMEDOUT at the deadline) that cut the copy short.
int copy(int from, DumpDestination* to, Clock::time_point deadline, SigpipeGuard* sigpipe) {
    struct stat st {};
    if (fstat(from, &st) != 0) return errno;
    const off_t size = st.st_size;
    for (off_t offset = 0; offset < size;) {
        const ssize_t n = to->writeFrom(from, offset, static_cast<size_t>(size - offset));
        if (n > 0) {
            offset += n;
            continue;
        }
        if (n == 0) return EIO;
        if (errno == EPIPE) sigpipe->raised();
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return errno;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return ETIMEDOUT;
        pollfd room{to->fd(), POLLOUT, 0};
        if (poll(&room, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return errno;
    }
    return 0;
}

}  // namespace

status_t DumpRelay::relay(int callerFd, uid_t callerUid, const std::function<status_t(int fd)>& dump) {
    const Clock::time_point deadline = Clock::now() + kDeadline;
    DumpDestination destination(callerFd);
    if (const int refused = destination.check(); refused != 0) {
        if (refused == EBADF) {
            ALOGW("dump refused: uid %d sent an fd not open for writing", static_cast<int>(callerUid));
        } else {
            ALOGW("dump refused: uid %d sent an fd that is no pipe, socket, terminal or file: %s",
                  static_cast<int>(callerUid), errnoText(refused).c_str());
        }
        return -refused;
    }
    const DeliverySlot slot(callerUid, kQueueWait);
    if (!slot.taken()) {
        ALOGW("dump refused: a dump of uid %d still waits for its reader", static_cast<int>(callerUid));
        return WOULD_BLOCK;
    }
    const int own = memfd_create("binder-dump", MFD_CLOEXEC);
    if (own < 0) {
        ALOGE("dump refused: cannot make a file for it: %s", errnoText(errno).c_str());
        return NO_MEMORY;
    }
    status_t status;
    {
        const ProductionTurn turn(kQueueWait);
        if (!turn.taken()) {
            close(own);
            ALOGW("dump refused: another dump is still being written");
            return WOULD_BLOCK;
        }
        status = dump(own);
    }
    int err;
    {
        SigpipeGuard sigpipe;
        err = copy(own, &destination, deadline, &sigpipe);
    }
    close(own);
    if (err == ETIMEDOUT) {
        ALOGW("dump cut short: its reader took more than %lld s",
              static_cast<long long>(kDeadline.count()));
        return TIMED_OUT;
    }
    if (err != 0) {
        ALOGW("dump not delivered: %s", errnoText(err).c_str());
        return -err;
    }
    return status;
}

}  // namespace android
