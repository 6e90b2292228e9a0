// IncomingTransaction: a transaction received from a connection's peer,
// waiting to run or running, and the fds it holds, which count against the
// process's share (IncomingBudget.h) until they are closed.
#pragma once

#include <atomic>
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

    // The next in an IncomingQueue.
    std::unique_ptr<IncomingTransaction> next;

    bool oneway() const { return (flags & kFrameOneway) != 0; }
};

// Transactions in the order received, linked through their records, so
// that queueing and taking a whole queue never allocate.
class IncomingQueue {
public:
    IncomingQueue() = default;
    ~IncomingQueue();
    IncomingQueue(const IncomingQueue&) = delete;
    IncomingQueue& operator=(const IncomingQueue&) = delete;

    bool empty() const { return mHead == nullptr; }
    void push(std::unique_ptr<IncomingTransaction> incoming);
    std::unique_ptr<IncomingTransaction> pop();
    // Moves everything here to the end of `to`.
    void moveTo(IncomingQueue* to);

private:
    std::unique_ptr<IncomingTransaction> mHead;
    IncomingTransaction* mTail = nullptr;
};

// Emptied records of finished transactions, whose parcels keep their
// buffers, for the connection's next ones: a stream allocates nothing.
// Thread-safe, without locks: each slot is taken and filled by exchange.
class IncomingSpares {
public:
    IncomingSpares() = default;
    ~IncomingSpares();
    IncomingSpares(const IncomingSpares&) = delete;
    IncomingSpares& operator=(const IncomingSpares&) = delete;

    std::unique_ptr<IncomingTransaction> make();
    // Empties a finished record (no lock may be held: its data may hold the
    // last reference to a proxy) and keeps it where there is room.
    void recycle(std::unique_ptr<IncomingTransaction> done);

private:
    static constexpr size_t kSlots = 16;
    std::atomic<IncomingTransaction*> mSlots[kSlots] = {};
};

}  // namespace android
