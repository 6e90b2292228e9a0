#define LOG_TAG "binder"

#include "OutgoingQueue.h"

#include "ErrnoText.h"

#include <poll.h>

#include <cerrno>
#include <cstring>

#include <log/log.h>

namespace android {

OutgoingQueue::OutgoingQueue(Owner& owner, ConnectionSocket& socket, const std::string& name,
                             pid_t peerPid, bool accepted)
    : mOwner(owner), mSocket(socket), mName(name), mPeerPid(peerPid), mAccepted(accepted) {}

template <typename Done>
bool OutgoingQueue::waitLocked(std::unique_lock<std::mutex>* lock, Done done, sp<Owner>* keep) {
    while (!done() && !mClosed) {
        const auto deadline = mProgressAt + kSendTimeout;
        if (std::chrono::steady_clock::now() >= deadline) {
            lock->unlock();
            cutOffStalled();
            lock->lock();
            return true;
        }
        if (!mDraining && !mFrames.empty()) {
            // No thread may be left to serve the watch (all of them wait
            // like this one, or the process has none): write it ourselves.
            drainLocked(lock, &deadline, keep);
        } else {
            mMoved.wait_until(*lock, deadline);
        }
    }
    return false;
}

status_t OutgoingQueue::push(const iovec* parts, size_t partCount, const int* fds, size_t fdCount,
                             Ticket* ticket, bool onewayCall) {
    Queued queued{OutgoingFrame::copy(parts, partCount, fds, fdCount), ticket};
    if (queued.frame == nullptr) {
        ALOGE("connection %s: no memory or fds to keep a frame for pid %d", mName.c_str(),
              static_cast<int>(mPeerPid));
        return NO_MEMORY;
    }
    const size_t cost = queued.frame->cost();
    // Without a binder thread nobody else writes the queue: the sender waits
    // until its own frame is out, as a blocking send would.
    Ticket own;
    if (ticket == nullptr && !ThreadPool::self().hasThreads()) queued.ticket = &own;
    enum class Refused { kStalled, kBehind, kUnwatched } refused;
    size_t wouldWait = 0;
    int watchError = 0;
    sp<Owner> keep;  // declared before the lock: dropped after it
    std::unique_lock<std::mutex> lock(mLock);
    if (mClosed) return DEAD_OBJECT;
    if (!mBacklog) mProgressAt = std::chrono::steady_clock::now();
    if (!mAccepted && onewayCall && mBytes + cost > kMaxBytes) {
        // A client's one-way calls wait for its service to catch up.
        const bool cutOff = waitLocked(
            &lock, [&] { return mBytes + cost <= kMaxBytes; }, &keep);
        if (mClosed) return cutOff ? FAILED_TRANSACTION : DEAD_OBJECT;
        if (!mBacklog) mProgressAt = std::chrono::steady_clock::now();
    }
    if (std::chrono::steady_clock::now() - mProgressAt >= kSendTimeout) {
        refused = Refused::kStalled;
    } else if (mAccepted && mBytes + cost > kMaxBytes) {
        refused = Refused::kBehind;
        wouldWait = mBytes + cost;
    } else if (!watchForRoomLocked()) {
        refused = Refused::kUnwatched;
        watchError = errno;
    } else {
        if (queued.ticket != nullptr) {
            queued.ticket->queued = true;
            queued.ticket->unsent = true;
        }
        mBytes += cost;
        mFrames.push_back(std::move(queued));
        if (!mBacklog) {
            // Kept until the queue is written, though its last user may go.
            mKeep = &mOwner;
            armTimerLocked();
        }
        mBacklog = true;
        if (own.unsent) {
            const bool cutOff = waitLocked(
                &lock, [&] { return !own.unsent; }, &keep);
            if (mClosed) return cutOff ? FAILED_TRANSACTION : DEAD_OBJECT;
        }
        return NO_ERROR;
    }
    lock.unlock();
    switch (refused) {
        case Refused::kStalled: cutOffStalled(); break;
        case Refused::kBehind:
            ALOGE("connection %s: pid %d reads too slowly: %zu bytes would wait for it", mName.c_str(),
                  static_cast<int>(mPeerPid), wouldWait);
            mOwner.endConnection("the peer is too far behind", true);
            break;
        case Refused::kUnwatched:
            ALOGE("connection %s: cannot watch the socket for room: %s", mName.c_str(),
                  errnoText(watchError).c_str());
            mOwner.endConnection("its socket cannot be watched", true);
            break;
    }
    return FAILED_TRANSACTION;
}

void OutgoingQueue::waitUntilWritten(Ticket* ticket) {
    sp<Owner> keep;  // declared before the lock: dropped after it
    std::unique_lock<std::mutex> lock(mLock);
    (void)waitLocked(
        &lock, [&] { return !ticket->unsent; }, &keep);
}

void OutgoingQueue::cutOffStalled() {
    ALOGE("connection %s: pid %d has read nothing for %lld s", mName.c_str(),
          static_cast<int>(mPeerPid), static_cast<long long>(kSendTimeout.count()));
    mOwner.endConnection("send timed out", true);
}

bool OutgoingQueue::watchForRoomLocked() {
    // A draining thread watches again itself when it meets a full socket.
    if (mWriteArmed || mDraining) return true;
    if (!mWatch.started()) {
        const int socket = mSocket.acquire();
        const bool started =
            socket >= 0 && mWatch.start(socket, mOwner.roomHandler(), mOwner.timerHandler());
        if (socket >= 0) mSocket.release();
        if (!started) return false;
    }
    mWatch.watchForRoom();
    mWriteArmed = true;
    return true;
}

void OutgoingQueue::armTimerLocked() {
    if (mTimerArmed) return;
    mWatch.setTimer(mProgressAt + kSendTimeout - std::chrono::steady_clock::now());
    mTimerArmed = true;
}

void OutgoingQueue::onTimer() {
    std::unique_lock<std::mutex> lock(mLock);
    mTimerArmed = false;
    // Stopped: the queue was written since this event set out.
    if (mClosed || !mWatch.started()) return;
    mWatch.acknowledgeTimer();
    if (!mBacklog) return;
    if (std::chrono::steady_clock::now() < mProgressAt + kSendTimeout) {
        armTimerLocked();  // the queue has moved since it was set
        return;
    }
    lock.unlock();
    cutOffStalled();
}

void OutgoingQueue::onRoom() {
    sp<Owner> keep;  // declared before the lock: dropped after it
    std::unique_lock<std::mutex> lock(mLock);
    mWriteArmed = false;
    drainLocked(&lock, nullptr, &keep);
}

void OutgoingQueue::drainLocked(std::unique_lock<std::mutex>* lock,
                                const std::chrono::steady_clock::time_point* roomBy, sp<Owner>* keep) {
    if (mClosed || mDraining || mFrames.empty()) return;
    mDraining = true;
    if (roomBy != nullptr) {
        lock->unlock();
        waitForRoom(*roomBy);
        lock->lock();
        if (mClosed) return;
    }
    while (!mFrames.empty()) {
        // Off the queue while it is written, but still counted and still
        // ahead of any new frame (mBacklog stays set).
        Queued queued = std::move(mFrames.front());
        mFrames.pop_front();
        lock->unlock();
        int err = EPIPE;
        if (const int socket = mSocket.acquire(); socket >= 0) {
            err = queued.frame->write(socket);
            mSocket.release();
        }
        lock->lock();
        if (mClosed) return;  // the connection has answered every waiting call
        if (err == EAGAIN) {
            mFrames.push_front(std::move(queued));
            mDraining = false;
            (void)watchForRoomLocked();  // started already, so it re-arms
            // A thread waiting on the queue may now write it, should no
            // thread be left to serve the watch.
            mMoved.notify_all();
            return;
        }
        if (err != 0) {
            // Dropping it could leave the peer waiting for a reply for ever.
            lock->unlock();
            ALOGE("connection %s: a frame for pid %d cannot be written: %s", mName.c_str(),
                  static_cast<int>(mPeerPid), errnoText(err).c_str());
            mOwner.endConnection(errnoText(err).c_str(), false);
            lock->lock();
            return;
        }
        mBytes -= queued.frame->cost();
        // The last use of the ticket: once its sender sees this, it may return.
        if (queued.ticket != nullptr) queued.ticket->unsent = false;
        mProgressAt = std::chrono::steady_clock::now();
        mMoved.notify_all();
    }
    mDraining = false;
    mBacklog = false;
    // Nothing waits: the watch's fds go until the socket is next full, so
    // that a connection that has caught up holds its socket alone. An event
    // of the old watch still on its way finds nothing to do.
    mWatch.stop();
    mWriteArmed = false;
    mTimerArmed = false;
    *keep = std::move(mKeep);
}

void OutgoingQueue::waitForRoom(std::chrono::steady_clock::time_point by) {
    const int socket = mSocket.acquire();
    if (socket < 0) return;
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(by - std::chrono::steady_clock::now());
    pollfd room{socket, POLLOUT, 0};
    if (left.count() > 0) {
        while (poll(&room, 1, static_cast<int>(left.count())) < 0 && errno == EINTR) {
        }
    }
    mSocket.release();
}

void OutgoingQueue::close() {
    std::deque<Queued> dropped;
    sp<Owner> kept;
    {
        std::lock_guard<std::mutex> lock(mLock);
        if (mClosed) return;
        mClosed = true;
        dropped.swap(mFrames);
        mBytes = 0;
        // Every other use of the watch is under mLock with the queue open.
        mWatch.stop();
        kept = std::move(mKeep);
        mMoved.notify_all();
    }
}

}  // namespace android
