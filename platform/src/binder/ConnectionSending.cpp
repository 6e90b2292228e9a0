// Connection: what goes to the peer. Frames wait for room in the socket
// briefly at most; those that find none wait in the outgoing queue, which a
// binder thread drains when the socket has room again.
#define LOG_TAG "binder"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include <log/log.h>

#include "Connection.h"
#include "ParcelObjects.h"

namespace android {

status_t Connection::sendFrame(FrameHeader header, const Parcel* parcel,
                               const FrameObject* objects, const int* fds, size_t fdCount,
                               Call* waiter) {
    iovec parts[3];
    size_t partCount = 0;
    parts[partCount++] = iovec{&header, sizeof(header)};
    if (header.dataSize > 0) {
        parts[partCount++] = iovec{const_cast<uint8_t*>(parcel->data()), header.dataSize};
    }
    if (header.objectCount > 0) {
        parts[partCount++] = iovec{const_cast<FrameObject*>(objects),
                                   header.objectCount * sizeof(FrameObject)};
    }
    // Behind frames already queued, so that each thread's frames keep their order.
    if (!mBacklog.load()) {
        if (!acquireFd()) return DEAD_OBJECT;
        const int err = writeFrame(mFd, parts, partCount, fds, fdCount, true);
        releaseFd();
        if (err != EAGAIN) return writeStatus(err, sizeof(header) + header.dataSize);
    }
    const bool onewayCall = header.kind == kTransaction && (header.flags & kFrameOneway) != 0;
    return queueFrame(parts, partCount, fds, fdCount, waiter, onewayCall);
}

status_t Connection::writeStatus(int err, size_t frameSize) {
    switch (err) {
        case 0:
            return NO_ERROR;
        case EMSGSIZE:
            ALOGE("connection %s: frame of %zu bytes refused by the socket", mName.c_str(), frameSize);
            return FAILED_TRANSACTION;
        case ENOBUFS:
        case ENOMEM:
            return NO_MEMORY;
        default:
            die(strerror(err), false);
            return DEAD_OBJECT;
    }
}

status_t Connection::queueFrame(const iovec* parts, size_t partCount, const int* fds,
                                size_t fdCount, Call* waiter, bool onewayCall) {
    Queued queued{OutgoingFrame::copy(parts, partCount, fds, fdCount), waiter};
    if (queued.frame == nullptr) {
        ALOGE("connection %s: no memory or fds to keep a frame for pid %d", mName.c_str(),
              static_cast<int>(mPeerPid));
        return NO_MEMORY;
    }
    const size_t cost = queued.frame->cost();
    // Without a binder thread nobody else writes the queue: the sender waits
    // until its own frame is out, as a blocking send would.
    Call own;
    if (waiter == nullptr && !ThreadPool::self().hasThreads()) queued.waiter = &own;
    enum class Refused { kNot, kStalled, kBehind, kUnwatched } refused = Refused::kNot;
    size_t wouldWait = 0;
    int watchError = 0;
    sp<Connection> keep;  // declared before the lock: dropped after it
    std::unique_lock<std::mutex> lock(mLock);
    if (mDead) return DEAD_OBJECT;
    if (!mBacklog) mProgressAt = std::chrono::steady_clock::now();
    if (!mAccepted && onewayCall && mOutgoingBytes + cost > kMaxOutgoingBytes) {
        // A client's one-way calls wait for its service to catch up.
        const bool cutOff = waitForQueueLocked(
            &lock, [&] { return mOutgoingBytes + cost <= kMaxOutgoingBytes; }, &keep);
        if (mDead) return cutOff ? FAILED_TRANSACTION : DEAD_OBJECT;
        if (!mBacklog) mProgressAt = std::chrono::steady_clock::now();
    }
    if (std::chrono::steady_clock::now() - mProgressAt >= kSendTimeout) {
        refused = Refused::kStalled;
    } else if (mAccepted && mOutgoingBytes + cost > kMaxOutgoingBytes) {
        refused = Refused::kBehind;
        wouldWait = mOutgoingBytes + cost;
    } else if (!watchForRoomLocked()) {
        refused = Refused::kUnwatched;
        watchError = errno;
    } else {
        if (queued.waiter != nullptr) queued.waiter->unsent = true;
        mOutgoingBytes += cost;
        mOutgoing.push_back(std::move(queued));
        if (!mBacklog) {
            // Kept until the queue is written, though its last user may go.
            mKeepWhileQueued = this;
            armQueueTimerLocked();
        }
        mBacklog = true;
        if (own.unsent) {
            const bool cutOff = waitForQueueLocked(&lock, [&] { return !own.unsent; }, &keep);
            if (mDead) return cutOff ? FAILED_TRANSACTION : DEAD_OBJECT;
        }
        return NO_ERROR;
    }
    lock.unlock();
    switch (refused) {
        case Refused::kStalled:
            cutOffStalled();
            break;
        case Refused::kBehind:
            ALOGE("connection %s: pid %d reads too slowly: %zu bytes would wait for it",
                  mName.c_str(), static_cast<int>(mPeerPid), wouldWait);
            die("the peer is too far behind", true);
            break;
        default:
            ALOGE("connection %s: cannot watch the socket for room: %s", mName.c_str(),
                  strerror(watchError));
            die("its socket cannot be watched", true);
            break;
    }
    return FAILED_TRANSACTION;
}

void Connection::cutOffStalled() {
    ALOGE("connection %s: pid %d has read nothing for %lld s", mName.c_str(),
          static_cast<int>(mPeerPid), static_cast<long long>(kSendTimeout.count()));
    die("send timed out", true);
}

bool Connection::watchForRoomLocked() {
    // A draining thread watches again itself when it meets a full socket.
    if (mWriteArmed || mDraining) return true;
    if (!mOutgoingWatch.started() &&
        !mOutgoingWatch.start(mFd, sp<Handler>(new Handler(this, &Connection::drainOutgoing)),
                              sp<Handler>(new Handler(this, &Connection::onQueueTimer)))) {
        return false;
    }
    mOutgoingWatch.watchForRoom();
    mWriteArmed = true;
    return true;
}

void Connection::armQueueTimerLocked() {
    if (mTimerArmed) return;
    mOutgoingWatch.setTimer(mProgressAt + kSendTimeout - std::chrono::steady_clock::now());
    mTimerArmed = true;
}

void Connection::onQueueTimer() {
    std::unique_lock<std::mutex> lock(mLock);
    mTimerArmed = false;
    if (mDead) return;
    mOutgoingWatch.acknowledgeTimer();
    if (!mBacklog) return;
    if (std::chrono::steady_clock::now() < mProgressAt + kSendTimeout) {
        armQueueTimerLocked();  // the queue has moved since it was set
        return;
    }
    lock.unlock();
    cutOffStalled();
}

void Connection::drainOutgoing() {
    sp<Connection> keep;  // declared before the lock: dropped after it
    std::unique_lock<std::mutex> lock(mLock);
    mWriteArmed = false;
    drainLocked(&lock, nullptr, &keep);
}

void Connection::drainLocked(std::unique_lock<std::mutex>* lock,
                             const std::chrono::steady_clock::time_point* roomBy,
                             sp<Connection>* keep) {
    if (mDead || mDraining || mOutgoing.empty()) return;
    mDraining = true;
    if (roomBy != nullptr) {
        lock->unlock();
        waitForRoom(*roomBy);
        lock->lock();
        if (mDead) return;
    }
    while (!mOutgoing.empty()) {
        // Off the queue while it is written, but still counted and still
        // ahead of any new frame (mBacklog stays set).
        Queued queued = std::move(mOutgoing.front());
        mOutgoing.pop_front();
        lock->unlock();
        int err = EPIPE;
        if (acquireFd()) {
            err = queued.frame->write(mFd);
            releaseFd();
        }
        lock->lock();
        if (mDead) return;  // die() has answered every waiting call
        if (err == EAGAIN) {
            mOutgoing.push_front(std::move(queued));
            mDraining = false;
            (void)watchForRoomLocked();  // started already, so it re-arms
            // A thread waiting on the queue may now write it, should no
            // thread be left to serve the watch.
            mQueueMoved.notify_all();
            return;
        }
        if (err != 0) {
            // Dropping it could leave the peer waiting for a reply for ever.
            lock->unlock();
            ALOGE("connection %s: a frame for pid %d cannot be written: %s", mName.c_str(),
                  static_cast<int>(mPeerPid), strerror(err));
            die(strerror(err), false);
            lock->lock();
            return;
        }
        mOutgoingBytes -= queued.frame->cost();
        // The last use of the waiter: once it sees this, it may return.
        if (queued.waiter != nullptr) queued.waiter->unsent = false;
        mProgressAt = std::chrono::steady_clock::now();
        mQueueMoved.notify_all();
    }
    mDraining = false;
    mBacklog = false;
    *keep = std::move(mKeepWhileQueued);
}

void Connection::waitForRoom(std::chrono::steady_clock::time_point by) {
    if (!acquireFd()) return;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(by - std::chrono::steady_clock::now());
    pollfd room{mFd, POLLOUT, 0};
    if (left.count() > 0) {
        while (poll(&room, 1, static_cast<int>(left.count())) < 0 && errno == EINTR) {
        }
    }
    releaseFd();
}

bool Connection::waitForQueueLocked(std::unique_lock<std::mutex>* lock,
                                    const std::function<bool()>& done, sp<Connection>* keep) {
    while (!done() && !mDead) {
        const auto deadline = mProgressAt + kSendTimeout;
        if (std::chrono::steady_clock::now() >= deadline) {
            lock->unlock();
            cutOffStalled();
            lock->lock();
            return true;
        }
        if (!mDraining && !mOutgoing.empty()) {
            // No thread may be left to serve the watch (all of them wait
            // like this one, or the process has none): write it ourselves.
            drainLocked(lock, &deadline, keep);
        } else {
            mQueueMoved.wait_until(*lock, deadline);
        }
    }
    return false;
}

status_t Connection::flattenLocked(const Parcel& parcel, FrameObject* objects, int* fds,
                                   size_t* fdCount) {
    *fdCount = 0;
    const size_t count = parcel.objectsCount();
    for (size_t i = 0; i < count; ++i) {
        FrameObject& o = objects[i];
        o.offset = static_cast<uint32_t>(parcel.objectOffset(i));
        const int fd = ParcelObjects::fdAt(parcel, i);
        if (fd >= 0) {
            o.kind = kFd;
            o.handle = static_cast<uint32_t>(*fdCount);
            fds[(*fdCount)++] = fd;
            continue;
        }
        const sp<IBinder>& binder = ParcelObjects::binderAt(parcel, i);
        BpBinder* proxy = binder->remoteBinder();
        if (proxy != nullptr && proxy->connection().get() == static_cast<RemoteConnection*>(this)) {
            o.kind = kReceiverBinder;
            o.handle = proxy->handle();
            continue;
        }
        // Any other binder, a proxy of a third process included, is ours to
        // export: calls from the peer reach it through transact().
        o.kind = kSenderBinder;
        auto known = mHandleOf.find(binder.get());
        if (known != mHandleOf.end()) {
            Node& node = mNodes[known->second];
            if (node.sent == std::numeric_limits<uint32_t>::max()) return FAILED_TRANSACTION;
            ++node.sent;
            o.handle = known->second;
            continue;
        }
        if (mNextHandle == 0) {
            ALOGE("connection %s: out of handles", mName.c_str());
            return FAILED_TRANSACTION;
        }
        const uint32_t handle = mNextHandle++;
        Node& node = mNodes[handle];
        node.binder = binder;
        node.sent = 1;
        mHandleOf[binder.get()] = handle;
        if (!mAccepted && mSelf == nullptr) mSelf = this;
        o.handle = handle;
    }
    return NO_ERROR;
}

status_t Connection::sendParcel(FrameHeader header, const Parcel& parcel, Call* waiter) {
    const size_t count = parcel.objectsCount();
    if (frameSizeFor(parcel.dataSize(), count) == 0) {
        ALOGE("connection %s: transaction of %zu bytes and %zu objects refused: above the limit "
              "of %zu bytes and %zu objects",
              mName.c_str(), parcel.dataSize(), count, kMaxTransactionSize, kMaxFrameObjects);
        return FAILED_TRANSACTION;
    }
    size_t fdTotal = 0;
    for (size_t i = 0; i < count; ++i) {
        if (ParcelObjects::fdAt(parcel, i) >= 0) ++fdTotal;
    }
    if (fdTotal > kMaxFrameFds) {
        ALOGE("connection %s: transaction with %zu fds refused: the limit is %zu", mName.c_str(),
              fdTotal, kMaxFrameFds);
        return FAILED_TRANSACTION;
    }
    FrameObject objects[kMaxFrameObjects];
    int fds[kMaxFrameFds];
    size_t fdCount = 0;
    // Most frames carry no object, and then have nothing to take the lock for.
    if (count > 0) {
        std::lock_guard<std::mutex> lock(mLock);
        if (mDead) return DEAD_OBJECT;
        status_t err = flattenLocked(parcel, objects, fds, &fdCount);
        if (err != NO_ERROR) return err;
    }
    header.dataSize = static_cast<uint32_t>(parcel.dataSize());
    header.objectCount = static_cast<uint32_t>(count);
    return sendFrame(header, &parcel, objects, fds, fdCount, waiter);
}

void Connection::sendReply(uint32_t transactionId, status_t status, const Parcel& reply) {
    FrameHeader header{kFrameVersion, kReply, 0, transactionId, 0, static_cast<uint32_t>(status), 0, 0};
    if (status == NO_ERROR) {
        status = sendParcel(header, reply);
        if (status != FAILED_TRANSACTION && status != NO_MEMORY) return;
        // The caller still gets an answer it can act on.
        header.code = static_cast<uint32_t>(status);
    }
    (void)sendFrame(header, nullptr, nullptr, nullptr, 0, nullptr);
}

void Connection::releaseHandle(uint32_t handle) {
    uint32_t count = 0;
    sp<BpBinder> replacement;
    {
        std::lock_guard<std::mutex> lock(mLock);
        auto it = mImports.find(handle);
        if (it == mImports.end()) return;
        // A proxy made for the handle after this one began to die now owns
        // the entry and all its references.
        replacement = it->second.proxy.promote();
        if (replacement == nullptr) {
            count = it->second.received;
            mImports.erase(it);
        }
    }
    if (replacement != nullptr || count == 0 || mDead) return;
    FrameHeader header{kFrameVersion, kRelease, 0, 0, handle, count, 0, 0};
    (void)sendFrame(header, nullptr, nullptr, nullptr, 0, nullptr);
}

}  // namespace android
