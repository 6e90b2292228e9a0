#define LOG_TAG "binder"

#include "Connection.h"

#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <limits>

#include <binder/IPCThreadState.h>
#include <log/log.h>

#include "ParcelObjects.h"

namespace android {

namespace {

std::atomic<size_t> gReceivedFds{0};

size_t fdsOf(const FrameView& frame) {
    size_t fds = 0;
    for (size_t i = 0; i < frame.header.objectCount; ++i) {
        if (frame.objectAt(i).kind == kFd) ++fds;
    }
    return fds;
}

// Every thread that reads frames has one buffer for the largest frame.
uint8_t* frameBuffer() {
    static thread_local std::unique_ptr<uint8_t[]> buffer;
    if (buffer == nullptr) buffer.reset(new uint8_t[kMaxFrameSize]);
    return buffer.get();
}

void closeFds(int* fds, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (fds[i] >= 0) close(fds[i]);
        fds[i] = -1;
    }
}

}  // namespace

size_t Connection::processFdShare() {
    static const size_t share = [] {
        rlimit limit{};
        if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return size_t{256};
        return std::max<size_t>(kMaxFrameFds, static_cast<size_t>(limit.rlim_cur / 4));
    }();
    return share;
}

size_t Connection::receivedFds() {
    return gReceivedFds.load();
}

void Connection::Incoming::FdCharge::take(size_t fds) {
    count = fds;
    gReceivedFds.fetch_add(fds);
}

void Connection::Incoming::FdCharge::clear() {
    gReceivedFds.fetch_sub(count);
    count = 0;
}

sp<Connection> Connection::create(int fd, const sp<IBinder>& root, const std::string& name) {
    ucred cred{};
    socklen_t len = sizeof(cred);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
        ALOGE("connection %s: cannot read the peer's credentials: %s", name.c_str(), strerror(errno));
        close(fd);
        return nullptr;
    }
    const timeval roomWait{0, static_cast<suseconds_t>(
                                  std::chrono::microseconds(kRoomWait).count())};
    if (setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &roomWait, sizeof(roomWait)) != 0) {
        ALOGE("connection %s: cannot set the send timeout: %s", name.c_str(), strerror(errno));
        close(fd);
        return nullptr;
    }
    sp<Connection> connection(new Connection(fd, root, name, cred.pid, cred.uid));
    connection->start();
    return connection;
}

Connection::Connection(int fd, const sp<IBinder>& root, const std::string& name, pid_t pid,
                       uid_t uid)
    : mSocket(fd, uid),
      mName(name),
      mPeerPid(pid),
      mPeerUid(uid),
      mAccepted(root != nullptr),
      mOutgoing(*this, mSocket, name, pid, mAccepted) {
    mCalls.reserve(kMaxPendingCalls);
    mSpareIncoming.reserve(kSpareIncoming);
    if (mAccepted) {
        Node& node = mNodes[0];
        node.binder = root;
        node.pinned = true;
        mHandleOf[root.get()] = 0;
    }
}

void Connection::start() {
    bool watched;
    {
        std::lock_guard<std::mutex> lock(mLock);
        if (mAccepted) mSelf = this;
        watched = ThreadPool::self().addSource(this, mSocket.fd(), &mSourceId);
        mWatch = watched ? Watch::kReadable : Watch::kNothing;
    }
    if (!watched) die("its socket cannot be watched", true);
}

Connection::~Connection() {
    if (!mDead && mSourceId != 0) ThreadPool::self().removeSource(mSocket.fd(), mSourceId);
}

sp<PollSource> Connection::roomHandler() {
    return new Handler(this, &Connection::onRoom);
}

sp<PollSource> Connection::timerHandler() {
    return new Handler(this, &Connection::onQueueTimer);
}

void Connection::onRoom() {
    mOutgoing.onRoom();
}

void Connection::onQueueTimer() {
    mOutgoing.onTimer();
}

void Connection::endConnection(const char* why, bool fault) {
    die(why, fault);
}

Connection::Call* Connection::findCallLocked(uint32_t id) const {
    for (Call* call : mCalls) {
        if (call->id == id) return call;
    }
    return nullptr;
}

size_t Connection::pendingCalls() const {
    std::lock_guard<std::mutex> lock(mLock);
    return mCalls.size();
}

bool Connection::isAlive() const {
    return !mDead.load();
}

void Connection::cutOffIfSilent(std::chrono::seconds waited) {
    if (mHeardFrom.load()) return;
    ALOGE("connection %s: pid %d sent no frame within %lld s", mName.c_str(),
          static_cast<int>(mPeerPid), static_cast<long long>(waited.count()));
    die("no frame from the peer", true);
}

sp<IBinder> Connection::rootProxy() {
    std::lock_guard<std::mutex> lock(mLock);
    Import& import = mImports[0];
    sp<BpBinder> proxy = import.proxy.promote();
    if (proxy == nullptr) {
        proxy = new BpBinder(sp<RemoteConnection>(this), 0);
        import.proxy = proxy;
    }
    return proxy;
}

status_t Connection::transact(uint32_t handle, uint32_t code, const Parcel& data, Parcel* reply,
                              uint32_t flags) {
    reply->freeData();
    if (mDead) return DEAD_OBJECT;
    const bool oneway = (flags & IBinder::FLAG_ONEWAY) != 0;
    FrameHeader header{kFrameVersion, kTransaction, oneway ? kFrameOneway : 0u, 0, handle, code, 0, 0};
    if (oneway) return sendParcel(header, data);

    Call call;
    call.reply = reply;
    bool reader;
    {
        std::lock_guard<std::mutex> lock(mLock);
        if (mDead) return DEAD_OBJECT;
        if (mCalls.size() >= kMaxPendingCalls) {
            ALOGE("connection %s: call refused: %zu calls already wait for pid %d", mName.c_str(),
                  mCalls.size(), static_cast<int>(mPeerPid));
            return FAILED_TRANSACTION;
        }
        do {
            call.id = mNextTransactionId++;
        } while (call.id == 0 || findCallLocked(call.id) != nullptr);
        mCalls.push_back(&call);
        // Taken before the frame goes, so that no binder thread wakes for the
        // reply: a fast peer may answer before sendmsg() returns.
        reader = takeReadingLocked();
    }
    header.transactionId = call.id;
    status_t err = sendParcel(header, data, &call.ticket);
    if (err == NO_ERROR && call.ticket.queued) {
        // Queued: others may read meanwhile. Waited for even where a reply
        // came (a peer may forge one), since the queue still uses the
        // ticket until the frame is out.
        if (reader) {
            std::lock_guard<std::mutex> lock(mLock);
            giveBackReadingLocked();
            reader = false;
        }
        mOutgoing.waitUntilWritten(&call.ticket);
    }

    std::unique_lock<std::mutex> lock(mLock);
    if (err == NO_ERROR) {
        for (;;) {
            if (reader) {
                // Read ourselves until our reply comes, without binder
                // threads woken for what we read.
                lock.unlock();
                while (readOne(true, &call, nullptr) == Read::kMore) {
                }
                lock.lock();
                giveBackReadingLocked();
                reader = false;
            }
            if (call.done) break;
            reader = takeReadingLocked();
            if (reader) continue;
            call.waiting = true;
            call.cond.wait(lock);
            call.waiting = false;
        }
        err = call.status;
    } else if (reader) {
        giveBackReadingLocked();
    }
    mCalls.erase(std::find(mCalls.begin(), mCalls.end(), &call));
    return err;
}


// ---- receiving ----

void Connection::onEvent(uint32_t events) {
    bool hungUp = false;
    {
        std::lock_guard<std::mutex> lock(mLock);
        mWatch = Watch::kNothing;
        // Whoever reads arms the socket again.
        if (mDead || mReading) return;
        if (!mPaused) {
            mReading = true;
        } else if ((events & (EPOLLHUP | EPOLLRDHUP | EPOLLERR)) != 0) {
            hungUp = true;
        } else {
            // An event of the watch from before the pause.
            resumeReadingLocked();
            return;
        }
    }
    if (hungUp) {
        // Not read while paused: what is left in the socket is dropped with
        // the connection, as transactions not yet started are.
        die("closed by the peer", false);
        return;
    }
    std::unique_ptr<Incoming> run;
    Read read;
    while ((read = readOne(false, nullptr, &run)) == Read::kMore) {
    }
    if (read == Read::kRun && run->oneway()) {
        // What came after it is taken too, before the socket is given back:
        // one-way frames to the same object queue behind this one, the rest
        // go to the pool. So a stream is read in batches by this thread,
        // rather than one thread woken per frame.
        while (readOne(false, nullptr, nullptr) == Read::kMore) {
        }
    }
    {
        std::lock_guard<std::mutex> lock(mLock);
        giveBackReadingLocked();
    }
    if (run != nullptr) {
        ThreadPool::self().willBlock();
        // Taken off the socket before any end was seen, so started: the
        // peer's hang-up, watched for again since the socket was given back,
        // may end the connection before this line, and must not drop it.
        execute(std::move(run), true);
    }
}

Connection::Read Connection::readOne(bool block, Call* mine, std::unique_ptr<Incoming>* run) {
    uint8_t* buffer = frameBuffer();
    int fds[kMaxFrameFds];
    size_t fdCount = 0;
    iovec iov{buffer, kMaxFrameSize};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxFrameFds)];
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof(control);
    const int socket = mSocket.acquire();
    if (socket < 0) return Read::kStop;
    ssize_t size;
    do {
        size = recvmsg(socket, &msg, MSG_CMSG_CLOEXEC | (block ? 0 : MSG_DONTWAIT));
    } while (size < 0 && errno == EINTR);
    const int err = errno;
    mSocket.release();
    // Take every fd that came along first, so that none leaks on any path.
    if (size >= 0) {
        for (cmsghdr* cmsg = CMSG_FIRSTHDR(&msg); cmsg != nullptr; cmsg = CMSG_NXTHDR(&msg, cmsg)) {
            if (cmsg->cmsg_level != SOL_SOCKET || cmsg->cmsg_type != SCM_RIGHTS) continue;
            const size_t n = (cmsg->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (size_t i = 0; i < n; ++i) {
                int fd;
                memcpy(&fd, CMSG_DATA(cmsg) + i * sizeof(int), sizeof(fd));
                if (fdCount < kMaxFrameFds) {
                    fds[fdCount++] = fd;
                } else {
                    close(fd);
                }
            }
        }
    }
    if (size < 0) {
        if (err == EAGAIN || err == EWOULDBLOCK) return Read::kStop;
        die(strerror(err), false);
        return Read::kStop;
    }
    if (size == 0) {
        closeFds(fds, fdCount);
        die("closed by the peer", false);
        return Read::kStop;
    }
    if ((msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0) {
        closeFds(fds, fdCount);
        die((msg.msg_flags & MSG_TRUNC) != 0 ? "frame above the size limit" : "too many fds", true);
        return Read::kStop;
    }
    FrameView frame;
    const char* why = nullptr;
    if (checkFrame(buffer, static_cast<size_t>(size), fdCount, &frame, &why) != NO_ERROR) {
        closeFds(fds, fdCount);
        die(why, true);
        return Read::kStop;
    }
    mHeardFrom.store(true);

    // Dropped after the lock: parcels that hold proxies, released nodes.
    Garbage garbage;
    Parcel spare;
    Read next;
    {
        std::lock_guard<std::mutex> lock(mLock);
        next = mDead ? Read::kStop
                     : dispatchLocked(frame, fds, run != nullptr, mine, run, &spare, &garbage,
                                      &why);
    }
    closeFds(fds, fdCount);
    if (why != nullptr) die(why, true);
    return next;
}

sp<IBinder> Connection::importLocked(uint32_t handle, const char** why) {
    Import& import = mImports[handle];
    if (import.received == std::numeric_limits<uint32_t>::max()) {
        *why = "too many references to one object";
        return nullptr;
    }
    sp<BpBinder> proxy = import.proxy.promote();
    if (proxy == nullptr) {
        proxy = new BpBinder(sp<RemoteConnection>(this), handle);
        import.proxy = proxy;
    }
    ++import.received;
    return proxy;
}

status_t Connection::unflattenLocked(const FrameView& frame, int* fds, Parcel* parcel,
                                     const char** why) {
    if (parcel->setData(frame.data, frame.header.dataSize) != NO_ERROR) {
        *why = "no memory for a frame";
        return NO_MEMORY;
    }
    for (size_t i = 0; i < frame.header.objectCount; ++i) {
        const FrameObject o = frame.objectAt(i);
        status_t err;
        switch (o.kind) {
            case kSenderBinder: {
                sp<IBinder> proxy = importLocked(o.handle, why);
                if (proxy == nullptr) return BAD_VALUE;
                err = ParcelObjects::addBinder(parcel, o.offset, proxy);
                break;
            }
            case kReceiverBinder: {
                auto node = mNodes.find(o.handle);
                if (node == mNodes.end()) {
                    *why = "an object of ours that the peer was never given";
                    return BAD_VALUE;
                }
                err = ParcelObjects::addBinder(parcel, o.offset, node->second.binder);
                break;
            }
            default:  // kFd: checkFrame() left no other kind.
                err = ParcelObjects::addFd(parcel, o.offset, fds[o.handle]);
                fds[o.handle] = -1;
                break;
        }
        if (err != NO_ERROR) {
            *why = "object that does not fit the data";
            return err;
        }
    }
    return NO_ERROR;
}

Connection::Read Connection::dispatchLocked(const FrameView& frame, int* fds, bool mayRun,
                                            Call* mine, std::unique_ptr<Incoming>* run,
                                            Parcel* spare, Garbage* garbage, const char** why) {
    const FrameHeader& h = frame.header;
    switch (h.kind) {
        case kReply: {
            Call* call = findCallLocked(h.transactionId);
            if (call == nullptr || call->done) {
                *why = "reply to no waiting call";
                return Read::kStop;
            }
            if (h.code == NO_ERROR) {
                if (unflattenLocked(frame, fds, spare, why) != NO_ERROR) return Read::kStop;
                ParcelObjects::swap(spare, call->reply);
            }
            call->status = static_cast<status_t>(h.code);
            call->done = true;
            call->cond.notify_one();
            return call == mine ? Read::kStop : Read::kMore;
        }
        case kRelease: {
            auto it = mNodes.find(h.target);
            if (it == mNodes.end() || it->second.sent < h.code) {
                *why = "release of references never sent";
                return Read::kStop;
            }
            it->second.sent -= h.code;
            eraseNodeIfUnusedLocked(h.target, garbage);
            return Read::kMore;
        }
        default: {  // kTransaction: checkFrame() left no other kind.
            auto it = mNodes.find(h.target);
            if (it == mNodes.end()) {
                *why = "transaction to an object the peer was never given";
                return Read::kStop;
            }
            const size_t bytes = sizeof(h) + h.dataSize + h.objectCount * sizeof(FrameObject);
            if (mIncoming >= kHardMaxIncoming || mIncomingBytes + bytes > kHardMaxIncomingBytes) {
                *why = "more incoming transactions than the connection holds";
                return Read::kStop;
            }
            const size_t frameFds = fdsOf(frame);
            if (frameFds > 0 && mIncomingFds + frameFds > kMaxIncomingFds) {
                *why = "more fds in waiting transactions than the connection holds";
                return Read::kStop;
            }
            if (frameFds > 0 && gReceivedFds.load() + frameFds > processFdShare()) {
                *why = "more fds in waiting transactions than the process holds";
                return Read::kStop;
            }
            std::unique_ptr<Incoming> incoming;
            if (!mSpareIncoming.empty()) {
                incoming = std::move(mSpareIncoming.back());
                mSpareIncoming.pop_back();
            } else {
                incoming = std::make_unique<Incoming>();
            }
            incoming->handle = h.target;
            incoming->code = h.code;
            incoming->flags = h.flags;
            incoming->transactionId = h.transactionId;
            incoming->bytes = bytes;
            incoming->binder = it->second.binder;
            if (unflattenLocked(frame, fds, &incoming->data, why) != NO_ERROR) {
                garbage->incoming.push_back(std::move(incoming));
                return Read::kStop;
            }
            incoming->fds.take(frameFds);
            ++mIncoming;
            mIncomingBytes += incoming->bytes;
            mIncomingFds += frameFds;
            if (mIncoming >= kMaxIncoming || mIncomingBytes >= kMaxIncomingBytes) mPaused = true;
            // Binder threads stop at the pause; a caller reads on to its reply.
            const Read more = mPaused && mine == nullptr ? Read::kStop : Read::kMore;
            Node& node = it->second;
            if (incoming->oneway()) {
                if (node.asyncRunning) {
                    node.asyncQueue.push_back(std::move(incoming));
                    return more;
                }
                node.asyncRunning = true;
            }
            if (mayRun) {
                *run = std::move(incoming);
                return Read::kRun;
            }
            sp<Connection> self(this);
            Incoming* work = incoming.release();
            ThreadPool::self().enqueue(
                [self, work] { self->execute(std::unique_ptr<Incoming>(work), false); });
            return more;
        }
    }
}

bool Connection::takeReadingLocked() {
    if (mReading || mDead) return false;
    mReading = true;
    if (mWatch != Watch::kNothing) {
        ThreadPool::self().disarm(mSocket.fd(), mSourceId);
        mWatch = Watch::kNothing;
    }
    return true;
}

void Connection::giveBackReadingLocked() {
    mReading = false;
    resumeReadingLocked();
}

void Connection::resumeReadingLocked() {
    if (mReading || mDead) return;
    for (Call* call : mCalls) {
        if (call->waiting && !call->done) {
            call->cond.notify_one();
            return;
        }
    }
    const Watch watch = mPaused ? Watch::kHangUp : Watch::kReadable;
    if (mWatch != watch && mSourceId != 0) {
        if (mPaused) {
            ThreadPool::self().watchHangUp(mSocket.fd(), mSourceId);
        } else {
            ThreadPool::self().rearm(mSocket.fd(), mSourceId);
        }
        mWatch = watch;
    }
}

void Connection::execute(std::unique_ptr<Incoming> incoming, bool started) {
    while (incoming != nullptr) {
        if (!started) ThreadPool::self().parkIfStopping();
        // Transactions not yet started when the connection ends are dropped.
        if (started || !mDead) {
            IPCThreadState* ipc = IPCThreadState::self();
            const int64_t identity = ipc->clearCallingIdentity();
            ipc->setCallingIdentity(mPeerPid, mPeerUid);
            Parcel reply;
            const status_t status =
                incoming->binder->transact(incoming->code, incoming->data, &reply,
                                           incoming->oneway() ? uint32_t{IBinder::FLAG_ONEWAY} : 0u);
            ipc->restoreCallingIdentity(identity);
            if (!incoming->oneway()) sendReply(incoming->transactionId, status, reply);
        }
        // Emptied here, without the lock: the data may hold the last proxy.
        incoming->binder.clear();
        incoming->data.freeData();
        std::unique_ptr<Incoming> next;
        finishIncoming(std::move(incoming), &next);
        incoming = std::move(next);
        started = false;
    }
}

void Connection::finishIncoming(std::unique_ptr<Incoming> done, std::unique_ptr<Incoming>* next) {
    Garbage garbage;  // destroyed after the lock is released
    std::lock_guard<std::mutex> lock(mLock);
    if (!mDead) {
        --mIncoming;
        mIncomingBytes -= done->bytes;
        mIncomingFds -= done->fds.count;
        done->fds.clear();
        if (done->oneway()) {
            auto it = mNodes.find(done->handle);
            // A node stays while one-way transactions to it run.
            Node& node = it->second;
            if (!node.asyncQueue.empty()) {
                *next = std::move(node.asyncQueue.front());
                node.asyncQueue.pop_front();
            } else {
                node.asyncRunning = false;
                eraseNodeIfUnusedLocked(done->handle, &garbage);
            }
        }
        if (mPaused && mIncoming < kMaxIncoming / 2 && mIncomingBytes < kMaxIncomingBytes / 2) {
            mPaused = false;
            resumeReadingLocked();
        }
        if (mSpareIncoming.size() < kSpareIncoming) {
            mSpareIncoming.push_back(std::move(done));
            return;
        }
    }
    // Empty: nothing of it runs code when it goes.
    done.reset();
}

void Connection::eraseNodeIfUnusedLocked(uint32_t handle, Garbage* garbage) {
    auto it = mNodes.find(handle);
    Node& node = it->second;
    if (node.pinned || node.sent != 0 || node.asyncRunning || !node.asyncQueue.empty()) return;
    mHandleOf.erase(node.binder.get());
    garbage->binders.push_back(std::move(node.binder));
    mNodes.erase(it);
    if (!mAccepted && mNodes.empty()) garbage->self = std::move(mSelf);
}

void Connection::die(const char* why, bool fault) {
    Garbage garbage;
    std::vector<sp<BpBinder>> proxies;
    {
        std::lock_guard<std::mutex> lock(mLock);
        if (mDead) return;
        // Its fd stays open until it is shut down below.
        mSocket.markEnded();
        mDead = true;
        for (Call* call : mCalls) {
            if (call->done) continue;
            call->status = DEAD_OBJECT;
            call->done = true;
            call->cond.notify_one();
        }
        for (auto& entry : mNodes) {
            garbage.binders.push_back(std::move(entry.second.binder));
            for (auto& queued : entry.second.asyncQueue) garbage.incoming.push_back(std::move(queued));
        }
        mNodes.clear();
        mHandleOf.clear();
        for (auto& entry : mImports) {
            if (sp<BpBinder> proxy = entry.second.proxy.promote(); proxy != nullptr) {
                proxies.push_back(std::move(proxy));
            }
        }
        mImports.clear();
        garbage.self = std::move(mSelf);
        if (mSourceId != 0) ThreadPool::self().removeSource(mSocket.fd(), mSourceId);
    }
    // After every waiting call was answered: a caller waiting for its frame
    // to be written then finds its call done.
    mOutgoing.close();
    // Logged before the peer can see the end.
    if (fault) {
        ALOGE("connection %s with pid %d closed: %s", mName.c_str(), static_cast<int>(mPeerPid), why);
    } else if (!mAccepted && !mHeardFrom.load()) {
        // What a service does with a connection it cannot take.
        ALOGE("connection %s with pid %d refused: %s before it answered (the service may be at "
              "its connection limit)",
              mName.c_str(), static_cast<int>(mPeerPid), why);
    } else {
        ALOGI("connection %s with pid %d ended: %s", mName.c_str(), static_cast<int>(mPeerPid), why);
    }
    mSocket.shutDown();
    if (!proxies.empty()) {
        ThreadPool::self().enqueue([proxies] {
            for (const sp<BpBinder>& proxy : proxies) proxy->sendObituary();
        });
    }
}

}  // namespace android
