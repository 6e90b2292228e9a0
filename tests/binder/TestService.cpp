/*
 * Implements the service and the callback with which the transport tests watch calls cross between
 * processes. A request enters TestService::onTransact(), which checks its token and then answers,
 * counts or holds the call; pings flow the other way, from pingCallback() to the registered
 * callback, where TestCallback records them. In each class mLock guards the changing state, and
 * mChanged is shared by all its waiters, so each wait tests a condition of its own and changes are
 * announced with notify_all(). The process that hosts an object reads its counters through the
 * accessors, while other processes ask by transaction.
 */
#include "TestService.h"

#include <unistd.h>

#include <chrono>
#include <iterator>
#include <thread>

#include <binder/IPCThreadState.h>

#include "ProcCounts.h"

namespace android {

namespace {

// Generous bounds for waits on other processes; a wait that runs out fails its test.
constexpr std::chrono::seconds kWaitBound{60};

// A paced stream's bursts and pauses, taken in turn; the counts are coprime,
// so that every size meets every pause. They straddle what a reader of a
// stream waits for: a frame kept back for the next one, the next frame, the
// frames it reads in one pass.
constexpr int32_t kBursts[] = {1, 2, 7, 64, 65, 300, 1100};
// With 7 sizes and 5 pauses a pair recurs only after 35 bursts: the pause of 0 follows the burst
// of 1 first, then the burst of 300. Five rounds of 1539 pings, 7695 in all, meet every pair.
constexpr std::chrono::microseconds kPauses[] = {
    std::chrono::microseconds(0), std::chrono::microseconds(5), std::chrono::microseconds(30),
    std::chrono::microseconds(300), std::chrono::microseconds(1500)};

}  // namespace

// Callers write this as the interface token at the head of a request, and onTransact() refuses a
// request whose token differs.
const String16 kTestDescriptor("test.ITestService");

const String16& TestService::getInterfaceDescriptor() const {
    return kTestDescriptor;
}

// Arguments a and b give "test service a b" and a newline. The descriptor stays open, as it is the
// caller's.
status_t TestService::dump(int fd, const Vector<String16>& args) {
    std::string text = "test service";
    for (const String16& arg : args) text += " " + std::string(String8(arg).c_str());
    text += "\n";
    return ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? NO_ERROR
                                                                                      : -errno;
}

void TestService::binderDied(const wp<IBinder>& /*who*/) {
    std::lock_guard<std::mutex> lock(mLock);
    ++mDeaths;
    mChanged.notify_all();
}

int TestService::deaths() const {
    std::lock_guard<std::mutex> lock(mLock);
    return mDeaths;
}

// Waits for at least count deaths, so further ones do not make it fail.
bool TestService::waitForDeaths(int count) const {
    std::unique_lock<std::mutex> lock(mLock);
    return mChanged.wait_for(lock, kWaitBound, [&] { return mDeaths >= count; });
}

sp<IBinder> TestService::callback() const {
    std::lock_guard<std::mutex> lock(mLock);
    return mCallback;
}

int TestService::hanging() const {
    std::lock_guard<std::mutex> lock(mLock);
    return mHanging;
}

bool TestService::waitForHanging(int count) const {
    std::unique_lock<std::mutex> lock(mLock);
    return mChanged.wait_for(lock, kWaitBound, [&] { return mHanging >= count; });
}

int TestService::blockedOneways() const {
    std::lock_guard<std::mutex> lock(mLock);
    return mBlockedOneways;
}

void TestService::unblock() {
    std::lock_guard<std::mutex> lock(mLock);
    mUnblocked = true;
    mChanged.notify_all();
}

// With a size of 3 the calls get ranks 0, 1 and 2 and wait for 2, 1 and 0 answers, so rank 2
// returns first and rank 0 last. Every call of a group must give the same size, and each one keeps
// its thread until it is answered, so that many threads must be free to take them.
status_t TestService::gather(int32_t size, int32_t* rank) {
    std::unique_lock<std::mutex> lock(mLock);
    // A full group stays full until its last answer, so a call of the next group waits here
    // instead of taking a rank in this one.
    if (!mChanged.wait_for(lock, kWaitBound, [&] { return mArrived < size; })) return TIMED_OUT;
    *rank = mArrived++;
    mChanged.notify_all();
    // Each call waits until every call that came after it was answered.
    const int32_t answeredBefore = size - 1 - *rank;
    if (!mChanged.wait_for(lock, kWaitBound,
                           [&] { return mArrived == size && mAnswered == answeredBefore; })) {
        return TIMED_OUT;
    }
    // The last answer empties the group, which lets calls held at the top of this method start the
    // next one.
    if (++mAnswered == size) {
        mArrived = 0;
        mAnswered = 0;
    }
    mChanged.notify_all();
    return NO_ERROR;
}

status_t TestService::pingCallback(int32_t value) {
    // A reference is taken under mLock and the call made without it, so other handlers are not
    // held up by the transaction. NO_INIT means that no callback is registered.
    sp<IBinder> callback = this->callback();
    if (callback == nullptr) return NO_INIT;
    Parcel ping;
    ping.writeInt32(value);
    return callback->transact(kPing, ping, nullptr, FLAG_ONEWAY);
}

sp<IBinder> TestService::sibling() {
    std::lock_guard<std::mutex> lock(mLock);
    // Tested and created under the lock, so that two calls at once get the same object.
    if (mSibling == nullptr) mSibling = new TestService();
    return mSibling;
}

status_t TestService::onTransact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags) {
    // Codes outside kEcho to kUnblock go to the base class before the token is looked at; this
    // includes kPing and kWaitPings, which are meant for the callback.
    if (code < kEcho || code >= kPing) return BBinder::onTransact(code, data, reply, flags);
    if (!data.checkInterface(this)) return PERMISSION_DENIED;
    IPCThreadState* ipc = IPCThreadState::self();
    switch (code) {
        case kEcho: {
            reply->writeInt32(data.readInt32());
            reply->writeInt64(data.readInt64());
            reply->writeDouble(data.readDouble());
            reply->writeBool(data.readBool());
            const char* text = data.readCString();
            reply->writeCString(text != nullptr ? text : "(null)");
            reply->writeString16(data.readString16());
            const int32_t n = data.readInt32();
            // A negative count is refused before the cast, which would turn -1 into an enormous
            // size.
            const void* bytes = n >= 0 ? data.readInplace(static_cast<size_t>(n)) : nullptr;
            if (bytes == nullptr) return BAD_VALUE;
            reply->writeInt32(n);
            reply->write(bytes, static_cast<size_t>(n));
            sp<IBinder> binder = data.readStrongBinder();
            reply->writeStrongBinder(binder);
            reply->writeStrongBinder(data.readStrongBinder());
            const int fd = data.readFileDescriptor();
            if (fd < 0) return BAD_VALUE;
            // The descriptor read still belongs to data, so the reply gets a duplicate of its own.
            reply->writeDupFileDescriptor(fd);
            reply->writeInt32(binder != nullptr && binder->localBinder() != nullptr ? 1 : 0);
            return reply->errorCheck();
        }
        case kIdentity:
            reply->writeInt32(ipc->getCallingPid());
            reply->writeInt32(static_cast<int32_t>(ipc->getCallingUid()));
            return NO_ERROR;
        case kRegister: {
            sp<IBinder> callback = data.readStrongBinder();
            if (callback == nullptr) return BAD_VALUE;
            // Linked before mLock is taken, because binderDied() takes that lock too. The callback
            // is kept even where linking fails, and the caller gets the error.
            status_t err = callback->linkToDeath(this);
            std::lock_guard<std::mutex> lock(mLock);
            mCallback = callback;
            return err;
        }
        case kUnregister: {
            // The proxy goes once the lock is released.
            sp<IBinder> dropped;
            // Declared after dropped and therefore destroyed before it.
            std::lock_guard<std::mutex> lock(mLock);
            dropped = std::move(mCallback);
            return NO_ERROR;
        }
        case kCallBack: return pingCallback(data.readInt32());
        case kSequence: {
            const int32_t n = data.readInt32();
            {
                std::lock_guard<std::mutex> lock(mLock);
                // mRunning stays raised between the two locked sections, so a value above 1 means
                // that another kSequence call is between them.
                if (++mRunning > 1) ++mOverlaps;
                // Numbers must start at 0 and match the count so far. An arrival of 0, 2, 1 counts
                // two out of order: 2 where 1 was due, then 1 where 2 was due.
                if (n != mRecorded) ++mOutOfOrder;
                ++mRecorded;
            }
            // Unlocked for a moment, so that a second call running at the
            // same time would be seen.
            std::this_thread::yield();
            std::lock_guard<std::mutex> lock(mLock);
            --mRunning;
            mChanged.notify_all();
            return NO_ERROR;
        }
        case kWaitSequence: {
            const int32_t n = data.readInt32();
            std::unique_lock<std::mutex> lock(mLock);
            // A wait that runs out is not an error here; the reply then carries a count that is
            // too low, and the caller sees it.
            mChanged.wait_for(lock, kWaitBound, [&] { return mRecorded >= n; });
            reply->writeInt32(mRecorded);
            reply->writeInt32(mOutOfOrder);
            reply->writeInt32(mOverlaps);
            return NO_ERROR;
        }
        case kHang: {
            std::unique_lock<std::mutex> lock(mLock);
            ++mHanging;
            mChanged.notify_all();
            // The condition never holds, so every wake-up leads back to waiting. The wait releases
            // mLock, which keeps the other calls working.
            mChanged.wait(lock, [] { return false; });
            return NO_ERROR;
        }
        case kBlockOneway: {
            std::unique_lock<std::mutex> lock(mLock);
            ++mBlockedOneways;
            // mUnblocked is never cleared, so calls that come after the first unblock() do not
            // wait.
            mChanged.wait(lock, [&] { return mUnblocked; });
            return NO_ERROR;
        }
        case kStats:
            reply->writeInt32(proctest::openDescriptors());
            reply->writeInt32(proctest::threads());
            return NO_ERROR;
        case kEchoValue: {
            const int32_t value = data.readInt32();
            const int32_t group = data.readInt32();
            int32_t rank = 0;
            if (group > 0) {
                if (const status_t err = gather(group, &rank); err != NO_ERROR) return err;
            }
            reply->writeInt32(value);
            reply->writeInt32(rank);
            return NO_ERROR;
        }
        case kStream: {
            const int32_t count = data.readInt32();
            const int32_t window = data.readInt32();
            // A request that leaves this value out reads as 0 and is not paced.
            const bool paced = data.readInt32() == 1;
            size_t burst = 0;
            int32_t inBurst = 0;
            for (int32_t i = 0; i < count; ++i) {
                if (const status_t err = pingCallback(i); err != NO_ERROR) return err;
                if (paced && ++inBurst == kBursts[burst % std::size(kBursts)]) {
                    std::this_thread::sleep_for(kPauses[burst % std::size(kPauses)]);
                    ++burst;
                    inBurst = 0;
                }
                // With a window of 100, the pings 0 to 99 are followed by a two-way wait for 100
                // handled pings, then 100 to 199 by one for 200. A window of 0 never waits.
                if (window > 0 && (i + 1) % window == 0) {
                    Parcel handled;
                    handled.writeInt32(i + 1);
                    Parcel answer;
                    const status_t err = callback()->transact(kWaitPings, handled, &answer);
                    if (err != NO_ERROR) return err;
                }
            }
            return NO_ERROR;
        }
        case kSibling: return reply->writeStrongBinder(sibling());
        default:  // kUnblock
            unblock();
            return NO_ERROR;
    }
}

bool TestCallback::waitForPings(size_t count) const {
    std::unique_lock<std::mutex> lock(mLock);
    return mChanged.wait_for(lock, kWaitBound, [&] { return mValues.size() >= count; });
}

std::vector<int32_t> TestCallback::values() const {
    std::lock_guard<std::mutex> lock(mLock);
    return mValues;
}

std::vector<status_t> TestCallback::callStatuses() const {
    std::lock_guard<std::mutex> lock(mLock);
    return mStatuses;
}

std::vector<int32_t> TestCallback::calledPids() const {
    std::lock_guard<std::mutex> lock(mLock);
    return mPids;
}

status_t TestCallback::onTransact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags) {
    // The count covers every ping since the object was made, as the recorded values are never
    // cleared. Neither this code nor kPing carries an interface token.
    if (code == kWaitPings) {
        return waitForPings(static_cast<size_t>(data.readInt32())) ? NO_ERROR : TIMED_OUT;
    }
    if (code != kPing) return BBinder::onTransact(code, data, reply, flags);
    const int32_t value = data.readInt32();
    status_t status = NO_ERROR;
    int32_t pid = 0;
    // The nested call is made before mLock is taken, so readers and waiters are not blocked while
    // the service answers. Without a service, NO_ERROR and pid 0 are recorded.
    if (mService != nullptr) {
        // A synchronous call to the service from inside its callback.
        Parcel request;
        Parcel answer;
        request.writeInterfaceToken(kTestDescriptor);
        status = mService->transact(kIdentity, request, &answer);
        pid = answer.readInt32();
    }
    // All three lists grow under one lock, so the same index in each belongs to the same ping, and
    // whoever waits for the value finds its status and pid as well.
    std::lock_guard<std::mutex> lock(mLock);
    mStatuses.push_back(status);
    mPids.push_back(pid);
    mValues.push_back(value);
    mChanged.notify_all();
    return NO_ERROR;
}

}  // namespace android
