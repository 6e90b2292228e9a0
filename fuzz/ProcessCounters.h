// What a fuzz input must not leave behind: the process's open descriptors
// and threads, counted from /proc/self.
#pragma once

#include <chrono>
#include <cstddef>
#include <thread>

namespace fuzz {

size_t openDescriptors();
size_t threads();

// Starts and joins one thread, so that runtimes which start helper threads
// of their own at the first thread (the thread sanitizer does) have done so
// before a harness takes its first count.
void startRuntimeThreads();

// A thread that has finished its work may still be on its way out: waits,
// at most `bound`, for the thread count to come down to `expected`, and
// returns the count seen last.
size_t waitForThreads(size_t expected, std::chrono::milliseconds bound);

// Waits, at most `bound`, for `done()` to hold, trying it every millisecond
// (for states that no one signals); returns whether it held.
template <typename Condition>
bool waitUntil(Condition done, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Descriptors are closed by other threads too: waits, at most `bound`, for
// the count to come down to `expected`, and returns the count seen last.
size_t waitForDescriptors(size_t expected, std::chrono::milliseconds bound);

}  // namespace fuzz
