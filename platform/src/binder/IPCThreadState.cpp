#include <binder/IPCThreadState.h>

#include <binder/HostExtensions.h>

#include <unistd.h>

#include <binder/ProcessState.h>

#include "ServiceManager.h"
#include "ThreadPool.h"
#include "kernel/KernelDriver.h"
#include "kernel/KernelThread.h"

namespace android {

namespace {

// A calling pid of kOwnProcess means the own process, looked up when asked,
// so that the answer stays right in a forked child.
constexpr pid_t kOwnProcess = -1;

}  // namespace

IPCThreadState* IPCThreadState::self() {
    static thread_local IPCThreadState state;
    return &state;
}

IPCThreadState::IPCThreadState() : mCallingPid(kOwnProcess), mCallingUid(0) {}

pid_t IPCThreadState::getCallingPid() const {
    return mCallingPid == kOwnProcess ? getpid() : mCallingPid;
}

uid_t IPCThreadState::getCallingUid() const {
    return mCallingPid == kOwnProcess ? getuid() : mCallingUid;
}

int64_t IPCThreadState::clearCallingIdentity() {
    const int64_t token =
        (static_cast<int64_t>(mCallingUid) << 32) | static_cast<uint32_t>(mCallingPid);
    mCallingPid = kOwnProcess;
    mCallingUid = 0;
    return token;
}

void IPCThreadState::restoreCallingIdentity(int64_t token) {
    mCallingPid = static_cast<pid_t>(static_cast<uint32_t>(token));
    mCallingUid = static_cast<uid_t>(static_cast<uint64_t>(token) >> 32);
}

void hostext::setCallingIdentity(IPCThreadState* state, pid_t pid, uid_t uid) {
    state->mCallingPid = pid;
    state->mCallingUid = uid;
}

void IPCThreadState::joinThreadPool(bool isMain) {
    (void)ProcessState::self();
    if (KernelDriver* kernel = KernelDriver::self(); kernel != nullptr) {
        kernel->joinThreadPool();
        KernelThread::self().loop(*kernel, isMain);
    }
    ServiceManager::self().startServing();
    ThreadPool::self().join();
}

void IPCThreadState::flushCommands() {
    // The kernel driver's thread may hold commands (a buffer to free); the
    // sockets' are written when they are made.
    if (KernelDriver* kernel = KernelDriver::self(); kernel != nullptr) {
        KernelThread::self().flush(*kernel);
    }
}

}  // namespace android
