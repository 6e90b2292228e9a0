// What a fuzz input must not leave behind: the process's open descriptors
// and threads, counted from /proc/self.
#pragma once

#include <chrono>
#include <cstddef>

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

// Descriptors are closed by other threads too: waits, at most `bound`, for
// the count to come down to `expected`, and returns the count seen last.
size_t waitForDescriptors(size_t expected, std::chrono::milliseconds bound);

}  // namespace fuzz
