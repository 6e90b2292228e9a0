/*
 * Starts copies of the running executable as children and ends them again. spawn() opens a socket
 * pair, forks and execs the same binary with a role flag; in the new process runRole() recognises
 * the flag and runs the role's body. The parent's Child then owns the pid and its end of the
 * channel until kill() or stop() gives both up.
 */
#include "common/Children.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/Clock.h"
#include "common/Placement.h"

extern char** environ;

namespace fmbench {

namespace {

constexpr const char* kRoleFlag = "--fm_role=";

// Waits for `pid` to end, at most `ms`; true once it has been reaped.
bool reapWithin(pid_t pid, int ms) {
    // Polls every 5 ms. A bound of 0 still checks once, then sleeps 5 ms before giving up. ECHILD
    // means there is nothing left to reap, so it counts as ended.
    for (int waited = 0; waited <= ms; waited += 5) {
        const pid_t done = waitpid(pid, nullptr, WNOHANG);
        if (done == pid || (done < 0 && errno == ECHILD)) return true;
        usleep(5000);
    }
    return false;
}

// The inherited environment with `overrides` ("NAME=value") put in.
std::vector<std::string> childEnvironment(const std::vector<std::string>& overrides) {
    std::vector<std::string> variables = overrides;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string inherited(*variable);
        // The name keeps its '=', so that an override of FOO= does not also drop an inherited
        // FOOBAR=.
        const std::string name = inherited.substr(0, inherited.find('=') + 1);
        bool replaced = false;
        for (const std::string& given : overrides) replaced = replaced || given.rfind(name, 0) == 0;
        if (!replaced) variables.push_back(inherited);
    }
    return variables;
}

}  // namespace

std::unique_ptr<Child> Child::spawn(const Role& role, const std::vector<int>& extraFds,
                                    const std::vector<std::string>& environment) {
    int channel[2];
    // Close-on-exec keeps the parent's end out of every child; a copy held there would keep the
    // channel open after the parent closed its own.
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, channel) != 0) {
        std::fprintf(stderr, "bench: socketpair for %s: %s\n", role.name, std::strerror(errno));
        return nullptr;
    }
    // Everything the child needs is prepared here: after fork it only
    // rearranges descriptors and execs.
    std::string exe(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", exe.data(), exe.size() - 1);
    if (length <= 0) {
        std::fprintf(stderr, "bench: /proc/self/exe: %s\n", std::strerror(errno));
        close(channel[0]);
        close(channel[1]);
        return nullptr;
    }
    // readlink() adds no terminator, so the string is cut to the returned length.
    exe.resize(static_cast<size_t>(length));
    const std::string flag = std::string(kRoleFlag) + role.name;
    char* argv[] = {exe.data(), const_cast<char*>(flag.c_str()), nullptr};
    std::vector<std::string> variables = childEnvironment(environment);
    // Points into the strings of `variables`, which must not change from here until execve().
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::vector<int> wanted{channel[1]};
    wanted.insert(wanted.end(), extraFds.begin(), extraFds.end());
    // Sized before the fork, so the child need not allocate.
    std::vector<int> moved(wanted.size());

    const pid_t pid = fork();
    if (pid < 0) {
        std::fprintf(stderr, "bench: fork for %s: %s\n", role.name, std::strerror(errno));
        close(channel[0]);
        close(channel[1]);
        return nullptr;
    }
    if (pid == 0) {
        placeChild();
        // Out of the way of the targets first, then into place (dup2 clears
        // close-on-exec on the target).
        for (size_t i = 0; i < wanted.size(); ++i) moved[i] = fcntl(wanted[i], F_DUPFD_CLOEXEC, 64);
        // Entry i lands on kControlFd + i: the channel on 3, the extras from 4 up. Without the
        // detour above 64, placing one descriptor could overwrite another still to be moved.
        for (size_t i = 0; i < moved.size(); ++i) dup2(moved[i], kControlFd + static_cast<int>(i));
        execve(exe.c_str(), argv, envp.data());
        // Reached only if execve() fails; _exit() skips the parent's exit handlers and buffered
        // output.
        _exit(127);
    }
    // With this copy closed, the parent's receive reports the end of the channel once the child is
    // gone.
    close(channel[1]);
    return std::unique_ptr<Child>(new Child(pid, channel[0]));
}

Child::~Child() {
    stop();
}

int64_t Child::kill() {
    const int64_t sent = nowNs();
    if (mPid > 0) {
        ::kill(mPid, SIGKILL);
        waitpid(mPid, nullptr, 0);
        // Clearing the pid keeps the destructor's stop() from signalling a process that has since
        // been given the same number.
        mPid = -1;
    }
    if (mControl >= 0) close(mControl);
    mControl = -1;
    return sent;
}

void Child::stop() {
    if (mControl >= 0) close(mControl);
    mControl = -1;
    if (mPid <= 0) return;
    if (!reapWithin(mPid, 0)) {
        ::kill(mPid, SIGTERM);
        if (!reapWithin(mPid, 2000)) {
            ::kill(mPid, SIGKILL);
            waitpid(mPid, nullptr, 0);
        }
    }
    mPid = -1;
}

bool runRole(int argc, char** argv, const std::vector<Role>& roles, int* status) {
    const size_t flagLength = std::strlen(kRoleFlag);
    if (argc < 2 || std::strncmp(argv[1], kRoleFlag, flagLength) != 0) return false;
    const char* wanted = argv[1] + flagLength;
    for (const Role& role : roles) {
        if (std::strcmp(role.name, wanted) != 0) continue;
        // The death signal covers only a parent that dies after this call; the getppid() check
        // catches one already gone, its child handed to process 1.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        *status = getppid() == 1 ? 1 : role.main();
        return true;
    }
    std::fprintf(stderr, "bench: no role %s\n", wanted);
    *status = 2;
    return true;
}

}  // namespace fmbench
