// ThreadRuns: every Thread::run() of the process, with what it asked for and
// what it returned.
//
// On a device libutils names each thread and sets its priority as run() asks;
// on a host it does neither, so the tests check what the code asked of the
// platform instead. A test binary that links thread_runs defines
// android::Thread::run itself, which records the call and hands it on to
// libutils' own. Thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <utils/Errors.h>

struct ThreadRun {
    std::string name;
    int32_t priority;
    size_t stackSize;
    android::status_t result;

    bool operator==(const ThreadRun& o) const {
        return name == o.name && priority == o.priority && stackSize == o.stackSize &&
               result == o.result;
    }
};

void PrintTo(const ThreadRun& run, std::ostream* os);

// Every run() so far, oldest first.
std::vector<ThreadRun> threadRuns();
// The runs that asked for this name.
std::vector<ThreadRun> threadRunsNamed(const std::string& name);
void clearThreadRuns();
