// The binder thread pool's one-shot sources: one handler at a time, each
// seeing what the one before it did, whichever threads they run on.
#include <sys/timerfd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "ThreadPool.h"
#include "TransportEnvironment.h"

namespace android {
namespace {

// Sets its own timer from each event until it has seen kEvents, keeping its
// count in a plain field: only the pool's ordering of the handlers keeps
// that field consistent (and the thread sanitizer quiet). A timer rather
// than an fd written by a thread: the kernel fires it, so nothing but the
// pool orders one handler before the next, as with a listening socket.
class Relay : public PollSource {
public:
    static constexpr int kEvents = 2000;

    Relay() : mFd(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK)) {}
    ~Relay() override { close(mFd); }

    bool start() {
        if (mFd < 0 || !ThreadPool::self().addSource(this, mFd, &mId)) return false;
        ring();
        return true;
    }

    void onEvent(uint32_t /*events*/) override {
        if (mInside.exchange(true)) mOverlapped.store(true);
        uint64_t expirations;
        (void)!read(mFd, &expirations, sizeof(expirations));
        mInside.store(false);
        // After the atomic, which would otherwise order it for the next one.
        ++mSeen;
        const bool more = mSeen < kEvents;
        if (more) {
            ring();
            ThreadPool::self().rearm(mFd, mId);
            return;
        }
        std::lock_guard<std::mutex> lock(mLock);
        mDone = true;
        mChanged.notify_all();
    }

    bool waitUntilDone() {
        std::unique_lock<std::mutex> lock(mLock);
        return mChanged.wait_for(lock, std::chrono::seconds(60), [this] { return mDone; });
    }
    int seen() const { return mSeen; }
    bool overlapped() const { return mOverlapped.load(); }
    void stop() { ThreadPool::self().removeSource(mFd, mId); }

private:
    void ring() {
        itimerspec soon{};
        soon.it_value.tv_nsec = 1000;
        timerfd_settime(mFd, 0, &soon, nullptr);
    }

    const int mFd;
    uint64_t mId = 0;
    int mSeen = 0;
    std::atomic<bool> mInside{false};
    std::atomic<bool> mOverlapped{false};
    std::mutex mLock;
    std::condition_variable mChanged;
    bool mDone = false;
};

TEST(ThreadPoolTest, AOneShotSourcesHandlersRunOneAtATimeEachAfterTheLast) {
    // Several relays at once, so that their events land on every thread.
    constexpr int kRelays = 4;
    sp<Relay> relays[kRelays];
    for (sp<Relay>& relay : relays) {
        relay = new Relay();
        ASSERT_TRUE(relay->start());
    }
    for (const sp<Relay>& relay : relays) {
        EXPECT_TRUE(relay->waitUntilDone());
        EXPECT_EQ(Relay::kEvents, relay->seen());
        EXPECT_FALSE(relay->overlapped()) << "two threads handled one one-shot source at once";
        relay->stop();
    }
}

}  // namespace
}  // namespace android
