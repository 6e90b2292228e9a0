// Children: the processes a benchmark starts, each running one role of this
// same executable (a service host, a raw socket peer, a client to be
// killed...), started fresh with fork and exec so that none inherits the
// parent's threads or binder state.
//
// A child gets its end of a control channel (a SOCK_SEQPACKET socket, see
// Control.h) as fd 3 and any further descriptors handed to spawn() as 4, 5...
// and runs on the children's CPUs (Placement.h).
// It dies with the thread that started it (PR_SET_PDEATHSIG: start children
// from threads that outlive them) and when its control channel closes, as
// its role decides. Every child is reaped: stop() or the
// destructor closes the control channel, sends SIGTERM, waits at most two
// seconds and then kills it.
//
// A program lists the roles its children may play (Main.h); runRole() runs
// the one asked for on the command line, before anything else.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace fmbench {

constexpr int kControlFd = 3;
constexpr int kFirstExtraFd = 4;

// A role's body: runs in the child with its control channel on kControlFd;
// its result is the process's exit status.
struct Role {
    const char* name;
    int (*main)();
};

class Child {
public:
    // Null when the process could not be started (the reason is printed).
    // `environment` ("NAME=value") is added to, or replaces in, what the
    // child inherits.
    static std::unique_ptr<Child> spawn(const Role& role, const std::vector<int>& extraFds = {},
                                        const std::vector<std::string>& environment = {});
    ~Child();

    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return mPid; }
    int control() const { return mControl; }

    // SIGKILL now, then reap; returns the time the signal was sent (nowNs()).
    int64_t kill();
    void stop();

private:
    Child(pid_t pid, int control) : mPid(pid), mControl(control) {}

    pid_t mPid;
    int mControl;
};

// When argv asks for a role (--fm_role=NAME), runs it from `roles` and
// returns true with its exit status in *status.
bool runRole(int argc, char** argv, const std::vector<Role>& roles, int* status);

}  // namespace fmbench
