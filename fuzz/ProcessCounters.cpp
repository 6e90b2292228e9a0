/*
 * Counts the process's descriptors and threads through proctest, and polls those counts with
 * waitUntil() for the bounded waits.
 */
#include "ProcessCounters.h"

#include <thread>

#include "ProcCounts.h"

namespace fuzz {

namespace {

size_t waitForCount(size_t (*count)(), size_t expected, std::chrono::milliseconds bound) {
    size_t seen = count();
    // Each poll stores its count, so the value returned is the one that ended the wait, or the
    // last one above expected on timeout.
    waitUntil([&] { return (seen = count()) <= expected; }, bound);
    return seen;
}

}  // namespace

size_t openDescriptors() {
    return static_cast<size_t>(proctest::openDescriptors());
}

size_t threads() {
    return static_cast<size_t>(proctest::threads());
}

void startRuntimeThreads() {
    std::thread([] {}).join();
}

size_t waitForThreads(size_t expected, std::chrono::milliseconds bound) {
    return waitForCount(threads, expected, bound);
}

size_t waitForDescriptors(size_t expected, std::chrono::milliseconds bound) {
    return waitForCount(openDescriptors, expected, bound);
}

}  // namespace fuzz
