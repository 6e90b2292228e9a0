// OutgoingQueue: the frames of one connection that found no room in its
// socket, kept in order until the socket has room.
//
// A frame is queued (copied, fds duplicated) once a write found the socket
// full; while any wait, later frames queue behind them (backlogged()), so
// each thread's frames keep their order. A binder thread woken when the
// socket has room writes them; a thread that waits on the queue writes it
// itself where no other thread does, and where the process has no binder
// thread a queued frame's sender waits until it is written. The peer is cut
// off (logged) when the queue has not moved for kSendTimeout (a timer sees to
// it even where nothing more is sent; the timer and the watch for room exist
// only while frames wait), and, on the accepting side, when the
// queue would hold more than kMaxBytes. On the connecting side a one-way call
// waits for room below that bound instead (a client may wait for its
// service). While frames wait, the queue holds its owner, so that a returned
// one-way call is on its way even where its sender drops the last proxy.
//
// Thread-safe. mLock guards the queue, its state and the tickets' `unsent`;
// it is never held while the owner is called or a frame is written.
#pragma once

#include <sys/types.h>
#include <sys/uio.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include <utils/Errors.h>
#include <utils/RefBase.h>

#include "ConnectionSocket.h"
#include "OutgoingFrame.h"
#include "OutgoingWatch.h"
#include "ThreadPool.h"

namespace android {

class OutgoingQueue {
public:
    static constexpr size_t kMaxBytes = 1024 * 1024;
    static constexpr std::chrono::seconds kSendTimeout{5};

    // What the queue needs of the connection it writes for.
    class Owner : public virtual RefBase {
    public:
        // Sources for the watch's events, which call onRoom() and onTimer().
        virtual sp<PollSource> roomHandler() = 0;
        virtual sp<PollSource> timerHandler() = 0;
        // Ends the connection; `fault` where the peer is cut off.
        virtual void endConnection(const char* why, bool fault) = 0;
    };

    // A sender's mark on its frame: whether it was queued and, while it
    // waits, that it has not been written yet.
    struct Ticket {
        // Written by the sender's own thread only.
        bool queued = false;
        // Guarded by the queue's lock.
        bool unsent = false;
    };

    // Writes to `socket`, the owner's. `accepted`: the owner is the service's
    // side. `name`, `peerPid`: for logs.
    OutgoingQueue(Owner& owner, ConnectionSocket& socket, const std::string& name, pid_t peerPid,
                  bool accepted);
    OutgoingQueue(const OutgoingQueue&) = delete;
    OutgoingQueue& operator=(const OutgoingQueue&) = delete;

    // Frames wait: a new frame must be pushed behind them. Read without the lock.
    bool backlogged() const { return mBacklog.load(); }

    // Queues a frame (header first in `parts`) that found no room. `ticket`:
    // the sender's, which waitUntilWritten() then waits on; null for a frame
    // nobody waits for. `onewayCall`: a one-way transaction. DEAD_OBJECT once
    // closed; FAILED_TRANSACTION where the frame cuts the peer off.
    [[nodiscard]] status_t push(const iovec* parts, size_t partCount, const int* fds, size_t fdCount,
                                Ticket* ticket, bool onewayCall);
    // Returns once the ticket's frame is written or the queue is closed.
    void waitUntilWritten(Ticket* ticket);

    // The watch's events: room in the socket, the queue's deadline.
    void onRoom();
    void onTimer();

    // Drops every frame and stops the watch; nothing is queued afterwards.
    void close();

private:
    struct Queued {
        std::unique_ptr<OutgoingFrame> frame;
        Ticket* ticket = nullptr;
    };

    // Has a binder thread woken, to drain the queue, when the socket has room.
    [[nodiscard]] bool watchForRoomLocked();
    // Has the timer fire when the queue is due to have moved.
    void armTimerLocked();
    // Writes queued frames while the socket has room, where no other thread
    // does; `roomBy`: first waits for room up to then. `keep` takes the hold
    // on the owner once the queue is empty.
    void drainLocked(std::unique_lock<std::mutex>* lock,
                     const std::chrono::steady_clock::time_point* roomBy, sp<Owner>* keep);
    void waitForRoom(std::chrono::steady_clock::time_point by);
    // Waits until `done()` holds or the queue closes, writing the queue
    // itself where no other thread does; cuts the peer off where the queue
    // does not move for kSendTimeout meanwhile, and then returns true.
    template <typename Done>
    [[nodiscard]] bool waitLocked(std::unique_lock<std::mutex>* lock, Done done, sp<Owner>* keep);
    void cutOffStalled();

    Owner& mOwner;
    ConnectionSocket& mSocket;
    const std::string mName;
    const pid_t mPeerPid;
    const bool mAccepted;

    std::mutex mLock;
    // Frames waiting for room, oldest first, and the bytes they hold.
    std::deque<Queued> mFrames;
    size_t mBytes = 0;
    // Set while frames are queued or being drained. Written under mLock.
    std::atomic<bool> mBacklog{false};
    bool mDraining = false;
    bool mWriteArmed = false;
    bool mTimerArmed = false;
    bool mClosed = false;
    // Notified when the queue moves or closes.
    std::condition_variable mMoved;
    // When the queue last moved (or began).
    std::chrono::steady_clock::time_point mProgressAt;
    // Started once the socket was first full.
    OutgoingWatch mWatch;
    // Set while frames wait.
    sp<Owner> mKeep;
};

}  // namespace android
