#include "ProcCounts.h"

#include <dirent.h>

#include <cstdlib>
#include <fstream>

namespace proctest {

namespace {

// The names in a /proc/self directory, "." and ".." left out; false where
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
    return (call >> current) && current == number;
}

}  // namespace proctest
