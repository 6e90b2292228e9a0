// ProcessState: the process's binder state, above all its pool of binder threads.
//
// Incoming transactions from other processes, and death notices, run on
// binder threads: the threads started by startThreadPool() (the first at
// once, more on demand up to the maximum, 15 by default) and any thread that
// calls IPCThreadState::joinThreadPool(). Starting or joining the pool also
// publishes the process's services for other processes (IServiceManager.h).
#pragma once

#include <cstddef>

#include <utils/Errors.h>
#include <utils/RefBase.h>

namespace android {

class ProcessState : public virtual RefBase {
public:
    static sp<ProcessState> self();

    // Starts the pool's first thread; later calls do nothing.
    void startThreadPool();
    // The number of threads the pool may grow to, besides joined ones.
    status_t setThreadPoolMaxThreadCount(size_t maxThreads);
    size_t getThreadPoolMaxThreadCount() const;

    // For a host about to exit: withdraws every service this process
    // published, so that new lookups from other processes find nothing at
    // once. Removes the socket and lock file of each name it published (never
    // files another process made), stops accepting, and refuses connections
    // not yet accepted; connections already open go on until they end. The
    // services stay registered in this process, and nothing is published
    // any more: services added later, or the pool started later, stay local.
    // Safe to call from any thread, more than once.
    void withdrawServices();

private:
    ProcessState();
    ~ProcessState() override;
    friend class sp<ProcessState>;
};

}  // namespace android
