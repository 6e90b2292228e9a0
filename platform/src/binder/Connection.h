// Connection: binder between this process and one peer process, over one
// connected SOCK_SEQPACKET socket (frames: Frame.h). It composes the parts
// of the job, each guarding its own state: the objects known by handle both
// ways and each object's one-way queue (HandleTable.h), the calls waiting
// for replies (PendingCalls.h), what was received and not finished, with the
// pause that holds the peer back (IncomingBudget.h), who reads the socket
// (ReaderRole.h), what waits for room in it (OutgoingQueue.h), and the
// peer's call channels (ReplyRoutes.h, in ConnectionSocket). The accepting
// side's service is the table's pinned node 0; the connecting side reaches
// it through rootProxy().
//
// Reading. The socket stays armed in the pool, edge-triggered, and at most
// one thread reads it at a time: a binder thread woken by an arrival, or a
// caller waiting for a reply that comes over the connection (see Call
// channels), which takes the role before it sends and blocks in the read.
// Whoever reads takes everything queued (up to kReadBatch frames, then the
// socket is handed on) before it lets go. A binder thread whose pass finds
// more than one frame reads a stream: it takes the socket out of the pool's
// epoll set, so that a stream wakes no thread per frame and its sender pays
// for no watch, hands every transaction to the pool (the first one kept
// back until a batch has queued behind it), and reads on, up to
// kStreamPass frames, waiting on the socket itself for a next frame up to
// kStreamLinger; then the pool watches the socket again. Otherwise a
// binder thread keeps the first transaction it reads to run itself, once it
// has let go of the socket, so a transaction never runs on a thread that
// still reads and a callback may make a synchronous call on the same
// connection; one-way transactions to an object that is already running one
// queue behind it (a stream is run by one thread, in order); every other
// transaction goes to the pool, so calls from many threads of the peer run
// side by side. A caller that reads the replies of others wakes them; when it
// has its own, it takes what else is queued and hands the reading to a caller
// still waiting. A caller that finds the socket read by another sleeps until
// its reply comes or the reading is handed to it.
//
// Order and bounds. One-way transactions to one node run one at a time, in
// the order received; nodes are per connection, so one-way calls from two
// peers to the same object may run side by side. The frames a thread sends
// over the connection arrive in the order sent; a call or reply on a call
// channel may overtake them. Past IncomingBudget's soft limits, nobody reads
// the connection until half have drained (the peer's sends back up), but a
// caller that runs one of the peer's transactions itself: what it waits for
// may be what ends the pause. It reads up to the hard limits, beyond which
// the peer is cut off (logged). Calls on channels run as they are read, one
// per thread, and at most kReadBatch in a row on one thread. At most
// kMaxPendingCalls calls wait for replies at once; more are refused with
// FAILED_TRANSACTION.
//
// Call channels. In a process with binder threads, each slot of calls
// (PendingCalls.h) gets a socket pair of its own with its first call, whose
// far end the peer keeps as the slot's route (ReplyRoutes.h). Later calls
// of the slot go there, and their replies come back there: the caller
// blocks on its end alone, woken by its own reply, and each call wakes one
// binder thread of the peer, which reads and runs it at once, so calls from
// many threads are read and answered side by side. A frame that cannot go
// on the channel takes the connection: every frame to and from a process
// without binder threads (nobody but its callers reads there), frames that
// name the receiver's own objects (they must stay in order with releases of
// the same objects, which the connection carries), and frames behind others
// in the outgoing queue. A reply sent so is announced on the channel
// (kReplyElsewhere), and its caller then reads the connection itself, as a
// caller without a channel does, needing no free binder thread. A caller
// that runs one of the peer's transactions keeps to the connection, which
// it reads through a pause.
//
// Sending. No thread of a service waits for a client to read: a frame goes
// where the socket has room within kRoomWait, else into the outgoing queue
// (OutgoingQueue.h), which keeps the connection and the order of each
// thread's frames until they are written. A caller whose call was queued
// leaves the socket to other readers and waits until its frame is written
// (a reply that comes first waits with it), then for its reply as any caller
// does. So a service holding its own locks while it reports to a client is
// never held up by a client that stops reading.
//
// Death. The connection ends when the peer closes it or dies, when a frame
// from it fails a check (logged), or when it is cut off. Then every
// waiting call fails with DEAD_OBJECT, later calls fail at once, the nodes
// are released, transactions not yet started are dropped (one a binder
// thread has read to run itself counts as started), and the death
// recipients of every proxy are called once, on a binder thread, with no
// lock held. Queued frames are dropped then.
//
// Thread-safe. Connection itself holds no lock: its parts do, and none is
// held while another part is called, so there is no order to keep. No call
// leaves the connection with a lock held, and references that may drop an
// object's last strong count are released only after they are unlocked.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include <binder/BpBinder.h>
#include <binder/Parcel.h>

#include "ConnectionSocket.h"
#include "Frame.h"
#include "HandleTable.h"
#include "IncomingBudget.h"
#include "IncomingTransaction.h"
#include "OutgoingQueue.h"
#include "PendingCalls.h"
#include "ReaderRole.h"
#include "ThreadPool.h"

namespace android {

// Where a frame goes first, where it can: a caller's own channel, or the
// route of a reply's slot; else over the connection.
struct FramePath {
    int channel = -1;
    int routeSlot = -1;
    // The far end of a new channel, sent with the frame.
    int newChannel = -1;
};

class Connection : public hostext::RemoteConnection, public PollSource, private OutgoingQueue::Owner {
public:
    static constexpr size_t kMaxIncoming = IncomingBudget::kMaxIncoming;
    static constexpr size_t kMaxIncomingBytes = IncomingBudget::kMaxIncomingBytes;
    static constexpr size_t kHardMaxIncoming = IncomingBudget::kHardMaxIncoming;
    static constexpr size_t kHardMaxIncomingBytes = IncomingBudget::kHardMaxIncomingBytes;
    static constexpr size_t kMaxIncomingFds = IncomingBudget::kMaxIncomingFds;
    static size_t processFdShare() { return IncomingBudget::processFdShare(); }
    static size_t receivedFds() { return IncomingBudget::processFds(); }
    static constexpr size_t kMaxPendingCalls = PendingCalls::kMaxPendingCalls;
    static constexpr size_t kMaxOutgoingBytes = OutgoingQueue::kMaxBytes;
    // How long a frame waits for room in the peer's socket before it is
    // queued: enough for a reader that is merely busy, so that a stream
    // into a slower reader is paced rather than copied.
    static constexpr std::chrono::milliseconds kRoomWait{2};
    static constexpr std::chrono::seconds kSendTimeout = OutgoingQueue::kSendTimeout;
    // Frames one thread reads in a row before it hands the socket on, so
    // that one busy peer does not keep a thread from the others.
    static constexpr size_t kReadBatch = 64;
    // A binder thread that reads a stream (Reading, above) reads up to
    // kStreamPass frames in a row: it runs none of them, so it keeps no
    // transaction waiting, and other connections have the pool's other
    // threads. It waits up to kStreamLinger for the stream's next frame
    // before it hands the socket back to the pool. A transaction it keeps
    // back for a batch goes to the pool once kStreamBatch frames came
    // behind it, or none for kStreamGap: a short batch keeps the stream's
    // last frames from waiting behind a long one.
    static constexpr size_t kStreamPass = 1024;
    static constexpr size_t kStreamBatch = 16;
    static constexpr std::chrono::microseconds kStreamLinger{1000};
    static constexpr std::chrono::microseconds kStreamGap{10};

    // Takes over `fd`, a connected socket. `root` is the service on the
    // accepting side and null on the connecting side. `name` is for logs.
    // Null where the socket cannot be used; the fd is closed then.
    static sp<Connection> create(int fd, const sp<IBinder>& root, const std::string& name);

    // The proxy of the peer's service (connecting side only).
    sp<IBinder> rootProxy() { return mTable.rootProxy(); }

    // Connections whose socket is still open, in this process, and those
    // of them with peers of `uid`.
    static size_t openCount() { return ConnectionSocket::openCount(); }
    static size_t openCountOf(uid_t uid) { return ConnectionSocket::openCountOf(uid); }

    // Call channels this process has given to its peers, each kept as a
    // route unless refused (PendingCalls::routesGiven()).
    static size_t routesGiven() { return PendingCalls::routesGiven(); }

    // Calls made on this connection that wait for their replies.
    size_t pendingCalls() const { return mCalls.size(); }

    pid_t peerPid() const { return mPeerPid; }
    uid_t peerUid() const { return mPeerUid; }

    status_t transact(uint32_t handle, uint32_t code, const Parcel& data, Parcel* reply,
                      uint32_t flags) override;
    void releaseHandle(uint32_t handle) override;
    bool isAlive() const override;
    // Ends the connection (logged) where the peer has sent no frame yet, in
    // the `waited` it was given.
    void cutOffIfSilent(std::chrono::seconds waited);
    void onEvent(uint32_t events) override;

protected:
    ~Connection() override;

private:
    using Incoming = IncomingTransaction;
    using Call = PendingCalls::Call;
    class Handler;
    // What a read brought.
    enum class Read { kMore, kMine, kEmpty, kEnded };

    Connection(int fd, const sp<IBinder>& root, const std::string& name, pid_t pid, uid_t uid);
    void start(const sp<IBinder>& root);

    // What the outgoing queue asks of its connection.
    sp<PollSource> roomHandler() override;
    sp<PollSource> timerHandler() override;
    void endConnection(const char* why, bool fault) override;
    void onRoom();
    void onQueueTimer();

    status_t call(FrameHeader header, const Parcel& data, Parcel* reply);
    // Sends the call's frame with its reply channel, where it can have one;
    // `*channel` tells whether the reply comes there.
    [[nodiscard]] status_t sendCall(FrameHeader header, const Parcel& data, Call* call, bool* channel);
    // Waits on the call's channel for its reply, until the call ends or the
    // channel does (the reply then comes over the connection, if at all).
    void awaitOnChannel(Call* call);
    // `ticket`: the caller's, where it waits for a queued frame to be written.
    [[nodiscard]] status_t sendFrame(FrameHeader header, const Parcel* parcel,
                                     const FrameObject* objects, const int* fds, size_t fdCount,
                                     OutgoingQueue::Ticket* ticket, FramePath path = {});
    // Writes a frame on `slot`'s route, where it has one with room.
    bool writeOnRoute(int slot, const iovec* parts, size_t partCount, const int* fds, size_t fdCount);
    [[nodiscard]] status_t sendOverConnection(const FrameHeader& header, const iovec* parts,
                                              size_t partCount, const int* fds, size_t fdCount,
                                              OutgoingQueue::Ticket* ticket);
    // The status of a frame's write that failed with `err` (0: written).
    [[nodiscard]] status_t writeStatus(int err, size_t frameSize);
    [[nodiscard]] status_t sendParcel(FrameHeader header, const Parcel& parcel,
                                      OutgoingQueue::Ticket* ticket = nullptr, FramePath path = {});
    // `onChannel`: the caller waits on its slot's channel, where it has one.
    void sendReply(uint32_t transactionId, status_t status, const Parcel& reply, bool onChannel);

    // Reads, as the reader, up to `max` frames in one call (blocking: at
    // least one) and handles them in order; `got` receives how many came,
    // `drained` whether the socket was found empty. `mine`: the reading
    // caller's call (kMine when its reply came). `run`: a binder thread's
    // slot for the first transaction it is to run itself; later ones, and
    // all that a caller reads, go to the pool.
    Read readFrames(bool block, Call* mine, std::unique_ptr<Incoming>* run, size_t max, size_t* got,
                    bool* drained);
    Read handleFrame(const uint8_t* buffer, size_t size, int flags, int* fds, size_t fdCount,
                     Call* mine, std::unique_ptr<Incoming>* run);
    Read dispatch(const FrameView& frame, int* fds, size_t fdCount, Call* mine,
                  std::unique_ptr<Incoming>* run, HandleTable::Garbage* garbage, Parcel* spare,
                  const char** why);
    Read receiveTransaction(const FrameView& frame, int* fds, size_t fdCount,
                            std::unique_ptr<Incoming>* run, HandleTable::Garbage* garbage,
                            const char** why);
    // The reader reads what the socket holds without blocking, then lets the
    // role go and hands the reading to a caller that sleeps, if any.
    void readQueuedAndLetGo(std::unique_ptr<Incoming>* run);
    // Whether this thread runs one of this connection's transactions.
    bool thisThreadRunsOneOfItsTransactions() const;
    // How the pool watches the socket during a pass.
    enum class Watched { kArmed, kDisarmed, kOut };
    // Has the pool watch the socket again (and report what is in it), or
    // stop watching it.
    void watch(bool on);
    // Takes the socket out of the pool's epoll set, until watch(true).
    [[nodiscard]] bool unwatch();
    // Waits up to `wait` for a frame; false where none came.
    [[nodiscard]] bool awaitStreamFrame(std::chrono::microseconds wait);
    void handToPool(std::unique_ptr<Incoming> incoming);
    // Reads and runs the calls that came on `slot`'s route, until none is
    // left or kReadBatch have run.
    void onRouteCalls(size_t slot);
    class RouteHandler;
    // `started`: the first was taken to run by the reading binder thread, and
    // runs even where the connection has ended since; the rest, and work
    // handed to the pool, are dropped then.
    void execute(std::unique_ptr<Incoming> incoming, bool started);
    // The next to run: one-way transactions to the same object come in
    // `batch`, refilled from its queue when empty.
    std::unique_ptr<Incoming> finishIncoming(std::unique_ptr<Incoming> done, IncomingQueue* batch);

    // Ends the connection once; `fault` when the peer broke the protocol.
    void die(const char* why, bool fault);

    ConnectionSocket mSocket;
    const std::string mName;
    const pid_t mPeerPid;
    const uid_t mPeerUid;
    const bool mAccepted;
    uint64_t mSourceId = 0;

    std::atomic<bool> mDead{false};
    // The socket is out of the pool's epoll set (unwatch()).
    std::atomic<bool> mOut{false};
    // A good frame came from the peer.
    std::atomic<bool> mHeardFrom{false};

    HandleTable mTable;
    IncomingSpares mSpares;
    PendingCalls mCalls;
    IncomingBudget mBudget;
    ReaderRole mReader;
    OutgoingQueue mOutgoing;
};

// Runs one of the connection's handlers, while it lives, for a source's event.
class Connection::Handler : public PollSource {
public:
    Handler(Connection* connection, void (Connection::*handler)())
        : mConnection(connection), mHandler(handler) {}

    void onEvent(uint32_t /*events*/) override {
        if (sp<Connection> connection = mConnection.promote(); connection != nullptr) {
            (connection.get()->*mHandler)();
        }
    }

private:
    const wp<Connection> mConnection;
    void (Connection::*const mHandler)();
};

// Reads the calls of one of the connection's routes, while it lives.
class Connection::RouteHandler : public PollSource {
public:
    RouteHandler(Connection* connection, size_t slot) : mConnection(connection), mSlot(slot) {}

    void onEvent(uint32_t /*events*/) override {
        if (sp<Connection> connection = mConnection.promote(); connection != nullptr) {
            connection->onRouteCalls(mSlot);
        }
    }

private:
    const wp<Connection> mConnection;
    const size_t mSlot;
};

}  // namespace android
