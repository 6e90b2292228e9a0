/*
 * Keeps the queue in one deque under one mutex, with one condition variable for both a taker
 * waiting for an item and a pusher waiting for room. Each change is therefore followed by
 * notify_all(): a single wake-up could reach a waiter whose condition still does not hold.
 */
#include "fmradio/Inbox.h"

#include <algorithm>

namespace fmradio {

void Inbox::push(Item item) {
    {
        std::lock_guard<std::mutex> lock(mLock);
        if (item.fromService() && mItems.size() >= kMaxItems) return;
        mItems.push_back(std::move(item));
    }
    mChanged.notify_all();
}

void Inbox::pushWhenRoom(Item item, size_t limit) {
    {
        std::unique_lock<std::mutex> lock(mLock);
        const Item::Kind kind = item.kind;
        // Counts only items of this kind, so a backlog of other kinds never holds the pusher back;
        // `limit` must be at least 1.
        mChanged.wait(lock, [&] {
            return static_cast<size_t>(
                       std::count_if(mItems.begin(), mItems.end(),
                                     [kind](const Item& i) { return i.kind == kind; })) < limit;
        });
        mItems.push_back(std::move(item));
    }
    mChanged.notify_all();
}

void Inbox::pushFront(Item item) {
    {
        std::lock_guard<std::mutex> lock(mLock);
        mItems.push_front(std::move(item));
    }
    mChanged.notify_all();
}

std::optional<Item> Inbox::peek(const std::function<bool(const Item&)>& accept) {
    std::lock_guard<std::mutex> lock(mLock);
    const auto found = std::find_if(mItems.begin(), mItems.end(), accept);
    if (found == mItems.end()) return std::nullopt;
    return *found;
}

std::optional<Item> Inbox::take(const std::function<bool(const Item&)>& accept,
                                Clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(mLock);
    std::deque<Item>::iterator found;
    // The predicate runs under the lock, which stays held until after erase(), so `found` remains
    // valid. It is also checked once when the deadline has already passed, so a queued item is
    // still returned.
    const bool ready = mChanged.wait_until(lock, deadline, [&] {
        found = std::find_if(mItems.begin(), mItems.end(), accept);
        return found != mItems.end();
    });
    if (!ready) return std::nullopt;
    Item item = std::move(*found);
    mItems.erase(found);
    lock.unlock();
    // Room for a pusher that waits.
    mChanged.notify_all();
    return item;
}

}  // namespace fmradio
