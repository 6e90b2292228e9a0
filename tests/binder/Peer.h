// Peer: a binder_peer process that a test starts and talks to.
//
// Its standard output comes back through a pipe, read line by line with a
// generous bound. The destructor kills and reaps a peer that still runs, so
// no test leaves one behind.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class Peer {
public:
    // `env` adds or replaces "NAME=value" entries of this process's environment.
    explicit Peer(const std::vector<std::string>& args, const std::vector<std::string>& env = {});
    ~Peer();
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    pid_t pid() const { return mPid; }
    // The next line that starts with `prefix`, skipping others; false when
    // the peer ends or the bound runs out first.
    bool waitForLine(const std::string& prefix, std::string* line = nullptr);
    void kill(int signal);
    // Waits for the peer to end; its exit status, or -1 when killed.
    int wait();

private:
    pid_t mPid = -1;
    int mOut = -1;
    std::string mBuffered;
    bool mReaped = false;
};
