// Connection: binder between this process and one peer process, over one
// connected SOCK_SEQPACKET socket (frames: Frame.h).
//
// Objects. A local binder written into a parcel sent here is exported under
// a handle of this connection's table (a node) and kept alive while the peer
// may hold a proxy: each node counts the references sent, and the peer's
// kRelease frames give back the number it received once it drops its last
// proxy, so references in flight are never lost. The peer's objects are
// imported as one BpBinder per handle. The accepting side's service is the
// node with handle 0, pinned for the life of the connection; the connecting
// side reaches it through rootProxy().
//
// Reading. At most one thread reads the socket at a time: a binder thread
// woken by the pool for it (which reads without blocking), or a thread
// waiting for the reply to its own call (which takes the role before it
// sends, where it is free, and blocks in the read). A binder thread that
// reads a transaction gives the socket back before it runs it; after a
// one-way transaction it first takes what else is in the socket (queued
// behind it or handed to the pool), so that a stream costs one wake-up per
// batch. A waiting caller hands transactions to the pool, since it may not
// run them itself. So a transaction never runs on a thread that still reads,
// and a callback may make a synchronous call on the same connection.
//
// Order and bounds. One-way transactions to one node run one at a time, in
// the order received; nodes are per connection, so one-way calls from two
// peers to the same object may run side by side. Once kMaxIncoming
// transactions (or kMaxIncomingBytes) received from the peer wait or run,
// incoming work is paused: binder threads read the socket no more until half
// have drained, so the peer's sends back up. While paused, the pool still
// watches the socket for the peer's hang-up, and a thread waiting for its
// reply still reads, so that a callback held up may call the peer; what it
// reads on the way is queued too, up to kHardMaxIncoming transactions (or
// kHardMaxIncomingBytes), beyond which the peer is cut off (logged). At most
// kMaxPendingCalls calls wait for replies at once; more are refused with
// FAILED_TRANSACTION.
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
// Thread-safe. mLock guards the tables and the reading state; the outgoing
// queue has a lock of its own, never taken with mLock held. No call leaves
// the connection with either held, and references that may drop an object's
// last strong count are released only after they are unlocked.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <binder/BpBinder.h>
#include <binder/Parcel.h>

#include "ConnectionSocket.h"
#include "Frame.h"
#include "OutgoingQueue.h"
#include "ThreadPool.h"

namespace android {

class Connection : public RemoteConnection, public PollSource, private OutgoingQueue::Owner {
public:
    static constexpr size_t kMaxIncoming = 256;
    static constexpr size_t kMaxIncomingBytes = 1024 * 1024;
    static constexpr size_t kHardMaxIncoming = 4 * kMaxIncoming;
    static constexpr size_t kHardMaxIncomingBytes = 2 * kMaxIncomingBytes;
    // Fds that came with transactions received and not finished: per
    // connection, and for the whole process a quarter of RLIMIT_NOFILE
    // (processFdShare()), so that the rest of the table stays for
    // connections, the device and the service. A frame beyond either cuts
    // its peer off.
    static constexpr size_t kMaxIncomingFds = 64;
    static size_t processFdShare();
    // Fds held by received transactions in this process.
    static size_t receivedFds();
    static constexpr size_t kMaxPendingCalls = 64;
    static constexpr size_t kMaxOutgoingBytes = OutgoingQueue::kMaxBytes;
    // How long a frame waits for room in the peer's socket before it is
    // queued: enough for a reader that is merely busy, so that a stream
    // into a slower reader is paced rather than copied.
    static constexpr std::chrono::milliseconds kRoomWait{2};
    static constexpr std::chrono::seconds kSendTimeout = OutgoingQueue::kSendTimeout;

    // Takes over `fd`, a connected socket. `root` is the service on the
    // accepting side and null on the connecting side. `name` is for logs.
    // Null where the socket cannot be used; the fd is closed then.
    static sp<Connection> create(int fd, const sp<IBinder>& root, const std::string& name);

    // The proxy of the peer's service (connecting side only).
    sp<IBinder> rootProxy();

    // Connections whose socket is still open, in this process, and those
    // of them with peers of `uid`.
    static size_t openCount() { return ConnectionSocket::openCount(); }
    static size_t openCountOf(uid_t uid) { return ConnectionSocket::openCountOf(uid); }

    // Calls made on this connection that wait for their replies.
    size_t pendingCalls() const;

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
    struct Incoming;
    struct Node {
        sp<IBinder> binder;
        uint32_t sent = 0;
        bool pinned = false;
        bool asyncRunning = false;
        std::deque<std::unique_ptr<Incoming>> asyncQueue;
    };
    struct Import {
        wp<BpBinder> proxy;
        uint32_t received = 0;
    };
    // A call waiting for its reply (on its caller's stack).
    struct Call {
        uint32_t id = 0;
        Parcel* reply = nullptr;
        status_t status = NO_ERROR;
        bool done = false;
        // Waiting for the socket to read it, or for the reply.
        bool waiting = false;
        OutgoingQueue::Ticket ticket;
        std::condition_variable cond;
    };
    class Handler;
    // What a thread does with a frame it has read.
    enum class Read { kMore, kRun, kStop };
    // What the pool watches the socket for.
    enum class Watch { kNothing, kHangUp, kReadable };
    // Things whose last reference must drop after mLock is released.
    struct Garbage {
        std::vector<sp<IBinder>> binders;
        std::vector<std::unique_ptr<Incoming>> incoming;
        sp<Connection> self;
    };

    Connection(int fd, const sp<IBinder>& root, const std::string& name, pid_t pid, uid_t uid);
    void start();

    // What the outgoing queue asks of its connection.
    sp<PollSource> roomHandler() override;
    sp<PollSource> timerHandler() override;
    void endConnection(const char* why, bool fault) override;
    void onRoom();
    void onQueueTimer();

    // `ticket`: the caller's, where it waits for a queued frame to be written.
    [[nodiscard]] status_t sendFrame(FrameHeader header, const Parcel* parcel,
                                     const FrameObject* objects, const int* fds, size_t fdCount,
                                     OutgoingQueue::Ticket* ticket);
    // The status of a frame's write that failed with `err` (0: written).
    [[nodiscard]] status_t writeStatus(int err, size_t frameSize);
    // Translates the parcel's objects for the wire, exporting local ones.
    [[nodiscard]] status_t flattenLocked(const Parcel& parcel, FrameObject* objects, int* fds,
                                         size_t* fdCount);
    [[nodiscard]] status_t sendParcel(FrameHeader header, const Parcel& parcel,
                                      OutgoingQueue::Ticket* ticket = nullptr);

    // Reads and handles one frame; `run` receives a transaction that the
    // reading binder thread is to run itself.
    // `run` is null for a waiting caller, which must not run transactions.
    Read readOne(bool block, Call* mine, std::unique_ptr<Incoming>* run);
    // Fills `parcel` from the frame, resolving handles; takes over the fds
    // it uses (set to -1). `why` names what was wrong with the frame.
    [[nodiscard]] status_t unflattenLocked(const FrameView& frame, int* fds, Parcel* parcel,
                                           const char** why);
    sp<IBinder> importLocked(uint32_t handle, const char** why);
    // A reply is built in `spare` and swapped into the caller's parcel, so
    // that whatever it held is dropped after the lock.
    Read dispatchLocked(const FrameView& frame, int* fds, bool mayRun, Call* mine,
                        std::unique_ptr<Incoming>* run, Parcel* spare, Garbage* garbage,
                        const char** why);

    // Makes the calling thread, a caller waiting for its reply, the socket's
    // reader, where nobody reads it (paused or not); stops the pool's watch
    // of it meanwhile.
    [[nodiscard]] bool takeReadingLocked();
    void giveBackReadingLocked();
    // Where nobody reads: wakes a caller still waiting for its reply to read,
    // else has the pool watch the socket (for hang-up only while paused).
    void resumeReadingLocked();
    // `started`: the first was taken to run by the reading binder thread, and
    // runs even where the connection has ended since; the rest, and work
    // handed to the pool, are dropped then.
    void execute(std::unique_ptr<Incoming> incoming, bool started);
    void finishIncoming(std::unique_ptr<Incoming> done, std::unique_ptr<Incoming>* next);
    void sendReply(uint32_t transactionId, status_t status, const Parcel& reply);
    void eraseNodeIfUnusedLocked(uint32_t handle, Garbage* garbage);

    // Ends the connection once; `fault` when the peer broke the protocol.
    void die(const char* why, bool fault);
    Call* findCallLocked(uint32_t id) const;

    ConnectionSocket mSocket;
    const std::string mName;
    const pid_t mPeerPid;
    const uid_t mPeerUid;
    const bool mAccepted;
    uint64_t mSourceId = 0;

    std::atomic<bool> mDead{false};
    // A good frame came from the peer.
    std::atomic<bool> mHeardFrom{false};

    mutable std::mutex mLock;
    std::map<uint32_t, Node> mNodes;
    std::unordered_map<const IBinder*, uint32_t> mHandleOf;
    uint32_t mNextHandle = 1;
    std::unordered_map<uint32_t, Import> mImports;
    // Finished transactions' records, emptied, for the next ones to reuse.
    static constexpr size_t kSpareIncoming = 8;
    std::vector<std::unique_ptr<Incoming>> mSpareIncoming;
    // Calls waiting for replies: few, so a vector (reserved once) serves.
    std::vector<Call*> mCalls;
    uint32_t mNextTransactionId = 1;
    size_t mIncoming = 0;
    size_t mIncomingBytes = 0;
    size_t mIncomingFds = 0;
    bool mReading = false;
    Watch mWatch = Watch::kNothing;
    bool mPaused = false;
    OutgoingQueue mOutgoing;
    // Keeps the connection while it is open and the peer may use it: always
    // on the accepting side, while nodes exist on the connecting side.
    sp<Connection> mSelf;
};

// A transaction received from the peer, waiting to run or running.
struct Connection::Incoming {
    // Its fds, counted in the process's received fds until they are closed.
    struct FdCharge {
        size_t count = 0;
        ~FdCharge() { clear(); }
        void take(size_t fds);
        void clear();
    };

    uint32_t handle = 0;
    uint32_t code = 0;
    uint32_t flags = 0;
    uint32_t transactionId = 0;
    size_t bytes = 0;
    sp<IBinder> binder;
    // Declared before the data: a dropped one's fds are closed before they
    // are uncounted.
    FdCharge fds;
    Parcel data;

    bool oneway() const { return (flags & kFrameOneway) != 0; }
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

}  // namespace android
