// IPCThreadState: the per-thread side of binder.
//
// Inside an incoming transaction, getCallingPid() and getCallingUid() name
// the process that sent it (from the connection's peer credentials); outside
// one, and for calls made within the process, they name the own process.
// joinThreadPool() makes the calling thread a binder thread for the life of
// the process, and publishes the process's services like startThreadPool().
// flushCommands() has nothing to do: every command is sent when it is made.
#pragma once

#include <sys/types.h>

#include <cstdint>

namespace android {

class IPCThreadState;

namespace hostext {
void setCallingIdentity(IPCThreadState* state, pid_t pid, uid_t uid);
}  // namespace hostext

class IPCThreadState {
public:
    static IPCThreadState* self();

    pid_t getCallingPid() const;
    uid_t getCallingUid() const;
    // Makes the caller's identity the own process's until restored.
    int64_t clearCallingIdentity();
    void restoreCallingIdentity(int64_t token);

    void joinThreadPool(bool isMain = true);
    void flushCommands();

private:
    // The transport sets the identity (binder/HostExtensions.h).
    friend void hostext::setCallingIdentity(IPCThreadState* state, pid_t pid, uid_t uid);

    IPCThreadState();
    pid_t mCallingPid;
    uid_t mCallingUid;
};

}  // namespace android
