// Connection: what goes to the peer. Frames wait for room in the socket
// briefly at most; those that find none wait in the outgoing queue, which a
// binder thread drains when the socket has room again.
#define LOG_TAG "binder"

#include <fcntl.h>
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
    enum class Refused { kNot, kStalled, kBehind, kUnwatched } refused = Refused::kNot;
    size_t wouldWait = 0;
    int watchError = 0;
    {
        std::unique_lock<std::mutex> lock(mLock);
        if (mDead) return DEAD_OBJECT;
        // The socket has just filled: the peer's time to read starts now.
        if (!mBacklog) mProgressAt = std::chrono::steady_clock::now();
        if (!mAccepted && onewayCall && mOutgoingBytes + cost > kMaxOutgoingBytes) {
            // A client's one-way calls wait for its service to catch up.
            waitForQueueLocked(&lock, [&] { return mOutgoingBytes + cost <= kMaxOutgoingBytes; });
            if (mDead) return FAILED_TRANSACTION;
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
            if (waiter != nullptr) waiter->unsent = true;
            mOutgoingBytes += cost;
            mOutgoing.push_back(std::move(queued));
            mBacklog = true;
        }
    }
    switch (refused) {
        case Refused::kNot:
            return NO_ERROR;
        case Refused::kStalled:
            cutOffStalled();
            break;
        case Refused::kBehind:
            ALOGE("connection %s: pid %d reads too slowly: %zu bytes would wait for it",
                  mName.c_str(), static_cast<int>(mPeerPid), wouldWait);
            die("the peer is too far behind", true);
            break;
        case Refused::kUnwatched:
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
    if (mWriteSourceId == 0) {
        // A second registration of the socket needs an fd of its own.
        mWriteFd = fcntl(mFd, F_DUPFD_CLOEXEC, 0);
        if (mWriteFd < 0) return false;
        mWriteWatch = sp<WriteWatch>::make(this);
        if (!ThreadPool::self().addSource(mWriteWatch, mWriteFd, &mWriteSourceId,
                                          ThreadPool::Interest::kWritable)) {
            close(mWriteFd);
            mWriteFd = -1;
            mWriteWatch.clear();
            return false;
        }
    } else {
        ThreadPool::self().rearm(mWriteFd, mWriteSourceId, ThreadPool::Interest::kWritable);
    }
    mWriteArmed = true;
    return true;
}

void Connection::drainOutgoing() {
    std::unique_lock<std::mutex> lock(mLock);
    mWriteArmed = false;
    if (mDead || mDraining) return;
    mDraining = true;
    while (!mOutgoing.empty()) {
        // Off the queue while it is written, but still counted and still
        // ahead of any new frame (mBacklog stays set).
        Queued queued = std::move(mOutgoing.front());
        mOutgoing.pop_front();
        lock.unlock();
        int err = EPIPE;
        if (acquireFd()) {
            err = queued.frame->write(mFd);
            releaseFd();
        }
        lock.lock();
        if (mDead) return;  // die() has answered every waiting call
        if (err == EAGAIN) {
            mOutgoing.push_front(std::move(queued));
            mDraining = false;
            (void)watchForRoomLocked();  // registered already, so it re-arms
            return;
        }
        mOutgoingBytes -= queued.frame->cost();
        if (err != 0 && err != EMSGSIZE && err != ENOBUFS && err != ENOMEM) {
            lock.unlock();
            die(strerror(err), false);
            return;
        }
        if (Call* waiter = queued.waiter; waiter != nullptr) {
            waiter->unsent = false;
            if (err != 0) {
                waiter->status = FAILED_TRANSACTION;
                waiter->done = true;
            }
        }
        if (err == 0) {
            mProgressAt = std::chrono::steady_clock::now();
        } else {
            ALOGE("connection %s: frame for pid %d dropped: %s", mName.c_str(),
                  static_cast<int>(mPeerPid), strerror(err));
        }
        mQueueMoved.notify_all();
    }
    mDraining = false;
    mBacklog = false;
    mQueueMoved.notify_all();
}

void Connection::waitForQueueLocked(std::unique_lock<std::mutex>* lock,
                                    const std::function<bool()>& done) {
    while (!done() && !mDead) {
        const auto deadline = mProgressAt + kSendTimeout;
        if (mQueueMoved.wait_until(*lock, deadline) == std::cv_status::no_timeout) continue;
        if (!done() && !mDead && std::chrono::steady_clock::now() >= mProgressAt + kSendTimeout) {
            lock->unlock();
            cutOffStalled();
            lock->lock();
        }
    }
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
    {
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
