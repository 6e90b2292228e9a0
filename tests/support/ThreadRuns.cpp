/*
 * Stands in front of libutils' Thread::run: each call goes to the real function, found through the
 * dynamic linker, and is then recorded with its arguments and result. The records sit in one
 * process-wide list behind a mutex, and readers get copies of it, so a test can inspect them while
 * threads still start.
 */
#include "ThreadRuns.h"

#include <dlfcn.h>
#include <utils/Thread.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <type_traits>

namespace {

// Thread::run as the function it is underneath: the object comes first.
using RunFunction = android::status_t (*)(android::Thread*, const char*, int32_t, size_t);

struct Runs {
    std::mutex lock;
    std::vector<ThreadRun> seen;
};

Runs& runs() {
    static Runs* instance = new Runs;  // never destroyed: threads may start during exit
    return *instance;
}

}  // namespace

void PrintTo(const ThreadRun& run, std::ostream* os) {
    *os << "{\"" << run.name << "\", priority " << run.priority << ", stack " << run.stackSize
        << ", result " << run.result << "}";
}

std::vector<ThreadRun> threadRuns() {
    Runs& r = runs();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.seen;
}

std::vector<ThreadRun> threadRunsNamed(const std::string& name) {
    std::vector<ThreadRun> named;
    for (const ThreadRun& run : threadRuns()) {
        if (run.name == name) named.push_back(run);
    }
    return named;
}

void clearThreadRuns() {
    Runs& r = runs();
    std::lock_guard<std::mutex> guard(r.lock);
    r.seen.clear();
}

namespace android {

status_t Thread::run(const char* name, int32_t priority, size_t stack) {
    static const RunFunction real = [] {
        // size_t is unsigned long ('m') on x86-64, unsigned int ('j') on x86.
        const char* symbolName = std::is_same_v<size_t, unsigned long> ? "_ZN7android6Thread3runEPKcim"
                                                                       : "_ZN7android6Thread3runEPKcij";
        // RTLD_NEXT searches only the objects loaded after this one; a default lookup could find
        // this very function and recurse without end.
        void* symbol = dlsym(RTLD_NEXT, symbolName);
        if (symbol == nullptr) {
            fprintf(stderr, "thread runs: libutils has no Thread::run\n");
            abort();
        }
        return reinterpret_cast<RunFunction>(symbol);
    }();
    // Called before the lock is taken, so the new thread may already run, and start threads
    // itself, before its own start is recorded.
    const status_t result = real(this, name, priority, stack);
    Runs& r = runs();
    std::lock_guard<std::mutex> guard(r.lock);
    r.seen.push_back({name != nullptr ? name : "", priority, stack, result});
    return result;
}

}  // namespace android
