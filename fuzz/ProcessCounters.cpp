#include "ProcessCounters.h"

#include <dirent.h>

#include <thread>

namespace fuzz {

namespace {

size_t countEntries(const char* path) {
    DIR* dir = opendir(path);
    if (dir == nullptr) return 0;
    size_t count = 0;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.') ++count;
    }
    closedir(dir);
    return count;
}

size_t waitForCount(size_t (*count)(), size_t expected, std::chrono::milliseconds bound) {
    size_t seen = count();
    waitUntil([&] { return (seen = count()) <= expected; }, bound);
    return seen;
}

}  // namespace

size_t openDescriptors() {
    // The directory stream's own descriptor is among the entries.
    return countEntries("/proc/self/fd") - 1;
}

size_t threads() {
    return countEntries("/proc/self/task");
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
