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
// A window starts and ends with the relaying thread asleep in its read and
// nothing on its way, so what it did for the window's groups is all in it:
// the service's window ends with a marker group written after the rate is
// set to 0, whose arrival says every group before it arrived (one-way calls
// keep their order); the marker is counted as one of the window's groups.
// The allocations per group are bench_service's figure 5: here the
// simulator's own thread, which stands for the driver, would be counted
// with the service's.
#include <unistd.h>

#include <thread>

#include "baselines/RawPeers.h"
#include "common/Clock.h"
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
constexpr const char* kRdsThreadName = "RdsThread";

struct Fixtures {
    bool relayTried = false, serviceTried = false, rdsStarted = false;
    std::unique_ptr<RelayPeer> relay;
    std::unique_ptr<ServiceClient> service;
};

Fixtures& fixtures() {
    static Fixtures* instance = new Fixtures;
    return *instance;
}

RelayPeer* relay() {
    Fixtures& f = fixtures();
    if (!f.relayTried) {
        f.relayTried = true;
        f.relay = RelayPeer::start(wireSizes().rdsGroup);
    }
    return f.relay.get();
}

ServiceClient* service() {
    Fixtures& f = fixtures();
    if (!f.serviceTried) {
        f.serviceTried = true;
        f.service = ServiceClient::start();
    }
    return f.service.get();
}

uint32_t groupsPerWindow(const benchmark::State& state) {
    return static_cast<uint32_t>(static_cast<double>(state.range(0)) / 10.0 * kWindowSeconds);
}

// The service's own threads: its binder pool, its RdsThread and its worker.
// The host's main thread and the simulator's thread stand for the benchmark
// and the kernel driver.
bool isServiceThread(const std::string& name) {
    return name.rfind("binder:", 0) == 0 || name == kRdsThreadName || name == "FMRadioService";
}

bool isRawRelayThread(const std::string& name) {
    return name == kRawRelayName;
}

// Waits until a thread of `pid` named `name` is there and asleep: a thread
// woken by a write is made runnable within that write, so one found asleep
// after the last write has done all it was handed.
bool waitUntilAsleep(pid_t pid, const std::string& name) {
    const int64_t deadline = nowNs() + std::chrono::nanoseconds(kSettleBound).count();
    while (nowNs() < deadline) {
        for (const ThreadStat& thread : readThreads(pid)) {
            if (thread.name == name && threadState(pid, thread.tid) == 'S') return true;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

struct Activity {
    uint64_t switches = 0;
    uint64_t runNs = 0;
    uint64_t reads = 0;
    bool readsCounted = false;
};

// What the threads of `pid` that `counted` picks did between two readings;
// the reads are those of the threads named `reader`.
Activity activityOf(const std::vector<ThreadStat>& before, const std::vector<ThreadStat>& after,
                    bool (*counted)(const std::string&), const std::string& reader) {
    Activity total;
    for (const ThreadActivity& thread : activityBetween(before, after)) {
        if (!counted(thread.name)) continue;
        total.switches += thread.switches;
        total.runNs += thread.runNs;
        if (thread.name != reader) continue;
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
        if (!waitUntilAsleep(pid, kRawRelayName)) return state.SkipWithError("the relay is busy");
        const std::vector<ThreadStat> before = readThreads(pid);
        if (!peer->relayPaced(groups, period) || !waitUntilAsleep(pid, kRawRelayName)) {
            return state.SkipWithError("a group was lost");
        }
        report(state, activityOf(before, readThreads(pid), isRawRelayThread, kRawRelayName), groups);
    }
}

bool setRate(ServiceClient& client, uint32_t tenths) {
    Message reply;
    return client.ask(kHostSetRdsRate, tenths, &reply) && reply.a == 1;
}

// RDS is switched on once and left on (see bench_events' RdsRelay for why);
// the rate alone starts and stops the groups.
bool startRds(ServiceClient& client) {
    Fixtures& f = fixtures();
    if (!f.rdsStarted) f.rdsStarted = setRate(client, 0) && client.service().enableRds();
    return f.rdsStarted;
}

void RdsAtRate(benchmark::State& state) {
    ServiceClient* client = service();
    if (client == nullptr) return state.SkipWithError("the service host did not start");
    if (!startRds(*client)) return state.SkipWithError("RDS did not start");
    const pid_t host = client->host().pid();
    Arrivals& groups = client->listener().groups();
    const uint32_t wanted = groupsPerWindow(state);
    const std::chrono::milliseconds bound(static_cast<int64_t>(kWindowSeconds * 1000) + 2000);
    for (auto _ : state) {
        if (!waitUntilAsleep(host, kRdsThreadName)) {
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
            !waitUntilAsleep(host, kRdsThreadName)) {
            return state.SkipWithError("a group was lost");
        }
        const std::vector<ThreadStat> after = readThreads(host);
        const uint64_t relayed = groups.count() - first;
        report(state, activityOf(before, after, isServiceThread, kRdsThreadName), relayed);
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
                              {{fmbench::kRelayRole, fmbench::kServiceRole}, fmbench::teardown,
                               fmbench::rows, fmbench::kRounds});
}
