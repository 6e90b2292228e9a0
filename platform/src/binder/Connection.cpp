#define LOG_TAG "binder"

#include "Connection.h"

#include "ErrnoText.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include <log/log.h>

namespace android {

sp<Connection> Connection::create(int fd, const sp<IBinder>& root, const std::string& name) {
    ucred cred{};
    socklen_t len = sizeof(cred);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
        ALOGE("connection %s: cannot read the peer's credentials: %s", name.c_str(),
              errnoText(errno).c_str());
        close(fd);
        return nullptr;
    }
    const timeval roomWait{0, static_cast<suseconds_t>(std::chrono::microseconds(kRoomWait).count())};
    if (setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &roomWait, sizeof(roomWait)) != 0) {
        ALOGE("connection %s: cannot set the send timeout: %s", name.c_str(), errnoText(errno).c_str());
        close(fd);
        return nullptr;
    }
    sp<Connection> connection(new Connection(fd, root, name, cred.pid, cred.uid));
    connection->start(root);
    return connection;
}

Connection::Connection(int fd, const sp<IBinder>& root, const std::string& name, pid_t pid, uid_t uid)
    : mSocket(fd, uid),
      mName(name),
      mPeerPid(pid),
      mPeerUid(uid),
      mAccepted(root != nullptr),
      mTable(this, name),
      mOutgoing(*this, mSocket, name, pid, mAccepted) {}

void Connection::start(const sp<IBinder>& root) {
    // Pinned before the socket is watched: the peer's first frame may call it.
    if (mAccepted) mTable.pinRoot(root);
    if (!ThreadPool::self().addSource(this, mSocket.fd(), &mSourceId,
                                      ThreadPool::Interest::kReadableEdge)) {
        die("its socket cannot be watched", true);
    }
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

bool Connection::isAlive() const {
    return !mDead.load();
}

void Connection::cutOffIfSilent(std::chrono::seconds waited) {
    if (mHeardFrom.load()) return;
    ALOGE("connection %s: pid %d sent no frame within %lld s", mName.c_str(),
          static_cast<int>(mPeerPid), static_cast<long long>(waited.count()));
    die("no frame from the peer", true);
}

status_t Connection::transact(uint32_t handle, uint32_t code, const Parcel& data, Parcel* reply,
                              uint32_t flags) {
    reply->freeData();
    if (mDead) return DEAD_OBJECT;
    const bool oneway = (flags & IBinder::FLAG_ONEWAY) != 0;
    const FrameHeader header{
        kFrameVersion, kTransaction, oneway ? kFrameOneway : 0u, 0, handle, code, 0, 0};
    return oneway ? sendParcel(header, data) : call(header, data, reply);
}

status_t Connection::call(FrameHeader header, const Parcel& data, Parcel* reply) {
    // A caller that runs one of the peer's transactions reads on through a
    // pause: what it waits for may be what ends it. Any other caller leaves
    // the socket to the pool while paused, so that its reading never piles
    // up more than the peer may send.
    const bool readsWhilePaused = thisThreadRunsOneOfItsTransactions();
    Call call(reply, readsWhilePaused);
    if (!mCalls.add(&call)) {
        ALOGE("connection %s: call refused: %zu calls already wait for pid %d", mName.c_str(),
              kMaxPendingCalls, static_cast<int>(mPeerPid));
        return FAILED_TRANSACTION;
    }
    // A call made as the connection ends may miss failAll(): it fails here.
    if (mDead) {
        mCalls.remove(&call);
        return DEAD_OBJECT;
    }
    header.transactionId = call.id();
    bool channel = false;
    // Taken before the frame goes, so that a fast reply that comes over the
    // connection finds its caller already reading.
    bool reader = false;
    status_t err;
    // A caller that reads while paused keeps to the connection: a reply
    // that comes there must reach it even then.
    if (ThreadPool::self().hasThreads() && !readsWhilePaused) {
        err = sendCall(header, data, &call, &channel);
    } else {
        reader = mReader.enter();
        err = sendParcel(header, data, &call.ticket);
    }
    if (err == NO_ERROR && call.ticket.queued) {
        // Queued: others may read meanwhile. Waited for even where a reply
        // came (a peer may forge one), since the queue still uses the
        // ticket until the frame is out.
        if (reader) readQueuedAndLetGo(nullptr);
        reader = false;
        mOutgoing.waitUntilWritten(&call.ticket);
    }
    if (err != NO_ERROR) {
        if (reader) readQueuedAndLetGo(nullptr);
        mCalls.remove(&call);
        return err;
    }
    if (channel) awaitOnChannel(&call);
    while (!call.done()) {
        if (reader) {
            Read read;
            bool drained = false;
            do {
                size_t got = 0;
                read = readFrames(true, &call, nullptr, kReadBatch, &got, &drained);
            } while (read == Read::kMore && (readsWhilePaused || !mBudget.paused()));
            reader = false;
            if (read == Read::kEnded) {
                mReader.abandon();
                break;
            }
            if (read == Read::kMore) {
                // Paused: the pool reads on once it ends, and hands the
                // reading back when this call still waits.
                mReader.abandon();
                watch(true);
                continue;
            }
            // What arrived with the reply is read now (where the read did not
            // find the socket empty, or something came since), and the
            // reading goes to a caller still waiting.
            if (drained && mReader.leave()) {
                mCalls.wakeOneSleeper(mBudget.paused());
            } else {
                mReader.clearNote();
                readQueuedAndLetGo(nullptr);
            }
            continue;
        }
        // Marked asleep first, so that whoever holds the role and lets it go
        // after this attempt (or ends the pause) wakes us.
        mCalls.setSleeping(&call, true);
        reader = !call.done() && (readsWhilePaused || !mBudget.paused()) && mReader.enter();
        if (!reader && !call.done()) call.sleep();
        mCalls.setSleeping(&call, false);
    }
    // Taken just as another reader ended the call: given back, with what
    // came meanwhile.
    if (reader) readQueuedAndLetGo(nullptr);
    // Ended by the connection's end where the read found it first.
    err = call.done() ? call.status() : DEAD_OBJECT;
    // Not looked at while another thread may still be ending the call: a
    // channel shut down then is found ended by the slot's next call.
    if (call.done() && call.channelEnded()) mCalls.dropChannel(&call);
    mCalls.remove(&call);
    return err;
}

void Connection::die(const char* why, bool fault) {
    if (mDead.exchange(true)) return;
    // Its fd stays open until it is shut down below.
    mSocket.markEnded();
    mCalls.failAll();
    HandleTable::Garbage garbage;
    std::vector<sp<BpBinder>> proxies;
    mTable.close(&garbage, &proxies);
    if (mSourceId != 0) ThreadPool::self().removeSource(mSocket.fd(), mSourceId);
    // After every waiting call was answered: a caller waiting for its frame
    // to be written then finds its call done.
    mOutgoing.close();
    // Logged before the peer can see the end.
    if (fault) {
        ALOGE("connection %s with pid %d closed: %s", mName.c_str(), static_cast<int>(mPeerPid), why);
    } else if (!mAccepted && !mHeardFrom.load()) {
        // What a service does with a connection it cannot take.
        ALOGE(
            "connection %s with pid %d refused: %s before it answered (the service may be at "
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
