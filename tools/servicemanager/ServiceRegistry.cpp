// Serves binder transactions that add, look up and list services, from one map ordered by name.
// onTransact() picks the handler once the interface token has matched, and the handler reads its
// arguments from the rest of the parcel. add() also subscribes to the binder's death, upon which
// binderDied() removes what that binder held. Death links are made and dropped outside mLock, so
// the map can change between add()'s steps.
#define LOG_TAG "servicemanager"

#include "ServiceRegistry.h"

#include <binder/IPCThreadState.h>
#include <binder/Parcel.h>
#include <log/log.h>

#include "kernel/ServiceManagerCodes.h"

namespace android {

status_t ServiceRegistry::onTransact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags) {
    // Other codes go to BBinder before the token check, since its own transactions, such as the
    // interface query, carry no token.
    switch (code) {
        case GET_SERVICE_TRANSACTION:
        case CHECK_SERVICE_TRANSACTION:
        case ADD_SERVICE_TRANSACTION:
        case LIST_SERVICES_TRANSACTION: break;
        default: return BBinder::onTransact(code, data, reply, flags);
    }
    if (!data.enforceInterface(IServiceManager::descriptor)) {
        IPCThreadState* ipc = IPCThreadState::self();
        ALOGW("transaction %u from pid %d uid %d refused: not for %s", code, ipc->getCallingPid(),
              ipc->getCallingUid(), String8(IServiceManager::descriptor).c_str());
        return PERMISSION_DENIED;
    }
    switch (code) {
        case ADD_SERVICE_TRANSACTION: return add(data, reply);
        case LIST_SERVICES_TRANSACTION: return list(data, reply);
        // Get and check share one lookup, which answers at once rather than waiting for the name
        // to appear.
        default: return find(data, reply);
    }
}

status_t ServiceRegistry::add(const Parcel& data, Parcel* reply) {
    IPCThreadState* ipc = IPCThreadState::self();
    const pid_t pid = ipc->getCallingPid();
    const uid_t uid = ipc->getCallingUid();
    String16 name;
    sp<IBinder> binder;
    if (data.readString16(&name) != NO_ERROR || name.size() == 0 || name.size() > kMaxNameLength) {
        ALOGW("add from pid %d uid %d refused: no valid name", pid, uid);
        return BAD_VALUE;
    }
    const std::string printable = String8(name).c_str();
    if (data.readStrongBinder(&binder) != NO_ERROR || binder == nullptr) {
        ALOGW("add of %s from pid %d uid %d refused: no binder", printable.c_str(), pid, uid);
        return BAD_VALUE;
    }
    // The binder must be another process's: a local one would be our own.
    if (binder->remoteBinder() == nullptr) {
        ALOGW("add of %s from pid %d uid %d refused: not a binder of the caller's", printable.c_str(),
              pid, uid);
        return BAD_VALUE;
    }
    sp<IBinder> replaced;
    {
        std::lock_guard<std::mutex> lock(mLock);
        auto it = mEntries.find(name);
        // A dead holder no longer blocks other uids, even before binderDied() has removed it: with
        // uid 1000 holding the name, uid 1001 is refused only while that binder lives.
        if (it != mEntries.end() && it->second.uid != uid && it->second.binder->isBinderAlive()) {
            ALOGW("add of %s from pid %d uid %d refused: held by pid %d of uid %d", printable.c_str(),
                  pid, uid, it->second.pid, it->second.uid);
            return PERMISSION_DENIED;
        }
        if (it != mEntries.end()) replaced = it->second.binder;
        mEntries[name] = Entry{binder, uid, pid};
    }
    if (replaced != nullptr && replaced != binder) (void)replaced->unlinkToDeath(this);
    // Linking after the insert makes a death in between show up here as an error; linking first
    // could let binderDied() run before the entry exists. Re-adding the same binder skips this,
    // relying on the link from its earlier add.
    if (replaced != binder && binder->linkToDeath(this) != NO_ERROR) {
        // Dead already: it has no entry to keep.
        std::lock_guard<std::mutex> lock(mLock);
        auto it = mEntries.find(name);
        // Another add may have taken the name since the lock was released; its entry must stay.
        if (it != mEntries.end() && it->second.binder == binder) mEntries.erase(it);
        ALOGW("add of %s from pid %d uid %d refused: its binder is dead", printable.c_str(), pid, uid);
        return DEAD_OBJECT;
    }
    ALOGI("%s added by pid %d uid %d", printable.c_str(), pid, uid);
    return reply->writeInt32(0);
}

status_t ServiceRegistry::find(const Parcel& data, Parcel* reply) {
    String16 name;
    if (data.readString16(&name) != NO_ERROR) return BAD_VALUE;
    sp<IBinder> binder;
    {
        std::lock_guard<std::mutex> lock(mLock);
        auto it = mEntries.find(name);
        if (it != mEntries.end()) binder = it->second.binder;
    }
    // Not found: a null binder, which every client reads as none.
    return reply->writeStrongBinder(binder);
}

status_t ServiceRegistry::list(const Parcel& data, Parcel* reply) {
    int32_t index;
    if (data.readInt32(&index) != NO_ERROR || index < 0) return BAD_VALUE;
    std::lock_guard<std::mutex> lock(mLock);
    if (static_cast<size_t>(index) >= mEntries.size()) return NAME_NOT_FOUND;
    auto it = mEntries.begin();
    // Indices follow name order, so they shift as names come and go: with "a" and "c" stored,
    // index 1 gives "c", but once "b" is added it gives "b".
    std::advance(it, index);
    return reply->writeString16(it->first);
}

void ServiceRegistry::binderDied(const wp<IBinder>& who) {
    std::vector<std::pair<String16, Entry>> gone;
    {
        std::lock_guard<std::mutex> lock(mLock);
        for (auto it = mEntries.begin(); it != mEntries.end();) {
            // One binder may hold several names, so the scan goes on after a match.
            if (it->second.binder.get() == who.unsafe_get()) {
                // The copy keeps a strong reference, so erasing the entry cannot drop the last one
                // while mLock is held.
                gone.emplace_back(it->first, it->second);
                it = mEntries.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const auto& entry : gone) {
        ALOGI("%s removed: pid %d, which added it, is gone", String8(entry.first).c_str(),
              entry.second.pid);
    }
}

}  // namespace android
