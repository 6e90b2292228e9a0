/*
 * Counts the descriptors, threads and memory of a process by reading /proc as text. A shared
 * directory lister feeds the descriptor and thread counts, while names, system calls and memory
 * come from small files parsed per thread or per process. The functions share no state, so each
 * call is a fresh snapshot.
 */
#include "ProcCounts.h"

#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace proctest {

namespace {

// The names in a /proc directory, "." and ".." left out; false where
// it cannot be read.
bool listEntries(const char* path, std::vector<std::string>* names) {
    DIR* dir = opendir(path);
    if (dir == nullptr) return false;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.') names->emplace_back(entry->d_name);
    }
    closedir(dir);
    return true;
}

}  // namespace

int openDescriptors() {
    std::vector<std::string> fds;
    // The listing's own descriptor is among them.
    return listEntries("/proc/self/fd", &fds) ? static_cast<int>(fds.size()) - 1 : -1;
}

int threads() {
    std::vector<std::string> tids;
    return listEntries("/proc/self/task", &tids) ? static_cast<int>(tids.size()) : -1;
}

std::vector<pid_t> threadsNamed(const std::string& name) {
    std::vector<std::string> tids;
    std::vector<pid_t> named;
    if (!listEntries("/proc/self/task", &tids)) return named;
    for (const std::string& tid : tids) {
        // A thread may end between the listing and this open; getline then fails and the thread is
        // left out. The kernel keeps 15 characters of a name, so a longer one matches nothing.
        std::ifstream comm("/proc/self/task/" + tid + "/comm");
        std::string threadName;
        if (std::getline(comm, threadName) && threadName == name) named.push_back(atoi(tid.c_str()));
    }
    return named;
}

bool waitsInSystemCall(pid_t tid, long number) {
    // The call's number first, then its arguments; "running" while it runs.
    std::ifstream call("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long current = -1;
    // The stream is tested first: a failed parse of "running" stores 0, which is itself a call
    // number (read on x86-64).
    return (call >> current) && current == number;
}

int openDescriptorsOf(pid_t pid) {
    std::vector<std::string> fds;
    const std::string path = "/proc/" + std::to_string(pid) + "/fd";
    return listEntries(path.c_str(), &fds) ? static_cast<int>(fds.size()) : -1;
}

long residentKiBOf(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

}  // namespace proctest
