// ProcStats: what the kernel counts for each thread of a process, read from
// /proc/<pid>/task/<tid>/: its name (comm), its context switches (status:
// voluntary_ctxt_switches + nonvoluntary_ctxt_switches, each one a time the
// thread left the CPU, so a thread that sleeps and wakes n times has n), its
// CPU time (schedstat: nanoseconds run) and, where the kernel keeps I/O
// accounting, its read system calls (io: syscr; read and readv, not recv).
//
// Reading another process's files does not wake it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace fmbench {

struct ThreadStat {
    pid_t tid = 0;
    std::string name;
    uint64_t switches = 0;
    uint64_t runNs = 0;
    uint64_t reads = 0;
    bool readsCounted = false;
};

// Every thread of `pid`; empty when the process is gone.
std::vector<ThreadStat> readThreads(pid_t pid);

// The switches and CPU time of the threads of `pid` whose name starts with
// `prefix` (all of them for an empty prefix), summed.
ThreadStat totalOf(pid_t pid, const std::string& prefix);

// The state letter of thread `tid` of `pid` (R running, S asleep...); '?'
// when it is gone.
char threadState(pid_t pid, pid_t tid);

struct ThreadActivity {
    std::string name;
    pid_t tid = 0;
    uint64_t switches = 0;
    uint64_t runNs = 0;
    uint64_t reads = 0;
    bool readsCounted = false;
};

// What each thread did between two readings: threads present only in
// `after` count from zero; threads that ended in between are lost with
// their counts (the caller looks at a process that is meant to be idle).
std::vector<ThreadActivity> activityBetween(const std::vector<ThreadStat>& before,
                                            const std::vector<ThreadStat>& after);

}  // namespace fmbench
