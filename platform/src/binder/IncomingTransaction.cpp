/*
 * Keeps received transactions in a linked queue, reuses finished ones through a few spare slots,
 * and ties their fds to the process-wide count. The queue chains transactions through their own
 * next pointer, so pushing and moving allocate nothing, but it has no lock and relies on its user
 * for one. The spare slots are atomic, so make() and recycle() may run on several threads at once.
 */
#include "IncomingTransaction.h"

#include "IncomingBudget.h"

namespace android {

// Most transactions carry no fd: they leave the process-wide count, which
// every connection's readers share, alone.
void IncomingTransaction::FdCharge::take(size_t fds) {
    // This overwrites count, so an earlier charge must be cleared first or it would never be given
    // back.
    count = fds;
    if (fds > 0) IncomingBudget::chargeProcessFds(fds);
}

void IncomingTransaction::FdCharge::clear() {
    if (count == 0) return;
    IncomingBudget::unchargeProcessFds(count);
    count = 0;
}

IncomingQueue::~IncomingQueue() {
    // One at a time: a long chain would recurse as deep as it is long.
    while (pop() != nullptr) {
    }
}

void IncomingQueue::push(std::unique_ptr<IncomingTransaction> incoming) {
    // Kept before the move empties incoming. mTail owns nothing and is null exactly when the queue
    // is empty.
    IncomingTransaction* last = incoming.get();
    if (mTail == nullptr) {
        mHead = std::move(incoming);
    } else {
        mTail->next = std::move(incoming);
    }
    mTail = last;
}

std::unique_ptr<IncomingTransaction> IncomingQueue::pop() {
    std::unique_ptr<IncomingTransaction> first = std::move(mHead);
    if (first != nullptr) {
        // Moving next out unlinks the popped transaction, so destroying it leaves the rest of the
        // chain alone.
        mHead = std::move(first->next);
        if (mHead == nullptr) mTail = nullptr;
    }
    return first;
}

// Appends the whole chain without walking it: X, Y moved onto a queue holding A gives A, X, Y and
// leaves this one empty.
void IncomingQueue::moveTo(IncomingQueue* to) {
    if (mHead == nullptr) return;
    IncomingTransaction* last = mTail;
    if (to->mTail == nullptr) {
        to->mHead = std::move(mHead);
    } else {
        to->mTail->next = std::move(mHead);
    }
    to->mTail = last;
    mTail = nullptr;
}

IncomingSpares::~IncomingSpares() {
    for (auto& slot : mSlots) delete slot.exchange(nullptr);
}

std::unique_ptr<IncomingTransaction> IncomingSpares::make() {
    for (auto& slot : mSlots) {
        // A cheap look that skips empty slots. The exchange decides: of two threads that see the
        // same spare, one gets it and the other reads null and goes on.
        if (slot.load(std::memory_order_relaxed) == nullptr) continue;
        if (IncomingTransaction* spare = slot.exchange(nullptr); spare != nullptr) {
            return std::unique_ptr<IncomingTransaction>(spare);
        }
    }
    return std::make_unique<IncomingTransaction>();
}

// The contents are dropped first, because another thread may take the object as soon as it is in a
// slot. If no slot is free, it is deleted on return.
void IncomingSpares::recycle(std::unique_ptr<IncomingTransaction> done) {
    done->binder.clear();
    done->data.freeData();
    done->fds.clear();
    for (auto& slot : mSlots) {
        IncomingTransaction* empty = nullptr;
        if (slot.load(std::memory_order_relaxed) == nullptr &&
            slot.compare_exchange_strong(empty, done.get())) {
            done.release();  // NOLINT(bugprone-unused-return-value): the slot owns it now
            return;
        }
    }
}

}  // namespace android
