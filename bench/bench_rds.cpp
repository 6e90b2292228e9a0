// bench_rds: what relaying RDS costs the service's process on the tuner's
// own clock, the figure that counts on a device's battery.
//
// 10 RdsAtRate: the simulated tuner sends RDS groups at the nominal rate
//    (11.4 groups/s) and at ten times it, and the service relays each to the
//    listener in another process. Per relayed group: the CPU time and the
//    context switches (wake-ups) of the service's own threads, and the
//    device reads its RdsThread made. Against RawRelayAtRate: at the same
//    rate, a bare thread that reads each group off a socket pair and sends
//    it on (one raw read plus one raw send), its CPU time per group. The
//    wake-ups are held against the device reads: one wake-up per read.
//
// Threads are followed by their kernel ids, not their names: a host build of
// libutils names no thread, so the service's threads carry whatever name
// they inherited. The service's threads are all of the host's but two: its
// main thread, which answers the benchmark, and the simulator's (named by
// the simulator itself), which stands for the driver; the binder pool, the
// RdsThread and the worker remain. The RdsThread is the thread the
// simulator saw read RDS last, which the host reports (kHostRdsReader).
//
// A window starts and ends with the relaying thread asleep in its read and
// nothing on its way, so what it did for the window's groups is all in it:
// the service's window ends with a marker group written after the rate is
// set to 0, whose arrival says every group before it arrived (one-way calls
// keep their order); the marker is counted as one of the window's groups.
// The allocations per group are bench_service's figure 5: here the
// simulator's own thread, which stands for the driver, would be counted
// with the service's.
#include <unistd.h>

#include <tuner-sim/Simulator.h>

#include <thread>

#include "baselines/RawPeers.h"
#include "common/Clock.h"
#include "common/Fixture.h"
#include "common/Main.h"
#include "common/ProcStats.h"
#include "common/Tuning.h"
#include "host/HostProtocol.h"
#include "host/ServiceClient.h"
#include "host/ServiceHost.h"
#include "host/WireSizes.h"

namespace fmbench {

namespace {

// The benchmarks' argument: groups per second, in tenths.
constexpr int kNominalRate = 114;
constexpr int kTenTimesRate = 1140;
// Windows of seconds, not Tuning's fractions of one: fewer rounds keep the
// program near a minute.
constexpr double kWindowSeconds = 3;
constexpr int kRounds = 5;
constexpr std::chrono::milliseconds kSettleBound{2000};

struct Fixtures {
    Fixture<RelayPeer> relay;
    Fixture<ServiceClient> service;
    bool rdsStarted = false;
};

// Never destroyed: teardown() ends the children before the statics go.
Fixtures& fixtures() {
    static Fixtures* instance = new Fixtures;
    return *instance;
}

RelayPeer* relay() {
    return fixtures().relay.get([] { return RelayPeer::start(wireSizes().rdsGroup); });
}

ServiceClient* service() {
    return fixtures().service.get([] { return ServiceClient::start(); });
}

uint32_t groupsPerWindow(const benchmark::State& state) {
    return static_cast<uint32_t>(static_cast<double>(state.range(0)) / 10.0 * kWindowSeconds);
}

// Polls `holds` until it is true, for kSettleBound at most.
template <typename Condition>
bool settles(Condition holds) {
    const int64_t deadline = nowNs() + std::chrono::nanoseconds(kSettleBound).count();
    while (!holds()) {
        if (nowNs() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Waits until thread `tid` of `pid` is asleep: a thread woken by a write is
// made runnable within that write, so one found asleep after the last write
// has done all it was handed.
bool waitUntilAsleep(pid_t pid, pid_t tid) {
    return settles([&] { return threadState(pid, tid) == 'S'; });
}

// The relay peer's thread, which names itself once it runs; 0 when it does
// not come.
pid_t rawRelayThread(pid_t pid) {
    pid_t found = 0;
    settles([&] {
        for (const ThreadStat& thread : readThreads(pid)) {
            if (thread.name == kRawRelayName) found = thread.tid;
        }
        return found != 0;
    });
    return found;
}

struct Activity {
    uint64_t switches = 0;
    uint64_t runNs = 0;
    uint64_t reads = 0;
    bool readsCounted = false;
};

// What the threads that `counted` picks did between two readings; the reads
// are those of thread `reader`.
template <typename Counted>
Activity activityOf(const std::vector<ThreadStat>& before, const std::vector<ThreadStat>& after,
                    Counted counted, pid_t reader) {
    Activity total;
    for (const ThreadActivity& thread : activityBetween(before, after)) {
        if (!counted(thread)) continue;
        total.switches += thread.switches;
        total.runNs += thread.runNs;
        if (thread.tid != reader) continue;
        total.reads += thread.reads;
        total.readsCounted = thread.readsCounted;
    }
    return total;
}

void report(benchmark::State& state, const Activity& activity, uint64_t groups) {
    if (groups == 0) return state.SkipWithError("no group was relayed");
    const double count = static_cast<double>(groups);
    state.counters["cpu_us_per_group"] = static_cast<double>(activity.runNs) / 1e3 / count;
    state.counters["wakeups_per_group"] = static_cast<double>(activity.switches) / count;
    if (activity.readsCounted) {
        state.counters["reads_per_group"] = static_cast<double>(activity.reads) / count;
    }
}

void RawRelayAtRate(benchmark::State& state) {
    RelayPeer* peer = relay();
    if (peer == nullptr) return state.SkipWithError("the relay peer did not start");
    const uint32_t groups = groupsPerWindow(state);
    const std::chrono::nanoseconds period(
        static_cast<int64_t>(1e10 / static_cast<double>(state.range(0))));
    for (auto _ : state) {
        const pid_t pid = peer->pid();
        const pid_t relaying = rawRelayThread(pid);
        if (relaying == 0 || !waitUntilAsleep(pid, relaying)) {
            return state.SkipWithError("the relay is busy");
        }
        const std::vector<ThreadStat> before = readThreads(pid);
        if (!peer->relayPaced(groups, period) || !waitUntilAsleep(pid, relaying)) {
            return state.SkipWithError("a group was lost");
        }
        const auto isRelay = [relaying](const ThreadActivity& t) { return t.tid == relaying; };
        report(state, activityOf(before, readThreads(pid), isRelay, relaying), groups);
    }
}

bool setRate(ServiceClient& client, uint32_t tenths) {
    Message reply;
    return client.ask(kHostSetRdsRate, tenths, &reply) && reply.a == 1;
}

// The thread of the latest RDS read in the host; 0 when none has read yet
// or the host did not answer.
pid_t rdsReader(ServiceClient& client) {
    Message reply;
    return client.ask(kHostRdsReader, 0, &reply) ? static_cast<pid_t>(reply.a) : 0;
}

// RDS is switched on once and left on (see bench_events' RdsRelay for why);
// the rate alone starts and stops the groups. Started once its thread reads.
bool startRds(ServiceClient& client) {
    Fixtures& f = fixtures();
    if (!f.rdsStarted) f.rdsStarted = setRate(client, 0) && client.service().enableRds();
    return f.rdsStarted && settles([&] { return rdsReader(client) != 0; });
}

void RdsAtRate(benchmark::State& state) {
    ServiceClient* client = service();
    if (client == nullptr) return state.SkipWithError("the service host did not start");
    if (!startRds(*client)) return state.SkipWithError("RDS did not start");
    const pid_t host = client->host().pid();
    Arrivals& groups = client->listener().groups();
    const uint32_t wanted = groupsPerWindow(state);
    const std::chrono::milliseconds bound(static_cast<int64_t>(kWindowSeconds * 1000) + 2000);
    const auto isService = [host](const ThreadActivity& t) {
        return t.tid != host && t.name != tunersim::kDeviceThreadName;
    };
    for (auto _ : state) {
        const pid_t reader = rdsReader(*client);
        if (reader == 0 || !waitUntilAsleep(host, reader)) {
            return state.SkipWithError("the RdsThread is busy");
        }
        const std::vector<ThreadStat> before = readThreads(host);
        const uint64_t first = groups.count();
        Message last;
        const uint64_t marked = client->listener().markers().count() + 1;
        const bool delivered = setRate(*client, static_cast<uint32_t>(state.range(0))) &&
                               groups.waitFor(first + wanted, bound);
        // Stopped whatever happened, so that no later run meets a busy host.
        const bool stopped = setRate(*client, 0);
        if (!delivered || !stopped || !client->ask(kHostInjectMarker, 0, &last) || last.b < 1) {
            return state.SkipWithError("the tuner did not deliver");
        }
        if (!client->listener().markers().waitFor(marked, kSettleBound) ||
            !waitUntilAsleep(host, reader)) {
            return state.SkipWithError("a group was lost");
        }
        const std::vector<ThreadStat> after = readThreads(host);
        if (rdsReader(*client) != reader) {
            return state.SkipWithError("another thread took over the RDS reads");
        }
        const uint64_t relayed = groups.count() - first;
        report(state, activityOf(before, after, isService, reader), relayed);
    }
}

BENCHMARK(RawRelayAtRate)->Arg(kNominalRate)->Arg(kTenTimesRate)->Iterations(1)->UseRealTime();
BENCHMARK(RdsAtRate)->Arg(kNominalRate)->Arg(kTenTimesRate)->Iterations(1)->UseRealTime();

std::vector<Row> rows(const Results& results) {
    std::vector<Row> table;
    for (int rate : {kNominalRate, kTenTimesRate}) {
        char at[32];
        std::snprintf(at, sizeof at, " at %.1f groups/s", rate / 10.0);
        const std::string suffix = "/" + std::to_string(rate);
        const Stat cpu = results.counter("RdsAtRate" + suffix, "cpu_us_per_group");
        const Stat raw = results.counter("RawRelayAtRate" + suffix, "cpu_us_per_group");
        const Ratio cost = ratioOf(cpu, raw);
        table.push_back(ratioRow("10", std::string("service CPU per RDS group") + at, cpu,
                                 "raw read + send", raw, "us", cost, "<= 2x", cost.median <= 2.0));
        const Stat wakeups = results.counter("RdsAtRate" + suffix, "wakeups_per_group");
        const Stat reads = results.counter("RdsAtRate" + suffix, "reads_per_group");
        const Ratio perRead = ratioOf(wakeups, reads);
        table.push_back(ratioRow("10", std::string("service wake-ups per RDS group") + at, wakeups,
                                 "device reads", reads, "", perRead, "<= 1 per read",
                                 perRead.median <= 1.0));
    }
    return table;
}

void teardown() {
    Fixtures& f = fixtures();
    f.service.reset();
    f.relay.reset();
}

}  // namespace

}  // namespace fmbench

int main(int argc, char** argv) {
    return fmbench::benchMain(argc, argv,
                              {{fmbench::kRelayRole, fmbench::kServiceRole},
                               fmbench::teardown,
                               fmbench::rows,
                               fmbench::kRounds,
                               nullptr});
}
