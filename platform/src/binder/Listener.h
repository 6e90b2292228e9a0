// Listener: a published service's listening socket.
//
// Each connection accepted on it becomes a Connection whose root object is
// the service. At most kMaxConnections connections are open in the process,
// at most kMaxConnectionsPerUid of them from one uid other than ours, and at
// most kMaxStrangerConnections from all other uids together, so that ours
// always finds room; one more is closed at once, logged. A connection that
// sends no frame within kFirstFrameWait is closed, whoever its peer is, so
// connections that only sit there cannot hold the slots. Out of fds, accept() does not spin: one connection
// is taken with a descriptor kept in reserve and closed (so its peer learns
// at once), or, without one, the listener waits until a connection closes;
// one line is logged per such episode. Keeps its socket and the name's lock
// until withdraw(), which stops accepting and removes the name's files (a
// connection waiting to be accepted is refused); connections already made
// go on. The fds close when the last reference goes.
//
// Thread-safe: onEvent() runs on binder threads, one at a time, and alone
// touches the reserve; setService() and withdraw() run on any. mLock guards
// the service and the source id, mNewcomersLock the connections on their
// first frame's deadline and the timer's arming.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <deque>
#include <string>

#include <binder/IBinder.h>
#include <utils/Mutex.h>

#include "SocketDirectory.h"
#include "ThreadPool.h"

namespace android {

class Connection;

class Listener : public PollSource {
public:
    static constexpr size_t kMaxConnections = 256;
    static constexpr size_t kMaxConnectionsPerUid = kMaxConnections / 4;
    static constexpr size_t kMaxStrangerConnections = kMaxConnections - kMaxConnectionsPerUid;
    static constexpr std::chrono::seconds kFirstFrameWait{5};

    // Publishes `service` under `name` (a valid name: SocketDirectory).
    static sp<Listener> publish(const std::string& name, const sp<IBinder>& service, status_t* status);

    // The object that later connections reach.
    void setService(const sp<IBinder>& service);
    void withdraw();

    void onEvent(uint32_t events) override;

    // A connection's socket closed: listeners that wait for a free fd
    // accept again.
    static void resumePaused();

private:
    class TimerHandler;
    using Clock = std::chrono::steady_clock;
    struct Newcomer {
        Clock::time_point deadline;
        wp<Connection> connection;
    };

    Listener(const std::string& name, const SocketDirectory::Publication& published,
             const sp<IBinder>& service);
    ~Listener() override;

    void admit(int fd);
    // Out of fds: refuses one waiting connection with the reserve.
    // kNoReserve: the listener must wait for a free fd instead.
    enum class Refusal { kRefused, kNothingWaiting, kNoReserve };
    Refusal refuseWithoutFds(int err);
    // Makes the timer of first frames' deadlines; false (logged) where it cannot.
    [[nodiscard]] bool startTimer();
    void watchFirstFrame(const sp<Connection>& connection);
    void armTimerLocked(Clock::duration delay) REQUIRES(mNewcomersLock);
    void onTimer();

    const std::string mName;
    const SocketDirectory::Publication mPublished;
    // libutils' Mutex: std::mutex carries no thread-safety annotations here.
    Mutex mLock;
    uint64_t mSourceId GUARDED_BY(mLock) = 0;
    sp<IBinder> mService GUARDED_BY(mLock);
    int mReserveFd = -1;
    bool mOutOfFds = false;
    Mutex mNewcomersLock;
    std::deque<Newcomer> mNewcomers GUARDED_BY(mNewcomersLock);
    int mTimerFd = -1;
    uint64_t mTimerId = 0;
    sp<PollSource> mTimerHandler;
};

}  // namespace android
