#define LOG_TAG "binder"

#include "DumpRelay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <condition_variable>
#include <mutex>

#include <log/log.h>

namespace android {

namespace {

using Clock = std::chrono::steady_clock;

// Whether a dump runs; sLock guards it, sDone tells of its end. A plain
// mutex and a condition rather than a timed mutex, whose timed lock the
// thread sanitizer does not follow.
std::mutex sLock;
std::condition_variable sDone;
bool sRunning = false;

// Holds "a dump runs" for its scope.
class Turn {
public:
    // Waits up to `wait` for the running dump to end.
    explicit Turn(std::chrono::milliseconds wait) {
        std::unique_lock<std::mutex> lock(sLock);
        mTaken = sDone.wait_for(lock, wait, [] { return !sRunning; });
        if (mTaken) sRunning = true;
    }
    ~Turn() {
        if (!mTaken) return;
        {
            std::lock_guard<std::mutex> lock(sLock);
            sRunning = false;
        }
        sDone.notify_one();
    }
    bool taken() const { return mTaken; }

private:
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

// Where the copy writes: the caller's fd itself where writes cannot block
// (a regular file) or can be asked not to (a socket, with MSG_DONTWAIT), else
// a description of its own opened non-blocking (a pipe, a FIFO, a terminal),
// since the caller's shares its flags with the caller.
class Destination {
public:
    explicit Destination(int callerFd) : mFd(callerFd) {}
    ~Destination() {
        if (mOwn) close(mFd);
    }

    // 0, or the errno that stops the copy before it starts.
    int open() {
        struct stat st {};
        if (fstat(mFd, &st) != 0) return errno;
        if (S_ISREG(st.st_mode)) return 0;
        if (S_ISSOCK(st.st_mode)) {
            mSocket = true;
            return 0;
        }
        char path[32];
        snprintf(path, sizeof(path), "/proc/self/fd/%d", mFd);
        // ENXIO: a FIFO that nobody reads.
        const int own = ::open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (own < 0) return errno;
        mFd = own;
        mOwn = true;
        return 0;
    }

    ssize_t write(const void* bytes, size_t size) {
        return mSocket ? send(mFd, bytes, size, MSG_DONTWAIT | MSG_NOSIGNAL)
                       : ::write(mFd, bytes, size);
    }
    int fd() const { return mFd; }

private:
    int mFd;
    bool mOwn = false;
    bool mSocket = false;
};

// 0, or the errno (ETIMEDOUT at the deadline) that cut the copy short.
int copy(int from, Destination* to, Clock::time_point deadline, SigpipeGuard* sigpipe) {
    char buffer[4096];
    off_t offset = 0;
    for (;;) {
        const ssize_t got = pread(from, buffer, sizeof(buffer), offset);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno;
        if (got == 0) return 0;
        offset += got;
        for (ssize_t done = 0; done < got;) {
            const ssize_t n = to->write(buffer + done, static_cast<size_t>(got - done));
            if (n >= 0) {
                done += n;
                continue;
            }
            if (errno == EPIPE) sigpipe->raised();
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return errno;
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return ETIMEDOUT;
            pollfd room{to->fd(), POLLOUT, 0};
            if (poll(&room, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return errno;
        }
    }
}

}  // namespace

status_t DumpRelay::relay(int callerFd, const std::function<status_t(int fd)>& dump) {
    const Clock::time_point deadline = Clock::now() + kDeadline;
    const Turn turn(kQueueWait);
    if (!turn.taken()) {
        ALOGW("dump refused: another dump is still being written");
        return WOULD_BLOCK;
    }
    const int own = memfd_create("binder-dump", MFD_CLOEXEC);
    if (own < 0) {
        ALOGE("dump refused: cannot make a file for it: %s", strerror(errno));
        return NO_MEMORY;
    }
    const status_t status = dump(own);
    Destination destination(callerFd);
    int err = destination.open();
    if (err == 0) {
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
        ALOGW("dump not delivered: %s", strerror(err));
        return -err;
    }
    return status;
}

}  // namespace android
