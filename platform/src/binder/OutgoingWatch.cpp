/*
 * Registers a duplicate of a socket and a timerfd with the thread pool as two event sources, and
 * re-arms either on request. start() must succeed before the arming methods run, since they use
 * the fds and ids it fills in. stop() returns the fields to their initial values, so start() can
 * run again.
 */
#include "OutgoingWatch.h"

#include <fcntl.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace android {

OutgoingWatch::~OutgoingWatch() {
    stop();
}

bool OutgoingWatch::start(int socket, const sp<PollSource>& onRoom, const sp<PollSource>& onTimer) {
    if (started()) return true;
    mOnRoom = onRoom;
    mOnTimer = onTimer;
    mRoomFd = fcntl(socket, F_DUPFD_CLOEXEC, 0);
    mTimerFd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    ThreadPool& pool = ThreadPool::self();
    if (mRoomFd >= 0 && mTimerFd >= 0 &&
        pool.addSource(onRoom, mRoomFd, &mRoomId, ThreadPool::Interest::kNothing)) {
        if (pool.addSource(onTimer, mTimerFd, &mTimerId, ThreadPool::Interest::kReadable)) {
            return true;
        }
    }
    // Cleaning up a half-finished start may overwrite errno, so the cause is saved across stop().
    const int err = errno;
    stop();
    errno = err;
    return false;
}

void OutgoingWatch::watchForRoom() {
    ThreadPool::self().rearm(mRoomFd, mRoomId, ThreadPool::Interest::kWritable);
}

void OutgoingWatch::setTimer(std::chrono::nanoseconds delay) {
    // A zero time disarms a timerfd: the earliest is a nanosecond away.
    const auto ns = std::max<std::chrono::nanoseconds::rep>(delay.count(), 1);
    itimerspec when{};
    when.it_value.tv_sec = static_cast<time_t>(ns / 1000000000);
    // A delay of 1500000000 ns becomes 1 s and 500000000 ns; timerfd_settime() rejects a tv_nsec
    // of a full second or more.
    when.it_value.tv_nsec = static_cast<long>(ns % 1000000000);
    timerfd_settime(mTimerFd, 0, &when, nullptr);
    ThreadPool::self().rearm(mTimerFd, mTimerId, ThreadPool::Interest::kReadable);
}

void OutgoingWatch::acknowledgeTimer() {
    uint64_t expirations;
    const ssize_t n = read(mTimerFd, &expirations, sizeof(expirations));
    (void)n;  // nothing to take where a stale event came without one
}

void OutgoingWatch::stop() {
    ThreadPool& pool = ThreadPool::self();
    // Unregister before closing: once closed, the fd number may be reused for something else.
    if (mRoomId != 0) pool.removeSource(mRoomFd, mRoomId);
    if (mTimerId != 0) pool.removeSource(mTimerFd, mTimerId);
    if (mRoomFd >= 0) close(mRoomFd);
    if (mTimerFd >= 0) close(mTimerFd);
    mRoomFd = mTimerFd = -1;
    mRoomId = mTimerId = 0;
    mOnRoom.clear();
    mOnTimer.clear();
}

}  // namespace android
