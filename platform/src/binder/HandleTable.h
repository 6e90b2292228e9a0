// HandleTable: the objects one connection knows by handle, both ways.
//
// Nodes. A local binder written into a parcel sent to the peer is exported
// under a handle (a node) and kept alive while the peer may hold a proxy:
// each node counts the references sent, and the peer's kRelease frames give
// back the number it received once it drops its last proxy, so references
// in flight are never lost. The accepting side's service is the node with
// handle 0, pinned. While any node exists the table keeps its connection
// alive, since the peer may still call it.
//
// Imports. The peer's objects are imported as one BpBinder per handle,
// counting the references received, which go back to the peer when the last
// proxy goes.
//
// One-way order. One-way transactions to one node run one at a time, in the
// order received: the first runs, later ones wait in the node's queue.
//
// Thread-safe. mLock guards everything here but two things read without it,
// so that a call without objects takes no lock: whether the table is closed,
// and the pinned service, set before the connection reads. References that
// may drop an object's last strong count leave through a Garbage, dropped by
// the caller after the lock is released.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <binder/BpBinder.h>
#include <binder/HostExtensions.h>
#include <binder/Parcel.h>
#include <utils/Mutex.h>

#include "Frame.h"
#include "IncomingTransaction.h"

namespace android {

class HandleTable {
public:
    // What must be dropped after the lock.
    struct Garbage {
        std::vector<sp<IBinder>> binders;
        std::vector<std::unique_ptr<IncomingTransaction>> incoming;
        sp<RefBase> keeper;
    };

    // `connection` owns the table: its proxies call it, and it is kept
    // while nodes exist. `name` is for logs.
    HandleTable(hostext::RemoteConnection* connection, const std::string& name);

    // Pins `root` as handle 0 (the accepting side's service).
    void pinRoot(const sp<IBinder>& root);
    // The proxy of the peer's service (handle 0).
    sp<IBinder> rootProxy();

    // Sending: translates the parcel's objects for the wire, exporting local
    // ones; `fds` receive the parcel's fds, in the order of their objects.
    [[nodiscard]] status_t flatten(const Parcel& parcel, FrameObject* objects, int* fds,
                                   size_t* fdCount);

    // Receiving: fills `parcel` from the frame, resolving handles; takes
    // over the fds it uses (set to -1). `why` names what was wrong.
    [[nodiscard]] status_t unflatten(const FrameView& frame, int* fds, Parcel* parcel,
                                     const char** why);

    // Where a received transaction goes.
    enum class Placed { kReady, kQueued, kRefused };
    // Fills `incoming` from the frame (its header fields already set) for
    // the node it targets: kReady where it may run now, kQueued where it
    // waits behind a one-way transaction of the same node (the table keeps
    // it), kRefused with `why`.
    Placed receive(const FrameView& frame, int* fds, std::unique_ptr<IncomingTransaction>* incoming,
                   const char** why);
    // The one-way transactions to `handle` taken to run have all finished:
    // moves those queued since into `batch` to run next, in order, or, where
    // none is queued, marks the node idle.
    void finishOneways(uint32_t handle, IncomingQueue* batch, Garbage* garbage);

    // The peer dropped `count` references to our node `handle`; false
    // where it was never sent that many.
    [[nodiscard]] bool release(uint32_t handle, uint32_t count, Garbage* garbage);
    // The last proxy of `handle` has gone: the references to give back to
    // the peer, or 0 where a new proxy has taken the handle over (given in
    // `replacement`, to drop after the lock).
    uint32_t dropImport(uint32_t handle, sp<BpBinder>* replacement);

    // The connection has ended: empties the table for good, giving out the
    // proxies to tell and everything to drop.
    void close(Garbage* garbage, std::vector<sp<BpBinder>>* proxies);

private:
    struct Node {
        sp<IBinder> binder;
        uint32_t sent = 0;
        bool pinned = false;
        bool onewayRunning = false;
        IncomingQueue onewayQueue;
    };
    struct Import {
        wp<BpBinder> proxy;
        uint32_t received = 0;
    };

    sp<IBinder> importLocked(uint32_t handle, const char** why) REQUIRES(mLock);
    // Fills `parcel` with the frame's data alone.
    static status_t copyData(const FrameView& frame, Parcel* parcel, const char** why);
    [[nodiscard]] status_t unflattenLocked(const FrameView& frame, int* fds, Parcel* parcel,
                                           const char** why) REQUIRES(mLock);
    void eraseIfUnusedLocked(std::map<uint32_t, Node>::iterator node, Garbage* garbage) REQUIRES(mLock);

    hostext::RemoteConnection* const mConnection;
    const std::string mName;

    // The pinned service, held weakly, as the node holds it until close():
    // set before the connection reads, then constant, so read without the
    // lock.
    wp<IBinder> mRoot;

    // libutils' Mutex: std::mutex carries no thread-safety annotations here.
    Mutex mLock;
    // Written under the lock; read without it where a frame has no objects.
    std::atomic<bool> mClosed{false};
    std::map<uint32_t, Node> mNodes GUARDED_BY(mLock);
    std::unordered_map<const IBinder*, uint32_t> mHandleOf GUARDED_BY(mLock);
    uint32_t mNextHandle GUARDED_BY(mLock) = 1;
    std::unordered_map<uint32_t, Import> mImports GUARDED_BY(mLock);
    // The connection, while nodes exist.
    sp<RefBase> mKeeper GUARDED_BY(mLock);
};

}  // namespace android
