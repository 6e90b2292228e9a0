/*
 * Turns the per-thread files under /proc into records that can be summed by name prefix or
 * subtracted between two readings. The counters are cumulative since each thread started, so a
 * single reading says little about an interval. Threads are matched across readings by tid, not by
 * name, since several may share one.
 */
#include "common/ProcStats.h"

#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fmbench {

namespace {

bool readThread(const std::string& dir, ThreadStat* stat) {
    std::ifstream comm(dir + "/comm");
    // Reads the whole line because a thread name may contain spaces.
    if (!std::getline(comm, stat->name)) return false;

    std::ifstream status(dir + "/status");
    std::string line;
    bool seen = false;
    while (std::getline(status, line)) {
        std::istringstream fields(line);
        std::string key;
        uint64_t value = 0;
        fields >> key >> value;
        if (key == "voluntary_ctxt_switches:" || key == "nonvoluntary_ctxt_switches:") {
            stat->switches += value;
            seen = true;
        }
    }

    // The read calls a thread made (not recv and the like): present where
    // the kernel keeps I/O accounting.
    std::ifstream io(dir + "/io");
    // If the io file cannot be read, the loop does not run: readsCounted stays false and the
    // thread is still reported.
    while (std::getline(io, line)) {
        std::istringstream fields(line);
        std::string key;
        fields >> key;
        if (key == "syscr:" && (fields >> stat->reads)) stat->readsCounted = true;
    }

    std::ifstream schedstat(dir + "/schedstat");
    // A thread without a run time or switch counts is rejected, which also covers one that ends
    // while its files are being read.
    return (schedstat >> stat->runNs) && seen;
}

}  // namespace

std::vector<ThreadStat> readThreads(pid_t pid) {
    std::vector<ThreadStat> threads;
    const std::string taskDir = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(taskDir.c_str());
    if (dir == nullptr) return threads;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        ThreadStat stat;
        stat.tid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (readThread(taskDir + "/" + entry->d_name, &stat)) threads.push_back(stat);
    }
    closedir(dir);
    return threads;
}

ThreadStat totalOf(pid_t pid, const std::string& prefix) {
    ThreadStat total;
    total.name = prefix;
    for (const ThreadStat& thread : readThreads(pid)) {
        // Matches at position 0 only, so an empty prefix accepts every name.
        if (thread.name.rfind(prefix, 0) != 0) continue;
        total.switches += thread.switches;
        total.runNs += thread.runNs;
    }
    return total;
}

char threadState(pid_t pid, pid_t tid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/stat");
    std::string line;
    if (!std::getline(file, line)) return '?';
    // The state follows the name, which is in parentheses and may hold them.
    const size_t nameEnd = line.rfind(')');
    // The state letter sits two places after the closing parenthesis, past one space: "7 (a) b) S
    // 1" gives 'S'.
    return nameEnd != std::string::npos && nameEnd + 2 < line.size() ? line[nameEnd + 2] : '?';
}

std::vector<ThreadActivity> activityBetween(const std::vector<ThreadStat>& before,
                                            const std::vector<ThreadStat>& after) {
    std::vector<ThreadActivity> activity;
    for (const ThreadStat& now : after) {
        // Starts from the later totals and subtracts the earlier ones if the tid is found: 120
        // switches after 100 leaves 20.
        ThreadActivity one{now.name, now.tid, now.switches, now.runNs, now.reads, now.readsCounted};
        for (const ThreadStat& then : before) {
            if (then.tid != now.tid) continue;
            one.switches -= then.switches;
            one.runNs -= then.runNs;
            one.reads -= then.reads;
        }
        activity.push_back(one);
    }
    return activity;
}

}  // namespace fmbench
