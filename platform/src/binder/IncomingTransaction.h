// IncomingTransaction: a transaction received from a connection's peer,
// waiting to run or running, and the fds it holds, which count against the
// process's share (IncomingBudget.h) until they are closed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include <binder/IBinder.h>
#include <binder/Parcel.h>

#include "Frame.h"

namespace android {

struct IncomingTransaction {
    struct FdCharge {
        size_t count = 0;
        ~FdCharge() { clear(); }
        void take(size_t fds);
        void clear();
    };

    uint32_t handle = 0;
    uint32_t code = 0;
    uint32_t flags = 0;
    uint32_t transactionId = 0;
    size_t bytes = 0;
    sp<IBinder> binder;
    // Declared before the data: a dropped one's fds are closed before they
    // are uncounted.
    FdCharge fds;
    Parcel data;

    bool oneway() const { return (flags & kFrameOneway) != 0; }

    // A record for the next transaction: an emptied one that this thread
    // finished before, whose parcel keeps its buffer, else a new one.
    static std::unique_ptr<IncomingTransaction> make();
    // Empties a finished record (no lock may be held: its data may hold the
    // last reference to a proxy) and keeps it for make() on this thread.
    static void recycle(std::unique_ptr<IncomingTransaction> done);
};

}  // namespace android
