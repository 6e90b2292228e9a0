// ReaderRole: which thread reads a connection's socket.
//
// The socket's readiness is reported by edge (each arrival wakes one binder
// thread), never re-armed, so a frame that arrives while someone reads
// produces an event that finds the role held. That thread leaves a note and
// goes; the holder, before it lets go, reads again where a note came since
// it last looked, so that no frame waits for an edge that has already
// passed.
//
// Thread-safe, without locks.
#pragma once

#include <atomic>
#include <cstdint>

namespace android {

class ReaderRole {
public:
    // Takes the role; where it is held, leaves the note and returns false.
    [[nodiscard]] bool enter() {
        uint32_t state = mState.load();
        for (;;) {
            if (state == kFree) {
                if (mState.compare_exchange_weak(state, kHeld)) return true;
            } else if ((state & kNoted) != 0 || mState.compare_exchange_weak(state, state | kNoted)) {
                return false;
            }
        }
    }

    // The holder is about to read everything queued: notes left until now
    // are answered by that pass.
    void clearNote() { mState.store(kHeld); }

    // Lets go where no note came since clearNote() (or enter()); else keeps
    // the role, the note cleared, and the holder reads again.
    [[nodiscard]] bool leave() {
        uint32_t held = kHeld;
        if (mState.compare_exchange_strong(held, kFree)) return true;
        mState.store(kHeld);
        return false;
    }

    // Lets go whatever came since: where frames may be left, the caller has
    // the socket looked at again, or leaves them on purpose (a pause).
    void abandon() { mState.store(kFree); }

private:
    static constexpr uint32_t kFree = 0;
    static constexpr uint32_t kHeld = 1;
    static constexpr uint32_t kNoted = 2;

    std::atomic<uint32_t> mState{kFree};
};

}  // namespace android
