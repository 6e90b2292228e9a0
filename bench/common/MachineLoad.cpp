/*
 * Estimates how many cores other work keeps busy, from the difference between two snapshots of
 * cumulative tick counters. Each snapshot pairs the machine's busy ticks with those of this
 * process group and the children it has reaped. The waiting loop takes such pairs one window apart
 * and compares the result with a limit read from the environment. Callers can bracket their own
 * work with two snapshots in the same way.
 */
#include "common/MachineLoad.h"

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "common/Clock.h"

namespace fmbench {

namespace {

constexpr double kDefaultQuietCores = 1.0;
constexpr long kDefaultQuietWaitSeconds = 300;
constexpr std::chrono::seconds kWindow{1};

// Reads only the first line of /proc/stat, the sum over all CPUs. The order of extraction must
// match the kernel's column order, so idle and iowait are read just to reach the columns behind
// them. The guest columns that follow are left out because user and nice already include them.
uint64_t machineBusyTicks() {
    std::ifstream stat("/proc/stat");
    std::string label;
    uint64_t user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
    stat >> label >> user >> nice >> system >> idle >> iowait >> irq >> softirq >> steal;
    return user + nice + system + irq + softirq + steal;
}

// utime + stime of /proc/<pid>/stat when the process is in `group`.
uint64_t ticksInGroup(const char* pid, pid_t group) {
    std::ifstream file(std::string("/proc/") + pid + "/stat");
    std::string line;
    // A process may exit between the directory listing and this open; it then counts as 0.
    if (!std::getline(file, line)) return 0;
    // The name in parentheses may hold spaces and parentheses itself.
    const size_t nameEnd = line.rfind(')');
    if (nameEnd == std::string::npos) return 0;
    std::istringstream fields(line.substr(nameEnd + 1));
    std::vector<std::string> field;
    std::string one;
    while (field.size() < 13 && fields >> one) field.push_back(one);
    // From the state on: pgrp is the third field, utime and stime the 12th and 13th.
    if (field.size() < 13 || std::atol(field[2].c_str()) != group) return 0;
    return std::strtoull(field[11].c_str(), nullptr, 10) +
           std::strtoull(field[12].c_str(), nullptr, 10);
}

// Converts to clock ticks so the result can be added to the /proc figures: at 100 ticks a second,
// 1.25 s becomes 125.
uint64_t reapedChildrenTicks() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const double seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return static_cast<uint64_t>(seconds * static_cast<double>(sysconf(_SC_CLK_TCK)));
}

// Once a child is waited for, its /proc entry is gone and its time appears in the reaped total
// instead, so both sources are needed.
uint64_t ownTicks() {
    const pid_t group = getpgrp();
    uint64_t ticks = reapedChildrenTicks();
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return ticks;
    while (dirent* entry = readdir(proc)) {
        // Process directories are the entries whose names start with a digit.
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        ticks += ticksInGroup(entry->d_name, group);
    }
    closedir(proc);
    return ticks;
}

double environmentNumber(const char* name, double fallback) {
    const char* text = getenv(name);
    if (text == nullptr || *text == '\0') return fallback;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    // Text left after the number, as in "2x", is refused. The negated comparison also refuses NaN,
    // which strtod accepts.
    if (*end != '\0' || !(value >= 0)) {
        std::fprintf(stderr, "bench: %s=%s is not a number >= 0; using %g\n", name, text, fallback);
        return fallback;
    }
    return value;
}

}  // namespace

CpuSample sampleCpu() {
    CpuSample sample;
    sample.ns = nowNs();
    sample.machineBusyTicks = machineBusyTicks();
    sample.ownTicks = ownTicks();
    return sample;
}

double otherBusyCores(const CpuSample& before, const CpuSample& after) {
    const double seconds = static_cast<double>(after.ns - before.ns) / 1e9;
    // Guards the division below when no time has passed between the samples.
    if (seconds <= 0) return 0;
    const double machine = static_cast<double>(after.machineBusyTicks - before.machineBusyTicks);
    const double own = static_cast<double>(after.ownTicks - before.ownTicks);
    // Per-process ticks are sampled at a different moment from the
    // machine's, so a quiet machine may come out a little below zero.
    const double others = std::max(0.0, machine - own);
    // At 100 ticks a second, 500 machine ticks and 300 own ticks over 2 s give 200 / 100 / 2 = 1.0
    // core.
    return others / static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds;
}

// A fractional wait is cut to whole seconds: 2.5 becomes 2.
QuietPolicy quietPolicy() {
    return {environmentNumber("FM_BENCH_QUIET_CORES", kDefaultQuietCores),
            std::chrono::seconds(
                static_cast<long>(environmentNumber("FM_BENCH_QUIET_WAIT", kDefaultQuietWaitSeconds)))};
}

// The deadline is checked after a window, so even a zero bound measures one full window, and the
// wait can overrun its bound by about that much.
double waitForQuiet(const QuietPolicy& policy) {
    const int64_t deadline = nowNs() + std::chrono::nanoseconds(policy.waitBound).count();
    bool told = false;
    while (true) {
        const CpuSample before = sampleCpu();
        std::this_thread::sleep_for(kWindow);
        const double others = otherBusyCores(before, sampleCpu());
        if (others <= policy.maxOtherCores || nowNs() >= deadline) return others;
        if (!told) {
            std::printf("bench: waiting up to %lld s for quiet (%s)\n",
                        static_cast<long long>(policy.waitBound.count()), describeLoad(others).c_str());
            told = true;
        }
    }
}

std::string describeLoad(double otherCores) {
    double loadAverage = 0;
    // Takes the first field, the one-minute average.
    std::ifstream("/proc/loadavg") >> loadAverage;
    char text[96];
    std::snprintf(text, sizeof text, "%.2f cores busy with other work, load average %.2f", otherCores,
                  loadAverage);
    return text;
}

}  // namespace fmbench
