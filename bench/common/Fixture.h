// Fixture: a peer or a service host that a benchmark program starts on
// first use, once, whichever of its threads asks first. A start that failed
// is not tried again: every later use gets null, and skips.
//
// Thread-safe: mLock guards the fixture.
#pragma once

#include <memory>
#include <mutex>

namespace fmbench {

template <typename T>
class Fixture {
public:
    // The fixture, started by `start` (which returns a std::unique_ptr<T>)
    // if this is the first use.
    template <typename Start>
    T* get(Start start) {
        std::lock_guard<std::mutex> guard(mLock);
        if (!mTried) {
            mTried = true;
            mValue = start();
        }
        return mValue.get();
    }

    // Ends it (its children with it), at the program's teardown.
    void reset() {
        std::lock_guard<std::mutex> guard(mLock);
        mValue.reset();
    }

private:
    std::mutex mLock;
    bool mTried = false;
    std::unique_ptr<T> mValue;
};

}  // namespace fmbench
