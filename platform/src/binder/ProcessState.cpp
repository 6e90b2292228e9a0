#include <binder/ProcessState.h>

#include <binder/BinderDriver.h>
#include <binder/HostExtensions.h>

#include "ServiceManager.h"
#include "ThreadPool.h"
#include "kernel/KernelDriver.h"

namespace android {

// Each call goes to the driver chosen once, at the first self()
// (binder/BinderDriver.h): the kernel's, or the sockets' pool and services.
sp<ProcessState> ProcessState::self() {
    // Never destroyed: binder threads use it until the process ends.
    static const sp<ProcessState>* const process =
        (binderDriver(), new sp<ProcessState>(new ProcessState()));
    return *process;
}

ProcessState::ProcessState() = default;

ProcessState::~ProcessState() = default;

void ProcessState::startThreadPool() {
    if (KernelDriver* kernel = KernelDriver::self(); kernel != nullptr) {
        kernel->startThreadPool();
        return;
    }
    ThreadPool::self().start();
    ServiceManager::self().startServing();
}

status_t ProcessState::setThreadPoolMaxThreadCount(size_t maxThreads) {
    if (KernelDriver* kernel = KernelDriver::self(); kernel != nullptr) {
        return kernel->setMaxThreads(maxThreads);
    }
    ThreadPool::self().setMaxThreads(maxThreads);
    return NO_ERROR;
}

void hostext::withdrawServices() {
    // On the kernel driver a name goes with its binder, when the process ends.
    if (KernelDriver::self() != nullptr) return;
    ServiceManager::self().withdraw();
}

size_t hostext::threadPoolMaxThreadCount() {
    if (KernelDriver* kernel = KernelDriver::self(); kernel != nullptr) return kernel->maxThreads();
    return ThreadPool::self().maxThreads();
}

}  // namespace android
