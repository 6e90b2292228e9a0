/*
 * Splits the CPUs this process may use into a client set and a children set, kept in file-wide
 * state. That state is filled in before any child is placed, and a forked child finds its set in
 * the memory it inherited.
 */
#include "common/Placement.h"

#include <sched.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace fmbench {

namespace {

bool gPinned = false;
cpu_set_t gClient;
cpu_set_t gChildren;

// "0-6,9" for the CPUs of `set`.
std::string cpuList(const cpu_set_t& set) {
    std::string text;
    // Each pass writes one run and then jumps to its end: CPUs 0, 1, 2 and 5 give "0-2,5".
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &set)) continue;
        int last = cpu;
        while (last + 1 < CPU_SETSIZE && CPU_ISSET(last + 1, &set)) ++last;
        if (!text.empty()) text += ",";
        text += std::to_string(cpu);
        if (last > cpu) text += "-" + std::to_string(last);
        cpu = last;
    }
    return text;
}

}  // namespace

void placeRun() {
    const char* pin = getenv("FM_BENCH_PIN");
    if (pin == nullptr || std::strcmp(pin, "1") != 0) return;
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) cpus.push_back(cpu);
    }
    if (cpus.empty()) return;
    CPU_ZERO(&gClient);
    CPU_ZERO(&gChildren);
    // An odd count leaves the extra CPU to the children: of 5, the client gets 2 and they get 3.
    const size_t clientCount = cpus.size() > 1 ? cpus.size() / 2 : 1;
    for (size_t i = 0; i < cpus.size(); ++i) {
        CPU_SET(cpus[i], i < clientCount ? &gClient : &gChildren);
    }
    if (cpus.size() == 1) CPU_SET(cpus[0], &gChildren);
    if (sched_setaffinity(0, sizeof gClient, &gClient) != 0) {
        std::perror("bench: cannot pin the client");
        return;
    }
    // Set only once the client is pinned, so after a failure children are not pinned either.
    gPinned = true;
}

void placeChild() {
    if (gPinned) sched_setaffinity(0, sizeof gChildren, &gChildren);
}

std::string describePlacement() {
    if (!gPinned) return "not pinned";
    return "client on CPUs " + cpuList(gClient) + ", children on CPUs " + cpuList(gChildren);
}

}  // namespace fmbench
