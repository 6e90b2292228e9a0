// Inbox: everything that happens to an fmradio session, in arrival order, for
// the one thread that runs the session.
//
// The service's callbacks (on binder threads), the death of the service, a
// Ctrl-C (from the signal thread) and the lines of the interactive mode (from
// the input thread) are pushed here; the session takes them out one at a
// time, waiting up to a deadline. take() takes the first item that its
// caller accepts and leaves the others in order, so lines typed while a
// command waits for an event stay queued for the prompt.
//
// Bounded: once kMaxItems are queued, further callbacks of the service are
// dropped, so a flood cannot exhaust memory; the session's own items are
// always queued, and input is queued only as room is made for it
// (pushWhenRoom()).
//
// Thread-safe: push from any thread, take from one.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "fmradio/RawData.h"

namespace fmradio {

struct ControlRequest;

struct Item {
    enum class Kind {
        Event,        // notify(): event, status, value
        RdsData,      // sendRdsRawData(): data
        RdsInfo,      // sendRdsInfo(): text, length
        ServiceDied,  // the service's process has gone
        Interrupt,    // Ctrl-C or a termination request: value is the signal
        Line,         // a line of the interactive mode: text
        EndOfInput,   // no more lines
        Key,          // a byte typed at a terminal: value
        Request,      // a session holder: a command of another fmradio (request)
        CallerGone,   // a session holder: the process behind `origin` has gone
        Finished,  // attached to a holder: the command of the sink `origin` ended with status `value`
    };

    Kind kind = Kind::Event;
    int event = 0;
    int status = 0;
    int value = 0;
    int length = 0;
    RawData data;
    std::string text;
    std::shared_ptr<ControlRequest> request;
    const void* origin = nullptr;

    bool fromService() const {
        return kind == Kind::Event || kind == Kind::RdsData || kind == Kind::RdsInfo;
    }
    // What the prompt or a holder's loop takes, and a command leaves queued.
    bool isInput() const {
        return kind == Kind::Line || kind == Kind::EndOfInput || kind == Kind::Key ||
               kind == Kind::Request || kind == Kind::CallerGone;
    }
};

class Inbox {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr size_t kMaxItems = 4096;

    void push(Item item);
    // Waits while `limit` items of the item's kind are queued, then pushes:
    // the pusher is held back until the items before it are taken.
    void pushWhenRoom(Item item, size_t limit);
    // Puts an item back in front, to be taken next.
    void pushFront(Item item);

    // Removes and returns the first item for which accept() holds, waiting
    // for one until the deadline; nothing once it has passed.
    std::optional<Item> take(const std::function<bool(const Item&)>& accept,
                             Clock::time_point deadline);

    // A copy of the first item for which accept() holds, left in place.
    std::optional<Item> peek(const std::function<bool(const Item&)>& accept);

private:
    std::mutex mLock;
    std::condition_variable mChanged;
    std::deque<Item> mItems;
};

}  // namespace fmradio
