// ProcessState: the process's binder state, above all its pool of binder threads.
//
// Incoming transactions from other processes run on binder threads: the
// threads started by startThreadPool() (up to the maximum set) and any thread
// that calls IPCThreadState::joinThreadPool().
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

private:
    ProcessState();
    ~ProcessState() override;
    friend class sp<ProcessState>;
};

}  // namespace android
