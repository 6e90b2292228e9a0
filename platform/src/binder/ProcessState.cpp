#include <binder/ProcessState.h>

#include <binder/HostExtensions.h>

#include "ServiceManager.h"
#include "ThreadPool.h"

namespace android {

sp<ProcessState> ProcessState::self() {
    // Never destroyed: binder threads use it until the process ends.
    static const sp<ProcessState>* const process = new sp<ProcessState>(new ProcessState());
    return *process;
}

ProcessState::ProcessState() = default;

ProcessState::~ProcessState() = default;

void ProcessState::startThreadPool() {
    ThreadPool::self().start();
    ServiceManager::self().startServing();
}

status_t ProcessState::setThreadPoolMaxThreadCount(size_t maxThreads) {
    ThreadPool::self().setMaxThreads(maxThreads);
    return NO_ERROR;
}

void hostext::withdrawServices() {
    ServiceManager::self().withdraw();
}

size_t hostext::threadPoolMaxThreadCount() {
    return ThreadPool::self().maxThreads();
}

}  // namespace android
