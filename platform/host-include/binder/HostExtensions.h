// What this platform's binder offers beyond Android 10's libbinder: for the
// hosts, tools and tests of this tree, and for the transport itself. The
// headers binder/*.h declare only what Android's own declare, with the same
// signatures, so code that includes nothing of this file builds against the
// real libbinder as it is (cmake/AndroidTree.cmake proves it for the system).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include <binder/BpBinder.h>
#include <binder/IPCThreadState.h>
#include <binder/Parcel.h>
#include <utils/Errors.h>
#include <utils/RefBase.h>

namespace android::hostext {

// For a host about to exit: withdraws every service this process published,
// so that new lookups from other processes find nothing at once. Removes the
// socket and lock file of each name it published (never files another
// process made), stops accepting, and refuses connections not yet accepted;
// connections already open go on until they end. The services stay
// registered in this process, and nothing is published any more: services
// added later, or the pool started later, stay local. Safe to call from any
// thread, more than once.
void withdrawServices();

// The number of threads the binder pool may grow to, besides joined ones
// (ProcessState::setThreadPoolMaxThreadCount()).
size_t threadPoolMaxThreadCount();

// Makes `pid` and `uid` what `state`'s getCallingPid() and getCallingUid()
// return, until the next change; the transport sets them around each
// incoming transaction.
void setCallingIdentity(IPCThreadState* state, pid_t pid, uid_t uid);

// Where object `index` of `parcel` lies in its data, in the order the objects
// were written; the data's size for an index past the last object.
size_t objectOffset(const Parcel& parcel, size_t index);

// The transport's side of one remote object, implemented by the transport.
class RemoteConnection : public virtual RefBase {
public:
    virtual status_t transact(uint32_t handle, uint32_t code, const Parcel& data, Parcel* reply,
                              uint32_t flags) = 0;
    // Tells the connection that the last proxy for `handle` has gone.
    virtual void releaseHandle(uint32_t handle) = 0;
    virtual bool isAlive() const = 0;
};

// A proxy for object `handle` of `connection`; its destructor tells the
// connection (releaseHandle()). Made by the transport, never by application
// code.
sp<BpBinder> makeRemoteBinder(const sp<RemoteConnection>& connection, uint32_t handle);

// The connection that carries `binder`'s calls.
const sp<RemoteConnection>& remoteConnection(const BpBinder& binder);

}  // namespace android::hostext
