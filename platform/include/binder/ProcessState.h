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

private:
    ProcessState();
    ~ProcessState() override;
    friend class sp<ProcessState>;
};

}  // namespace android
