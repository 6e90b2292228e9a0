/*
 * Runs the program named by BINDER_PEER as a child process and reads its standard output line by
 * line through a pipe. The constructor spawns it, waitForLine consumes its output, and kill and
 * wait signal and reap it; the destructor kills and reaps a child that was not waited for. mReaped
 * guards the pid, since after reaping the system may give that number to another process.
 */
#include "Peer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

extern char** environ;

namespace {

constexpr std::chrono::seconds kLineBound{60};

}  // namespace

Peer::Peer(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both pipe ends close on exec, but the duplicate made here does not, so the child keeps only
    // its standard output.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<char*> argv;
    std::string program = BINDER_PEER;
    argv.push_back(program.data());
    std::vector<std::string> copies(args);
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment(env);
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        // The "=" is part of the comparison, so an extra "AB=1" does not replace an inherited "A".
        for (const std::string& extra : env)
            replaced |= extra.compare(0, name.size() + 1, name + "=") == 0;
        if (!replaced) environment.push_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    if (posix_spawn(&mPid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) {
        mPid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held this write end, read would never report the end of the child's output.
    close(out[1]);
    mOut = out[0];
}

Peer::~Peer() {
    if (mPid > 0 && !mReaped) {
        ::kill(mPid, SIGKILL);
        waitpid(mPid, nullptr, 0);
    }
    if (mOut >= 0) close(mOut);
}

// Lines before the match are dropped, and those after it stay buffered for the next call.
bool Peer::waitForLine(const std::string& prefix, std::string* line) {
    const auto deadline = std::chrono::steady_clock::now() + kLineBound;
    for (;;) {
        for (size_t end; (end = mBuffered.find('\n')) != std::string::npos;) {
            std::string next = mBuffered.substr(0, end);
            mBuffered.erase(0, end + 1);
            if (next.compare(0, prefix.size(), prefix) == 0) {
                if (line != nullptr) *line = next;
                return true;
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (mOut < 0 || left.count() <= 0) return false;
        pollfd fd{mOut, POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
        char chunk[256];
        const ssize_t n = read(mOut, chunk, sizeof(chunk));
        if (n <= 0) return false;
        mBuffered.append(chunk, static_cast<size_t>(n));
    }
}

void Peer::kill(int signal) {
    if (mPid > 0 && !mReaped) ::kill(mPid, signal);
}

int Peer::wait() {
    if (mPid <= 0 || mReaped) return -1;
    int status = 0;
    if (waitpid(mPid, &status, 0) != mPid) return -1;
    mReaped = true;
    // A child ended by a signal has no exit code and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
