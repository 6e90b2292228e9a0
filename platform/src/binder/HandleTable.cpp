// Translates binders and fds between Parcels and frame objects for one connection, and counts the
// references each side holds. On the way out, flatten() exports local binders as nodes and names
// the peer's own by their handles; on the way in, receive() and unflatten() turn handles back into
// binders or proxies. The counts raised there are lowered by release() for nodes and handed back
// by dropImport() for imports. receive() and finishOneways() together keep the one-way calls to a
// node in sequence, and close() empties both tables.
#define LOG_TAG "binder"

#include "HandleTable.h"

#include <limits>

#include <log/log.h>

#include "ParcelObjects.h"

namespace android {

HandleTable::HandleTable(hostext::RemoteConnection* connection, const std::string& name)
    : mConnection(connection), mName(name) {}

// The pinned flag keeps eraseIfUnusedLocked() from removing this node even with sent at 0. As the
// table then never runs empty, the keeper taken here holds the connection until close().
void HandleTable::pinRoot(const sp<IBinder>& root) {
    Mutex::Autolock lock(mLock);
    Node& node = mNodes[0];
    node.binder = root;
    node.pinned = true;
    mRoot = root;
    mHandleOf[root.get()] = 0;
    mKeeper = mConnection;
}

// No reference is counted, since the peer sent none for this proxy. If none arrives in a frame
// either, dropImport() later returns 0 for it.
sp<IBinder> HandleTable::rootProxy() {
    Mutex::Autolock lock(mLock);
    Import& import = mImports[0];
    sp<BpBinder> proxy = import.proxy.promote();
    if (proxy == nullptr) {
        proxy = hostext::makeRemoteBinder(mConnection, 0);
        import.proxy = proxy;
    }
    return proxy;
}

status_t HandleTable::flatten(const Parcel& parcel, FrameObject* objects, int* fds, size_t* fdCount) {
    Mutex::Autolock lock(mLock);
    // Tested under the lock, so that no node can appear after close() has emptied the table.
    if (mClosed.load()) return DEAD_OBJECT;
    *fdCount = 0;
    const size_t count = parcel.objectsCount();
    for (size_t i = 0; i < count; ++i) {
        FrameObject& o = objects[i];
        o.offset = static_cast<uint32_t>(ParcelObjects::offsetAt(parcel, i));
        const int fd = ParcelObjects::fdAt(parcel, i);
        if (fd >= 0) {
            o.kind = kFd;
            // The handle is the running fd index, the order checkFrame() demands: the first fd
            // gets 0 and the next 1, whatever binders lie between them.
            o.handle = static_cast<uint32_t>(*fdCount);
            fds[(*fdCount)++] = fd;
            continue;
        }
        const sp<IBinder>& binder = ParcelObjects::binderAt(parcel, i);
        BpBinder* proxy = binder->remoteBinder();
        // A proxy of this same connection goes back under the peer's own handle, so the peer finds
        // its original object and not a proxy to a proxy. Nothing is counted, as no local object
        // is exported.
        if (proxy != nullptr && hostext::remoteConnection(*proxy).get() == mConnection) {
            o.kind = kReceiverBinder;
            o.handle = proxy->handle();
            continue;
        }
        // Any other binder, a proxy of a third process included, is ours to
        // export: calls from the peer reach it through transact().
        o.kind = kSenderBinder;
        // The raw address is a sound key because the node holds the binder strongly for as long as
        // the key exists.
        auto known = mHandleOf.find(binder.get());
        if (known != mHandleOf.end()) {
            Node& node = mNodes[known->second];
            // A wrapped count could reach 0 while the peer still holds references, and the node
            // would go too early, so the send fails instead.
            if (node.sent == std::numeric_limits<uint32_t>::max()) return FAILED_TRANSACTION;
            ++node.sent;
            o.handle = known->second;
            continue;
        }
        // The counter starts at 1 and wraps to 0 after 4294967295. Handle 0 belongs to the root,
        // so exporting new binders ends there. Handles are not reused, so a late release cannot
        // hit a different object.
        if (mNextHandle == 0) {
            ALOGE("connection %s: out of handles", mName.c_str());
            return FAILED_TRANSACTION;
        }
        const uint32_t handle = mNextHandle++;
        Node& node = mNodes[handle];
        node.binder = binder;
        node.sent = 1;
        mHandleOf[binder.get()] = handle;
        if (mKeeper == nullptr) mKeeper = mConnection;
        o.handle = handle;
    }
    return NO_ERROR;
}

// Each appearance of a handle in a frame adds one to received. Three appearances of handle 5 while
// its proxy lives leave one proxy and a count of 3, which dropImport() later returns as one sum.
sp<IBinder> HandleTable::importLocked(uint32_t handle, const char** why) {
    Import& import = mImports[handle];
    if (import.received == std::numeric_limits<uint32_t>::max()) {
        *why = "too many references to one object";
        return nullptr;
    }
    // The entry holds its proxy weakly, so promote() gives null both for a new entry and for a
    // proxy already dying. Either way a fresh proxy takes over the entry and the count it has.
    sp<BpBinder> proxy = import.proxy.promote();
    if (proxy == nullptr) {
        proxy = hostext::makeRemoteBinder(mConnection, handle);
        import.proxy = proxy;
    }
    ++import.received;
    return proxy;
}

status_t HandleTable::unflatten(const FrameView& frame, int* fds, Parcel* parcel, const char** why) {
    // A parcel without objects (most replies) needs nothing of the table.
    if (frame.header.objectCount == 0) {
        return mClosed.load() ? DEAD_OBJECT : copyData(frame, parcel, why);
    }
    Mutex::Autolock lock(mLock);
    if (mClosed.load()) return DEAD_OBJECT;
    return unflattenLocked(frame, fds, parcel, why);
}

status_t HandleTable::copyData(const FrameView& frame, Parcel* parcel, const char** why) {
    if (parcel->setData(frame.data, frame.header.dataSize) != NO_ERROR) {
        *why = "no memory for a frame";
        return NO_MEMORY;
    }
    return NO_ERROR;
}

status_t HandleTable::unflattenLocked(const FrameView& frame, int* fds, Parcel* parcel,
                                      const char** why) {
    if (const status_t err = copyData(frame, parcel, why); err != NO_ERROR) return err;
    for (size_t i = 0; i < frame.header.objectCount; ++i) {
        const FrameObject o = frame.objectAt(i);
        status_t err;
        switch (o.kind) {
            case kSenderBinder: {
                sp<IBinder> proxy = importLocked(o.handle, why);
                if (proxy == nullptr) return BAD_VALUE;
                err = ParcelObjects::addBinder(parcel, o.offset, proxy);
                break;
            }
            case kReceiverBinder: {
                // Looked up with find() and not [], so that a handle the peer was never given
                // creates no node.
                auto node = mNodes.find(o.handle);
                if (node == mNodes.end()) {
                    *why = "an object of ours that the peer was never given";
                    return BAD_VALUE;
                }
                err = ParcelObjects::addBinder(parcel, o.offset, node->second.binder);
                break;
            }
            default:  // kFd: checkFrame() left no other kind.
                err = ParcelObjects::addFd(parcel, o.offset, fds[o.handle]);
                // Set to -1 whether or not addFd() succeeded: the caller must treat this fd as
                // taken in both cases.
                fds[o.handle] = -1;
                break;
        }
        if (err != NO_ERROR) {
            *why = "object that does not fit the data";
            return err;
        }
    }
    return NO_ERROR;
}

// Only kQueued moves *incoming away. Otherwise the caller still owns it, and after kRefused it may
// be partly filled. A refusal with a null why means that the table has closed or the service is
// gone, not that the frame was wrong.
HandleTable::Placed HandleTable::receive(const FrameView& frame, int* fds,
                                         std::unique_ptr<IncomingTransaction>* incoming,
                                         const char** why) {
    // A two-way call to the pinned service that carries no object, the
    // commonest frame of all, needs nothing of the table but its root.
    if (frame.header.target == 0 && frame.header.objectCount == 0 && !(*incoming)->oneway() &&
        mRoot != nullptr) {
        (*incoming)->binder = mClosed.load() ? nullptr : mRoot.promote();
        // promote() can fail even after mClosed read false, as close() may run between the two
        // without a lock to stop it. Where it succeeds, the strong reference alone keeps the
        // service alive for this call.
        if ((*incoming)->binder == nullptr) {
            *why = nullptr;
            return Placed::kRefused;
        }
        const status_t err = copyData(frame, &(*incoming)->data, why);
        return err == NO_ERROR ? Placed::kReady : Placed::kRefused;
    }
    Mutex::Autolock lock(mLock);
    if (mClosed.load()) {
        *why = nullptr;
        return Placed::kRefused;
    }
    auto it = mNodes.find(frame.header.target);
    if (it == mNodes.end()) {
        *why = "transaction to an object the peer was never given";
        return Placed::kRefused;
    }
    Node& node = it->second;
    (*incoming)->binder = node.binder;
    if (unflattenLocked(frame, fds, &(*incoming)->data, why) != NO_ERROR) return Placed::kRefused;
    if (!(*incoming)->oneway()) return Placed::kReady;
    // Call A finds the node idle, sets onewayRunning and runs; B and C arriving meanwhile wait in
    // the queue until finishOneways() hands them out as one batch. Two-way calls have returned
    // above and do not wait.
    if (node.onewayRunning) {
        node.onewayQueue.push(std::move(*incoming));
        return Placed::kQueued;
    }
    node.onewayRunning = true;
    return Placed::kReady;
}

void HandleTable::finishOneways(uint32_t handle, IncomingQueue* batch, Garbage* garbage) {
    Mutex::Autolock lock(mLock);
    auto it = mNodes.find(handle);
    // A node stays while one-way transactions to it run, until close().
    if (it == mNodes.end()) return;
    Node& node = it->second;
    if (!node.onewayQueue.empty()) {
        // onewayRunning stays true because the batch runs next: a call that arrives meanwhile must
        // queue behind it. The caller has to come back here when the batch is done, or the node
        // would stay busy.
        node.onewayQueue.moveTo(batch);
        return;
    }
    node.onewayRunning = false;
    // The peer may have released its last reference while the call ran, and then this is where the
    // node goes.
    eraseIfUnusedLocked(it, garbage);
}

bool HandleTable::release(uint32_t handle, uint32_t count, Garbage* garbage) {
    Mutex::Autolock lock(mLock);
    // After close() the nodes are gone, so a late release must not look like a count the peer
    // never had.
    if (mClosed.load()) return true;
    auto it = mNodes.find(handle);
    // An excessive count is refused whole, before the subtraction could wrap: with sent at 2, a
    // release of 3 returns false and changes nothing.
    if (it == mNodes.end() || it->second.sent < count) return false;
    it->second.sent -= count;
    eraseIfUnusedLocked(it, garbage);
    return true;
}

void HandleTable::eraseIfUnusedLocked(std::map<uint32_t, Node>::iterator it, Garbage* garbage) {
    Node& node = it->second;
    if (node.pinned || node.sent != 0 || node.onewayRunning || !node.onewayQueue.empty()) return;
    // The key must go before the binder is moved out, since get() would no longer give its address
    // afterwards.
    mHandleOf.erase(node.binder.get());
    garbage->binders.push_back(std::move(node.binder));
    mNodes.erase(it);
    // The keeper may be the last reference to the connection that owns this table. Dropped here,
    // it could destroy the table while mLock is held.
    if (mNodes.empty()) garbage->keeper = std::move(mKeeper);
}

uint32_t HandleTable::dropImport(uint32_t handle, sp<BpBinder>* replacement) {
    Mutex::Autolock lock(mLock);
    auto it = mImports.find(handle);
    if (it == mImports.end()) return 0;
    // A proxy made for the handle after this one began to die now owns the
    // entry and all its references.
    *replacement = it->second.proxy.promote();
    // Say handle 5 was received twice and its proxy dies, but a third frame brings it again before
    // this call. The new proxy is alive, so this returns 0, and the end of that proxy returns all
    // 3.
    if (*replacement != nullptr) return 0;
    const uint32_t count = it->second.received;
    mImports.erase(it);
    return count;
}

void HandleTable::close(Garbage* garbage, std::vector<sp<BpBinder>>* proxies) {
    Mutex::Autolock lock(mLock);
    // Set under the lock, so a method that was waiting for it sees a closed table and does not
    // blame the peer for handles that are missing.
    mClosed.store(true);
    for (auto& entry : mNodes) {
        garbage->binders.push_back(std::move(entry.second.binder));
        while (std::unique_ptr<IncomingTransaction> queued = entry.second.onewayQueue.pop()) {
            garbage->incoming.push_back(std::move(queued));
        }
    }
    mNodes.clear();
    mHandleOf.clear();
    for (auto& entry : mImports) {
        // A proxy already dying fails promote() and is left out; its dropImport() then finds no
        // entry and returns 0.
        if (sp<BpBinder> proxy = entry.second.proxy.promote(); proxy != nullptr) {
            proxies->push_back(std::move(proxy));
        }
    }
    mImports.clear();
    garbage->keeper = std::move(mKeeper);
}

}  // namespace android
