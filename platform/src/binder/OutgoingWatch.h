// OutgoingWatch: what the binder pool watches for a connection whose socket
// had no room for its frames: a dup of the socket, for room (the pool's epoll
// set takes each fd once, and the socket itself is watched for input), and a
// timer, for the deadline by which the queue must have moved.
//
// Both are one-shot: each event comes once per arm. Not thread-safe: the
// connection calls it under its lock, and stop() before the fds can go.
#pragma once

#include <chrono>
#include <cstdint>

#include "ThreadPool.h"

namespace android {

class OutgoingWatch {
public:
    OutgoingWatch() = default;
    ~OutgoingWatch();
    OutgoingWatch(const OutgoingWatch&) = delete;
    OutgoingWatch& operator=(const OutgoingWatch&) = delete;

    // Makes and registers both, once, armed for nothing yet, with the
    // sources their events go to (kept here); false (errno set) where they
    // cannot be made.
    [[nodiscard]] bool start(int socket, const sp<PollSource>& onRoom, const sp<PollSource>& onTimer);
    bool started() const { return mRoomFd >= 0; }

    void watchForRoom();
    // Fires once, `delay` from now (at once where it is not positive).
    void setTimer(std::chrono::nanoseconds delay);
    // Takes the expiry that woke the timer's source.
    void acknowledgeTimer();
    // Unregisters and closes both; nothing fires afterwards.
    void stop();

private:
    sp<PollSource> mOnRoom;
    sp<PollSource> mOnTimer;
    int mRoomFd = -1;
    uint64_t mRoomId = 0;
    int mTimerFd = -1;
    uint64_t mTimerId = 0;
};

}  // namespace android
