// Stands in for an object reached over a connection: requests become transactions addressed by a
// handle, which the proxy releases when it is destroyed. One lock guards the cached descriptor,
// the death links and the flag that ends linking; it is not held during a transaction or a
// recipient's callback. Links gather until sendObituary() takes them all and notifies their
// recipients. ObjectManager, which BBinder uses too, has a lock of its own.
#define LOG_TAG "binder"

#include <binder/BpBinder.h>

#include <binder/HostExtensions.h>
#include <binder/Parcel.h>
#include <log/log.h>

namespace android {

namespace {

const String16& noDescriptor() {
    static const String16* const empty = new String16();
    return *empty;
}

}  // namespace

BpBinder::BpBinder(const sp<hostext::RemoteConnection>& connection, uint32_t handle)
    : mConnection(connection), mHandle(handle) {}

BpBinder::~BpBinder() {
    // Cleanups run while the handle is still held. The manager's own destructor calls kill()
    // again, which then handles just what a cleanup may have attached meanwhile.
    mObjects.kill();
    mConnection->releaseHandle(mHandle);
}

const String16& BpBinder::getInterfaceDescriptor() const {
    {
        std::lock_guard<std::mutex> lock(mLock);
        // Set once, never changed after: the reference stays valid.
        if (mDescriptorCache.size() > 0) return mDescriptorCache;
    }
    // The lock is free during the transaction, so two threads may both ask; the first to return
    // stores its answer and the other uses that one.
    Parcel data;
    Parcel reply;
    String16 descriptor;
    if (const_cast<BpBinder*>(this)->transact(INTERFACE_TRANSACTION, data, &reply) != NO_ERROR ||
        reply.readString16(&descriptor) != NO_ERROR || descriptor.size() == 0) {
        // A failure is not cached, so a later call tries again.
        return noDescriptor();
    }
    std::lock_guard<std::mutex> lock(mLock);
    if (mDescriptorCache.size() == 0) mDescriptorCache = descriptor;
    return mDescriptorCache;
}

bool BpBinder::isBinderAlive() const {
    std::lock_guard<std::mutex> lock(mLock);
    // This can turn false before the death notices go out, since the connection may have ended
    // already.
    return !mObitsSent && mConnection->isAlive();
}

status_t BpBinder::pingBinder() {
    Parcel data;
    Parcel reply;
    return transact(PING_TRANSACTION, data, &reply);
}

status_t BpBinder::dump(int fd, const Vector<String16>& args) {
    Parcel data;
    Parcel reply;
    status_t err = data.writeDupFileDescriptor(fd);
    if (err != NO_ERROR) return err;
    data.writeInt32(static_cast<int32_t>(args.size()));
    for (const String16& arg : args) data.writeString16(arg);
    // The writes above are not checked one by one; the parcel's error state is checked once,
    // before anything is sent.
    if (data.errorCheck() != NO_ERROR) return data.errorCheck();
    return transact(DUMP_TRANSACTION, data, &reply);
}

status_t BpBinder::transact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags) {
    Parcel discarded;
    // The connection clears the reply before it does anything else, so it needs a real parcel.
    if (reply == nullptr) reply = &discarded;
    return mConnection->transact(mHandle, code, data, reply, flags);
}

status_t BpBinder::linkToDeath(const sp<DeathRecipient>& recipient, void* cookie, uint32_t flags) {
    if (recipient == nullptr) return BAD_VALUE;
    std::lock_guard<std::mutex> lock(mLock);
    // A connection that has ended but not yet sent its notices still counts:
    // the notice for this object is on its way and will include this link.
    if (mObitsSent) return DEAD_OBJECT;
    // Duplicates are kept: a recipient linked twice is called twice, and each unlink removes one
    // entry.
    mObituaries.push_back(Obituary{recipient, cookie, flags});
    return NO_ERROR;
}

status_t BpBinder::unlinkToDeath(const wp<DeathRecipient>& recipient, void* cookie, uint32_t flags,
                                 wp<DeathRecipient>* outRecipient) {
    std::lock_guard<std::mutex> lock(mLock);
    if (mObitsSent) return DEAD_OBJECT;
    for (auto it = mObituaries.begin(); it != mObituaries.end(); ++it) {
        // All three must match: a link made with flags 0 is not found by an unlink with flags 1.
        if (it->recipient == recipient && it->cookie == cookie && it->flags == flags) {
            if (outRecipient != nullptr) *outRecipient = it->recipient;
            mObituaries.erase(it);
            return NO_ERROR;
        }
    }
    return NAME_NOT_FOUND;
}

void BpBinder::attachObject(const void* objectID, void* object, void* cleanupCookie,
                            object_cleanup_func func) {
    mObjects.attach(objectID, object, cleanupCookie, func);
}

void* BpBinder::findObject(const void* objectID) const {
    return mObjects.find(objectID);
}

void BpBinder::detachObject(const void* objectID) {
    mObjects.detach(objectID);
}

BpBinder* BpBinder::remoteBinder() {
    return this;
}

void BpBinder::sendObituary() {
    std::vector<Obituary> obituaries;
    {
        // Setting the flag and taking the list under one lock means a link is either in this list
        // or refused with DEAD_OBJECT.
        std::lock_guard<std::mutex> lock(mLock);
        if (mObitsSent) return;
        mObitsSent = true;
        obituaries.swap(mObituaries);
    }
    const wp<IBinder> who(this);
    for (const Obituary& obituary : obituaries) {
        // Links hold recipients weakly, so one that is already gone is skipped. The promoted
        // reference keeps a live one through its callback.
        if (sp<DeathRecipient> recipient = obituary.recipient.promote(); recipient != nullptr) {
            recipient->binderDied(who);
        }
    }
}

sp<BpBinder> hostext::makeRemoteBinder(const sp<RemoteConnection>& connection, uint32_t handle) {
    // Each call makes a new proxy, and each proxy releases the handle when destroyed.
    return new BpBinder(connection, handle);
}

const sp<hostext::RemoteConnection>& hostext::remoteConnection(const BpBinder& binder) {
    return binder.mConnection;
}

BpBinder::ObjectManager::ObjectManager() = default;

BpBinder::ObjectManager::~ObjectManager() {
    kill();
}

void BpBinder::ObjectManager::attach(const void* objectID, void* object, void* cleanupCookie,
                                     IBinder::object_cleanup_func func) {
    std::lock_guard<std::mutex> lock(mLock);
    // The first entry for an ID stays. The refused object's cleanup is not recorded, so it will
    // not be run from here.
    if (!mObjects.emplace(objectID, entry_t{object, cleanupCookie, func}).second) {
        ALOGE("attachObject: object ID %p is already in use; %p not attached", objectID, object);
    }
}

void* BpBinder::ObjectManager::find(const void* objectID) const {
    std::lock_guard<std::mutex> lock(mLock);
    auto it = mObjects.find(objectID);
    return it != mObjects.end() ? it->second.object : nullptr;
}

void BpBinder::ObjectManager::detach(const void* objectID) {
    std::lock_guard<std::mutex> lock(mLock);
    // Detaching drops the entry without running its cleanup; the object is left to the caller.
    mObjects.erase(objectID);
}

void BpBinder::ObjectManager::kill() {
    std::map<const void*, entry_t> objects;
    {
        std::lock_guard<std::mutex> lock(mLock);
        // The swap leaves the map empty, so a second kill() does not run the same cleanups again.
        objects.swap(mObjects);
    }
    // Outside the lock: a cleanup may use the binder's other objects.
    for (const auto& [id, entry] : objects) {
        if (entry.func != nullptr) entry.func(id, entry.object, entry.cleanupCookie);
    }
}

}  // namespace android
