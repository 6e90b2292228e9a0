// Connection: what comes from the peer. Whoever holds the reading role reads
// frames and dispatches them: replies to their calls, releases to the
// handle table, transactions to the thread that reads, the object's one-way
// queue or the pool.
#define LOG_TAG "binder"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <binder/HostExtensions.h>
#include <binder/IPCThreadState.h>
#include <log/log.h>

#include "Connection.h"

#include "ErrnoText.h"

namespace android {

namespace {

// The connection whose transaction this thread runs, if any.
thread_local const Connection* tRunningFor = nullptr;

size_t fdsOf(const FrameView& frame) {
    size_t fds = 0;
    for (size_t i = 0; i < frame.header.objectCount; ++i) {
        if (frame.objectAt(i).kind == kFd) ++fds;
    }
    return fds;
}

// Frames one read takes at most: a pass costs one call per batch, and a
// short batch tells that the socket is empty without another call.
constexpr size_t kFramesPerRead = 8;

// Every thread that reads frames has room for a batch of the largest ones
// (untouched pages of the buffers cost nothing).
struct ReadSlots {
    std::unique_ptr<uint8_t[]> frames[kFramesPerRead];
    alignas(cmsghdr) char control[kFramesPerRead][CMSG_SPACE(sizeof(int) * kMaxFrameFds)];
    iovec iov[kFramesPerRead];
    mmsghdr headers[kFramesPerRead];
};

ReadSlots& readSlots() {
    static thread_local std::unique_ptr<ReadSlots> slots;
    if (slots == nullptr) {
        slots.reset(new ReadSlots());
        for (auto& frame : slots->frames) frame.reset(new uint8_t[kMaxFrameSize]);
    }
    return *slots;
}

void closeFds(int* fds, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (fds[i] >= 0) close(fds[i]);
        fds[i] = -1;
    }
}

// Takes every fd that came with a message first, so that none leaks on any
// path; those beyond kMaxFrameFds are closed at once. The rest of `fds` is
// -1.
size_t takeFds(const msghdr& msg, int* fds) {
    size_t count = 0;
    for (cmsghdr* cmsg = CMSG_FIRSTHDR(&msg); cmsg != nullptr;
         cmsg = CMSG_NXTHDR(const_cast<msghdr*>(&msg), cmsg)) {
        if (cmsg->cmsg_level != SOL_SOCKET || cmsg->cmsg_type != SCM_RIGHTS) continue;
        const size_t n = (cmsg->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t i = 0; i < n; ++i) {
            int fd;
            memcpy(&fd, CMSG_DATA(cmsg) + i * sizeof(int), sizeof(fd));
            if (count < kMaxFrameFds) {
                fds[count++] = fd;
            } else {
                close(fd);
            }
        }
    }
    std::fill(fds + count, fds + kMaxFrameFds, -1);
    return count;
}

// Reads one frame off a call channel into this thread's first read slot and
// checks it: its size, with the frame in `view` and its fds in `fds`; 0
// where the channel ended, -1 where it is empty (a non-blocking read) or
// failed. `why` is set where the frame is malformed.
ssize_t readChannelFrame(int channel, int flags, int* fds, size_t* fdCount, FrameView* view,
                         const char** why) {
    ReadSlots& slots = readSlots();
    iovec iov{slots.frames[0].get(), kMaxFrameSize};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = slots.control[0];
    msg.msg_controllen = sizeof(slots.control[0]);
    ssize_t size;
    do {
        size = recvmsg(channel, &msg, flags | MSG_CMSG_CLOEXEC);
    } while (size < 0 && errno == EINTR);
    *fdCount = size > 0 ? takeFds(msg, fds) : 0;
    if (size <= 0) return size;
    if ((msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0) {
        *why = (msg.msg_flags & MSG_TRUNC) != 0 ? "frame above the size limit" : "too many fds";
    } else {
        (void)checkFrame(slots.frames[0].get(), static_cast<size_t>(size), *fdCount, view, why);
    }
    return size;
}

}  // namespace

void Connection::onEvent(uint32_t events) {
    if (mDead) return;
    if (mBudget.paused()) {
        if ((events & (EPOLLHUP | EPOLLRDHUP | EPOLLERR)) != 0) {
            // Not read while paused: what is left in the socket is dropped
            // with the connection, as transactions not yet started are.
            die("closed by the peer", false);
            return;
        }
        // Only a caller that runs one of the peer's transactions reads now.
        mCalls.wakeOneSleeper(true);
        return;
    }
    if (!mReader.enter()) return;
    std::unique_ptr<Incoming> run;
    readQueuedAndLetGo(&run);
    if (run != nullptr) {
        ThreadPool::self().willBlock();
        // Taken off the socket before any end was seen, so started: the
        // connection may end before this line, and must not drop it.
        execute(std::move(run), true);
    }
}

void Connection::readQueuedAndLetGo(std::unique_ptr<Incoming>* run) {
    // Once a pass finds more than one frame, each arrival would wake a
    // thread only to find the role held, so the pool stops watching the
    // socket until the pass ends; one frame a pass (an exchange of calls)
    // costs no call to the pool's epoll set. A binder thread that finds a
    // stream takes the socket out of the set, whose callback every write
    // into it would cost the sender, and reads the stream alone, for up to
    // kStreamPass frames: it runs none of them, and waits on the socket
    // itself, up to kStreamLinger, for the stream's next frame.
    Watched watched = Watched::kArmed;
    // The stream's first ready transaction, kept back while frames keep
    // coming (up to kStreamGap apart, kStreamBatch of them), so that those
    // behind it queue up and one binder thread runs them as a batch.
    std::unique_ptr<Incoming> held;
    size_t heldFrom = 0;
    size_t limit = kReadBatch;
    for (size_t frames = 0;;) {
        if (watched == Watched::kOut) ThreadPool::self().parkIfStopping();
        size_t got = 0;
        bool drained = false;
        const bool wasHeld = held != nullptr;
        const size_t before = frames;
        const Read read = readFrames(false, nullptr, run, limit - frames, &got, &drained);
        if (read == Read::kEnded) {
            mReader.abandon();
            // Dropped by the pool, as transactions not yet started are.
            if (held != nullptr) handToPool(std::move(held));
            return;
        }
        frames += got;
        if (!wasHeld && held != nullptr) heldFrom = before;
        if (held != nullptr && frames - heldFrom >= kStreamBatch) handToPool(std::move(held));
        if (read != Read::kEmpty && (mBudget.paused() || frames >= limit)) {
            // The rest waits for the pause to end, or for another thread. The
            // socket is looked at again either way: an arrival or the peer's
            // hang-up that found the role held meanwhile reported no edge
            // that anyone will see.
            mReader.abandon();
            if (watched == Watched::kArmed) watched = Watched::kDisarmed;
            break;
        }
        // A read that found the socket empty after one frame (an exchange of
        // calls) needs no second look; a stream is read on until a read
        // finds nothing, so that its pass lasts while frames keep coming.
        if (read == Read::kEmpty || (drained && frames == 1)) {
            if (watched == Watched::kOut) {
                if (held != nullptr && awaitStreamFrame(kStreamGap)) continue;
                if (held != nullptr) handToPool(std::move(held));
                if (awaitStreamFrame(kStreamLinger)) continue;
            }
            if (mReader.leave()) break;
            continue;
        }
        if (watched == Watched::kArmed && frames >= 2) {
            // Only a binder thread, which the pool woke, reads a stream: a
            // caller reads for its reply, and the pool may not watch at all.
            // And only beside another thread, which runs what it reads.
            if (run != nullptr && ThreadPool::self().maxThreads() > 1 && unwatch()) {
                ThreadPool::self().willBlock();
                watched = Watched::kOut;
                limit = kStreamPass;
                held = std::move(*run);
                run = &held;
            } else {
                watch(false);
                watched = Watched::kDisarmed;
            }
        }
    }
    if (held != nullptr) handToPool(std::move(held));
    // Watched again after the role is free: what came since the last read
    // is reported then.
    if (watched != Watched::kArmed) watch(true);
    mCalls.wakeOneSleeper(mBudget.paused());
}

bool Connection::unwatch() {
    const int socket = mSocket.acquire();
    if (socket < 0) return false;
    ThreadPool::self().unwatch(socket);
    mOut.store(true);
    mSocket.release();
    return true;
}

bool Connection::awaitStreamFrame(std::chrono::microseconds wait) {
    const int socket = mSocket.acquire();
    if (socket < 0) return false;
    const auto ns = std::chrono::nanoseconds(wait).count();
    timespec linger{};
    linger.tv_sec = static_cast<time_t>(ns / 1000000000);
    linger.tv_nsec = static_cast<long>(ns % 1000000000);
    pollfd wanted{socket, POLLIN, 0};
    int ready;
    do {
        ready = ppoll(&wanted, 1, &linger, nullptr);
    } while (ready < 0 && errno == EINTR);
    mSocket.release();
    return ready > 0;
}

bool Connection::thisThreadRunsOneOfItsTransactions() const {
    return tRunningFor == this;
}

void Connection::watch(bool on) {
    const int socket = mSocket.acquire();
    if (socket < 0) return;
    if (on && mOut.exchange(false)) {
        ThreadPool::self().watchAgain(socket, mSourceId, ThreadPool::Interest::kReadableEdge);
    } else if (on) {
        ThreadPool::self().rearm(socket, mSourceId, ThreadPool::Interest::kReadableEdge);
    } else {
        ThreadPool::self().disarm(socket, mSourceId);
    }
    mSocket.release();
}

Connection::Read Connection::readFrames(bool block, Call* mine, std::unique_ptr<Incoming>* run,
                                        size_t max, size_t* got, bool* drained) {
    ReadSlots& slots = readSlots();
    const size_t wanted = std::min(max, kFramesPerRead);
    for (size_t i = 0; i < wanted; ++i) {
        slots.iov[i] = iovec{slots.frames[i].get(), kMaxFrameSize};
        msghdr& msg = slots.headers[i].msg_hdr;
        msg = msghdr{};
        msg.msg_iov = &slots.iov[i];
        msg.msg_iovlen = 1;
        msg.msg_control = slots.control[i];
        msg.msg_controllen = sizeof(slots.control[i]);
        slots.headers[i].msg_len = 0;
    }
    const int socket = mSocket.acquire();
    if (socket < 0) return Read::kEnded;
    int count;
    do {
        // Blocking: until the first frame, then whatever is queued behind it.
        count = recvmmsg(socket, slots.headers, static_cast<unsigned>(wanted),
                         MSG_CMSG_CLOEXEC | (block ? MSG_WAITFORONE : MSG_DONTWAIT), nullptr);
    } while (count < 0 && errno == EINTR);
    const int err = errno;
    mSocket.release();
    if (count < 0) {
        *drained = true;
        if (err == EAGAIN || err == EWOULDBLOCK) return Read::kEmpty;
        die(errnoText(err).c_str(), false);
        return Read::kEnded;
    }
    *got = static_cast<size_t>(count);
    *drained = *got < wanted;
    Read result = Read::kMore;
    for (size_t i = 0; i < *got; ++i) {
        const msghdr& msg = slots.headers[i].msg_hdr;
        int fds[kMaxFrameFds];
        const size_t fdCount = takeFds(msg, fds);
        if (result == Read::kEnded) {
            closeFds(fds, fdCount);
            continue;
        }
        const Read read = handleFrame(slots.frames[i].get(), slots.headers[i].msg_len, msg.msg_flags,
                                      fds, fdCount, mine, run);
        if (read == Read::kEnded || read == Read::kMine) result = read;
    }
    return result;
}

void Connection::awaitOnChannel(Call* call) {
    for (;;) {
        // Being ended before its channel was there to be shut down: the
        // caller sleeps until it is.
        if (call->ending()) return;
        int fds[kMaxFrameFds];
        size_t fdCount = 0;
        FrameView frame;
        const char* why = nullptr;
        if (readChannelFrame(call->channel(), 0, fds, &fdCount, &frame, &why) <= 0) {
            // Shut down by the call's end, or closed by the peer, which could
            // not keep it: either way the answer, if any, comes over the
            // connection.
            mCalls.dropChannel(call);
            return;
        }
        const FrameHeader& h = frame.header;
        // Its own notice: read over the connection from here on. An earlier
        // call's, which ended before it looked at the channel: nothing
        // (a notice carries no fds).
        if (why == nullptr && h.kind == kReplyElsewhere) {
            if (h.transactionId == call->id()) return;
            continue;
        }
        if (why == nullptr && (h.kind != kReply || h.transactionId != call->id())) {
            why = "frame on a call channel that is not the reply of its call";
        }
        if (why == nullptr) {
            mHeardFrom.store(true);
            const auto status = static_cast<status_t>(h.code);
            // Dropped after every lock: the caller's old reply contents.
            Parcel spare;
            if (status == NO_ERROR) (void)mTable.unflatten(frame, fds, &spare, &why);
            // False where the connection's end came first.
            if (why == nullptr) (void)call->finish(status, &spare);
        }
        closeFds(fds, fdCount);
        if (why != nullptr) die(why, true);
        return;
    }
}

Connection::Read Connection::handleFrame(const uint8_t* buffer, size_t size, int flags, int* fds,
                                         size_t fdCount, Call* mine, std::unique_ptr<Incoming>* run) {
    if (size == 0) {
        closeFds(fds, fdCount);
        die("closed by the peer", false);
        return Read::kEnded;
    }
    if ((flags & (MSG_TRUNC | MSG_CTRUNC)) != 0) {
        closeFds(fds, fdCount);
        die((flags & MSG_TRUNC) != 0 ? "frame above the size limit" : "too many fds", true);
        return Read::kEnded;
    }
    FrameView frame;
    const char* why = nullptr;
    if (checkFrame(buffer, size, fdCount, &frame, &why) != NO_ERROR) {
        closeFds(fds, fdCount);
        die(why, true);
        return Read::kEnded;
    }
    mHeardFrom.store(true);

    // Dropped after every lock: parcels that hold proxies, released nodes.
    HandleTable::Garbage garbage;
    Parcel spare;
    const Read next = dispatch(frame, fds, fdCount, mine, run, &garbage, &spare, &why);
    closeFds(fds, fdCount);
    if (why != nullptr) die(why, true);
    return why != nullptr || mDead ? Read::kEnded : next;
}

Connection::Read Connection::dispatch(const FrameView& frame, int* fds, size_t fdCount, Call* mine,
                                      std::unique_ptr<Incoming>* run, HandleTable::Garbage* garbage,
                                      Parcel* spare, const char** why) {
    const FrameHeader& h = frame.header;
    switch (h.kind) {
        case kReply: {
            const auto status = static_cast<status_t>(h.code);
            if (status == NO_ERROR && mTable.unflatten(frame, fds, spare, why) != NO_ERROR) {
                return Read::kEnded;
            }
            // The caller's parcel is swapped in: its old contents leave
            // with `spare`.
            const bool own = mine != nullptr && h.transactionId == mine->id();
            if (own ? mine->finish(status, spare) : mCalls.finish(h.transactionId, status, spare)) {
                return own ? Read::kMine : Read::kMore;
            }
            *why = "reply to no waiting call";
            return Read::kEnded;
        }
        case kRelease:
            if (!mTable.release(h.target, h.code, garbage)) {
                *why = "release of references never sent";
                return Read::kEnded;
            }
            return Read::kMore;
        case kReplyElsewhere: *why = "a channel's notice on the connection"; return Read::kEnded;
        default:  // kTransaction: checkFrame() left no other kind.
            return receiveTransaction(frame, fds, fdCount, run, garbage, why);
    }
}

Connection::Read Connection::receiveTransaction(const FrameView& frame, int* fds, size_t fdCount,
                                                std::unique_ptr<Incoming>* run,
                                                HandleTable::Garbage* garbage, const char** why) {
    const FrameHeader& h = frame.header;
    const size_t bytes = sizeof(h) + h.dataSize + h.objectCount * sizeof(FrameObject);
    const size_t frameFds = fdsOf(frame);
    if (!mBudget.admit(bytes, frameFds, why)) return Read::kEnded;
    if ((h.flags & kFrameReplyChannel) != 0 && fdCount > frameFds) {
        // Set before the call can run, and so before its reply.
        if (mSocket.acquire() >= 0) {
            const size_t slot = PendingCalls::slotOf(h.transactionId);
            mSocket.routes().set(slot, fds[frameFds], new RouteHandler(this, slot));
            fds[frameFds] = -1;
            mSocket.release();
        }
    }
    std::unique_ptr<Incoming> incoming = mSpares.make();
    incoming->handle = h.target;
    incoming->code = h.code;
    incoming->flags = h.flags;
    incoming->transactionId = h.transactionId;
    incoming->bytes = bytes;
    incoming->fds.take(frameFds);
    switch (mTable.receive(frame, fds, &incoming, why)) {
        case HandleTable::Placed::kRefused:
            garbage->incoming.push_back(std::move(incoming));
            return Read::kEnded;
        case HandleTable::Placed::kQueued: return Read::kMore;
        case HandleTable::Placed::kReady: break;
    }
    if (run != nullptr && *run == nullptr) {
        *run = std::move(incoming);
    } else {
        handToPool(std::move(incoming));
    }
    return Read::kMore;
}

void Connection::onRouteCalls(size_t slot) {
    // Until a read finds the route empty, since the edge that woke this
    // thread reports nothing that came before it; at most kReadBatch calls,
    // so that a peer that keeps its channel full does not keep the thread.
    for (size_t calls = 0; !mDead; ++calls) {
        if (calls > 0) ThreadPool::self().parkIfStopping();
        if (mSocket.acquire() < 0) return;
        const int route = mSocket.routes().fdOf(slot);
        if (calls == kReadBatch) {
            // Looked at again by whichever thread the pool has free.
            mSocket.routes().watchAgain(slot);
            mSocket.release();
            return;
        }
        int fds[kMaxFrameFds];
        size_t fdCount = 0;
        FrameView frame;
        const char* why = nullptr;
        const ssize_t size =
            route < 0 ? -1 : readChannelFrame(route, MSG_DONTWAIT, fds, &fdCount, &frame, &why);
        mSocket.release();
        // Empty, or left by the peer (its caller then calls over the
        // connection).
        if (size <= 0) return;
        if (why == nullptr) {
            const FrameHeader& h = frame.header;
            if (h.kind != kTransaction || (h.flags & kFrameReplyChannel) == 0 ||
                PendingCalls::slotOf(h.transactionId) != slot || fdCount != fdsOf(frame)) {
                why = "frame on a call channel that is not a call of its slot";
            }
        }
        std::unique_ptr<Incoming> run;
        if (why == nullptr) {
            mHeardFrom.store(true);
            // Dropped after every lock.
            HandleTable::Garbage garbage;
            (void)receiveTransaction(frame, fds, fdCount, &run, &garbage, &why);
        }
        closeFds(fds, fdCount);
        if (why != nullptr) {
            die(why, true);
            return;
        }
        if (run != nullptr) {
            ThreadPool::self().willBlock();
            execute(std::move(run), true);
        }
    }
}

void Connection::handToPool(std::unique_ptr<Incoming> incoming) {
    Incoming* work = incoming.release();
    // Held by hand rather than by a captured sp<>, so that the work fits in
    // the queue's item without an allocation.
    incStrong(work);
    ThreadPool::self().enqueue([this, work] {
        execute(std::unique_ptr<Incoming>(work), false);
        decStrong(work);
    });
}

void Connection::execute(std::unique_ptr<Incoming> incoming, bool started) {
    // One-way transactions to the same object, taken from its queue a whole
    // queue at a time.
    IncomingQueue batch;
    while (incoming != nullptr) {
        if (!started) ThreadPool::self().parkIfStopping();
        // Transactions not yet started when the connection ends are dropped.
        if (started || !mDead) {
            IPCThreadState* ipc = IPCThreadState::self();
            const int64_t identity = ipc->clearCallingIdentity();
            hostext::setCallingIdentity(ipc, mPeerPid, mPeerUid);
            const Connection* const outer = tRunningFor;
            tRunningFor = this;
            Parcel reply;
            const status_t status =
                incoming->binder->transact(incoming->code, incoming->data, &reply,
                                           incoming->oneway() ? uint32_t{IBinder::FLAG_ONEWAY} : 0u);
            tRunningFor = outer;
            ipc->restoreCallingIdentity(identity);
            if (!incoming->oneway()) {
                sendReply(incoming->transactionId, status, reply,
                          (incoming->flags & kFrameReplyChannel) != 0);
            }
        }
        incoming = finishIncoming(std::move(incoming), &batch);
        started = false;
    }
}

std::unique_ptr<Connection::Incoming> Connection::finishIncoming(std::unique_ptr<Incoming> done,
                                                                 IncomingQueue* batch) {
    if (done->oneway() && batch->empty()) {
        HandleTable::Garbage garbage;  // dropped after the table's lock
        mTable.finishOneways(done->handle, batch, &garbage);
    }
    const bool resumed = mBudget.release(done->bytes, done->fds.count);
    // Emptied here, with no lock held: the data may hold the last proxy.
    mSpares.recycle(std::move(done));
    if (resumed) {
        watch(true);
        mCalls.wakeOneSleeper(false);
    }
    return batch->pop();
}

}  // namespace android
