#include "fmradio/ClientSlot.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "fmradio/ServiceState.h"

namespace fmradio {
namespace {

bool alive(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

Status checkClientSlot(const android::sp<android::IBinder>& service, std::chrono::seconds timeout,
                       std::string* unknown) {
    StateLines state;
    if (Status status = readServiceState(service, timeout, &state); !status.isOk()) {
        if (!service->isBinderAlive()) return status;
        *unknown = status.message;
        return Status::ok();
    }
    const std::string* client = findState(state, "client");
    const std::string* pidText = findState(state, "clientPid");
    if (client == nullptr || *client != "registered" || pidText == nullptr) return Status::ok();
    const long pid = std::strtol(pidText->c_str(), nullptr, 10);
    if (pid <= 0 || pid == getpid() || !alive(static_cast<pid_t>(pid))) return Status::ok();
    return Status::failed("the radio is in use by pid " + std::to_string(pid) +
                          "; `fmradio off` ends that session");
}

}  // namespace fmradio
