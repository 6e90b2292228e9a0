#include "PendingCalls.h"

#include <cerrno>

#include <algorithm>

#include "ParcelObjects.h"

namespace android {

PendingCalls::Call::Call(Parcel* reply) : mReply(reply) {
    sem_init(&mWake, 0, 0);
}

PendingCalls::Call::~Call() {
    sem_destroy(&mWake);
}

bool PendingCalls::Call::finish(status_t status, Parcel* reply) {
    uint32_t waiting = kWaiting;
    if (!mState.compare_exchange_strong(waiting, kFinishing)) return false;
    if (status == NO_ERROR && reply != nullptr) ParcelObjects::swap(reply, mReply);
    mStatus = status;
    mState.store(kDone);
    return true;
}

void PendingCalls::Call::sleep() {
    while (sem_wait(&mWake) != 0 && errno == EINTR) {
    }
}

PendingCalls::PendingCalls() {
    mCalls.reserve(kMaxPendingCalls);
}

bool PendingCalls::add(Call* call) {
    std::lock_guard<std::mutex> lock(mLock);
    if (mCalls.size() >= kMaxPendingCalls) return false;
    do {
        call->mId = mNextId++;
    } while (call->mId == 0 || findLocked(call->mId) != nullptr);
    mCalls.push_back(call);
    return true;
}

void PendingCalls::remove(Call* call) {
    std::lock_guard<std::mutex> lock(mLock);
    mCalls.erase(std::find(mCalls.begin(), mCalls.end(), call));
}

size_t PendingCalls::size() const {
    std::lock_guard<std::mutex> lock(mLock);
    return mCalls.size();
}

PendingCalls::Call* PendingCalls::findLocked(uint32_t id) const {
    for (Call* call : mCalls) {
        if (call->mId == id) return call;
    }
    return nullptr;
}

bool PendingCalls::finish(uint32_t id, status_t status, Parcel* reply) {
    std::lock_guard<std::mutex> lock(mLock);
    Call* call = findLocked(id);
    if (call == nullptr || !call->finish(status, reply)) return false;
    sem_post(&call->mWake);
    return true;
}

void PendingCalls::failAll() {
    std::lock_guard<std::mutex> lock(mLock);
    for (Call* call : mCalls) {
        if (call->finish(DEAD_OBJECT, nullptr)) sem_post(&call->mWake);
    }
}

void PendingCalls::setSleeping(Call* call, bool sleeping) {
    std::lock_guard<std::mutex> lock(mLock);
    if (call->mSleeping == sleeping) return;
    call->mSleeping = sleeping;
    if (sleeping) {
        mSleepers.fetch_add(1);
    } else {
        mSleepers.fetch_sub(1);
    }
}

void PendingCalls::wakeOneSleeper() {
    if (mSleepers.load() == 0) return;
    std::lock_guard<std::mutex> lock(mLock);
    for (Call* call : mCalls) {
        if (call->mSleeping && !call->done()) {
            sem_post(&call->mWake);
            return;
        }
    }
}

}  // namespace android
