// The test service and callback object that the transport tests use across
// processes, in the test binary and in binder_peer alike.
//
// TestService ("test.ITestService") answers raw transactions, each starting
// with its interface token:
//   kEcho          every item kind, read and written back in this order:
//                  int32, int64, double, bool, C string, String16, int32 n +
//                  n raw bytes, binder, null binder, fd; then int32 1 if the
//                  binder it got is one of this process's own objects
//   kIdentity      reply: calling pid, calling uid
//   kRegister      binder: a callback, kept and linked to death
//   kUnregister    drops the callback
//   kCallBack      int32 v: one-way kPing(v) to the callback
//   kSequence      one-way, int32 n: records n, expecting 0, 1, 2...
//   kWaitSequence  int32 n: waits (bounded) until n were recorded; reply:
//                  recorded, out of order, overlapping runs
//   kHang          never answers; counts itself in hanging()
//   kBlockOneway   one-way: waits until unblock(); counts itself
//   kStats         reply: open fds, threads of the process
//   kEchoValue     int32 value, int32 group: reply value, rank. With a group
//                  of n > 0 the call is held until n such calls have come
//                  and answered last come, first served; rank is its place
//                  in arrival (0 to n-1; 0 without a group)
//   kStream        int32 n, int32 window[, int32 paced]: one-way kPing(0) to
//                  kPing(n-1) to the callback, then replies. After each
//                  `window` pings it calls kWaitPings on the callback, so
//                  that it is never more than a window ahead of what the
//                  callback has handled. `paced` 1 sends the pings in bursts
//                  of 1 to 1100, with pauses of none to 1.5 ms between them,
//                  each size beside each pause
//   kSibling       reply: a second TestService of this one's process, the
//                  same one every time
//   kUnblock       unblock()
// TestCallback answers kPing(v): records v and, when it has a service,
// calls kIdentity on it from inside the callback, recording the result; and
// kWaitPings(n), once it has recorded n pings (bounded: TIMED_OUT).
#pragma once

#include <condition_variable>
#include <mutex>
#include <vector>

#include <binder/Binder.h>
#include <binder/Parcel.h>

namespace android {

enum TestCode : uint32_t {
    kEcho = IBinder::FIRST_CALL_TRANSACTION,
    kIdentity,
    kRegister,
    kUnregister,
    kCallBack,
    kSequence,
    kWaitSequence,
    kHang,
    kBlockOneway,
    kStats,
    kEchoValue,
    kStream,
    kSibling,
    kUnblock,
    kPing,
    kWaitPings,
};

extern const String16 kTestDescriptor;

class TestService : public BBinder, public IBinder::DeathRecipient {
public:
    const String16& getInterfaceDescriptor() const override;
    status_t dump(int fd, const Vector<String16>& args) override;
    void binderDied(const wp<IBinder>& who) override;

    int deaths() const;
    // Waits (bounded) until binderDied() has run `count` times.
    bool waitForDeaths(int count) const;
    sp<IBinder> callback() const;
    int hanging() const;
    bool waitForHanging(int count) const;
    int blockedOneways() const;
    void unblock();

protected:
    status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags) override;

private:
    // kEchoValue's holding of a group of `size` calls; `rank` receives the
    // call's place in it. TIMED_OUT where the group does not come together.
    status_t gather(int32_t size, int32_t* rank);
    status_t pingCallback(int32_t value);
    sp<IBinder> sibling();

    mutable std::mutex mLock;
    mutable std::condition_variable mChanged;
    sp<IBinder> mCallback;
    sp<IBinder> mSibling;
    // The group kEchoValue gathers: it is full until all of it is answered.
    int32_t mArrived = 0;
    int32_t mAnswered = 0;
    int mDeaths = 0;
    int mRecorded = 0;
    int mOutOfOrder = 0;
    int mOverlaps = 0;
    int mRunning = 0;
    int mHanging = 0;
    int mBlockedOneways = 0;
    bool mUnblocked = false;
};

class TestCallback : public BBinder {
public:
    explicit TestCallback(const sp<IBinder>& service = nullptr) : mService(service) {}

    // Waits (bounded) for `count` pings; the values and the status and pid
    // of each call made from inside them.
    bool waitForPings(size_t count) const;
    std::vector<int32_t> values() const;
    std::vector<status_t> callStatuses() const;
    std::vector<int32_t> calledPids() const;

protected:
    status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags) override;

private:
    const sp<IBinder> mService;
    mutable std::mutex mLock;
    mutable std::condition_variable mChanged;
    std::vector<int32_t> mValues;
    std::vector<status_t> mStatuses;
    std::vector<int32_t> mPids;
};

}  // namespace android
