// bench_service: what the service costs inside its own process.
//
//  5  AllocationsPerGroup, AllocationsPerCall: heap allocations in the
//     service process per relayed RDS group and per small two-way call
//     (setFMRssiThreshold), counted by the replaced malloc (AllocCounter.h);
//     the baseline is zero.
//  6  IdleService: context switches (wake-ups) and CPU time of every thread
//     of the service process over 10 seconds with the radio open, RDS off and
//     no calls, read from /proc; the baseline is zero.
//  7  ObituaryDelay: from SIGKILL of a registered client process to the
//     service's binderDied, p99; no baseline.
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "common/Clock.h"
#include "common/Main.h"
#include "common/ProcStats.h"
#include "common/Samples.h"
#include "host/DoomedClient.h"
#include "host/HostProtocol.h"
#include "host/ServiceClient.h"
#include "host/ServiceHost.h"

namespace fmbench {

namespace {

// The same value goes out on every call, the uncounted first one included, so the counted calls
// all carry an identical argument.
constexpr unsigned kThreshold = 40;
constexpr int kCountedOperations = 2000;
constexpr std::chrono::seconds kIdleWindow{10};
constexpr int kDeaths = 100;
constexpr int kDeathRepetitions = 3;
// Longest wait for one injected group to reach the listener; a group that takes longer counts as
// lost and ends the benchmark with an error.
constexpr std::chrono::milliseconds kArrivalBound{2000};

// The pointer lives on the heap and is never deleted, so no static destructor stops the host at
// exit; teardown() does it by resetting the slot.
std::unique_ptr<ServiceClient>& serviceSlot() {
    static auto* slot = new std::unique_ptr<ServiceClient>;
    return *slot;
}

// Starts the shared host on first use. `tried` is set before the attempt, so a failed start is not
// repeated: each later caller gets null at once and skips its benchmark.
ServiceClient* service() {
    static bool tried = false;
    if (!tried) {
        tried = true;
        serviceSlot() = ServiceClient::start();
    }
    return serviceSlot().get();
}

// The count is the host process's own, fetched over the control channel, since this process's
// counter would show only its own allocations. *count is untouched on failure.
bool allocations(ServiceClient& client, int64_t* count) {
    Message reply;
    if (!client.ask(kHostAllocations, 0, &reply)) return false;
    *count = reply.a;
    return true;
}

// Injects one group and waits until the listener has it. The target is fixed before the injection,
// so a group that arrives before waitFor() begins still satisfies it: with 7 counted the target is
// 8, and an early arrival makes the wait return at once.
bool relayGroup(ServiceClient& client) {
    Arrivals& groups = client.listener().groups();
    const uint64_t target = groups.count() + 1;
    Message reply;
    return client.ask(kHostInjectGroup, 0, &reply) && reply.b >= 1 &&
           groups.waitFor(target, kArrivalBound);
}

void AllocationsPerGroup(benchmark::State& state) {
    ServiceClient* client = service();
    if (client == nullptr) return state.SkipWithError("the service host did not start");
    // A first group starts the RdsThread's reading and whatever the
    // connection sets up once.
    if (!client->service().enableRds() || !relayGroup(*client)) {
        return state.SkipWithError("RDS did not start");
    }
    int64_t before = 0, after = 0;
    // Read after the warm-up group, so that what the first relay allocates stays out of the
    // difference.
    bool ok = allocations(*client, &before);
    for (auto _ : state) {
        if (!relayGroup(*client)) {
            state.SkipWithError("a group was lost");
            break;
        }
    }
    // Read before disableRds(), so that allocations made by switching RDS off are not charged to
    // the groups.
    ok = ok && allocations(*client, &after);
    client->service().disableRds();
    if (!ok) return state.SkipWithError("the host did not report its allocations");
    // An average over the counted groups: 4000 extra allocations in 2000 iterations give 2, and a
    // single stray one gives 0.0005, which is still not zero.
    state.counters["allocations_per_op"] =
        static_cast<double>(after - before) / static_cast<double>(state.iterations());
}

void AllocationsPerCall(benchmark::State& state) {
    ServiceClient* client = service();
    if (client == nullptr) return state.SkipWithError("the service host did not start");
    // An uncounted first call, so that one-time set-up on this path falls before the first
    // reading. Its result is ignored because the loop checks each counted call.
    client->service().setFMRssiThreshold(kThreshold);
    int64_t before = 0, after = 0;
    bool ok = allocations(*client, &before);
    for (auto _ : state) {
        if (!client->service().setFMRssiThreshold(kThreshold)) {
            state.SkipWithError("a call failed");
            break;
        }
    }
    ok = ok && allocations(*client, &after);
    if (!ok) return state.SkipWithError("the host did not report its allocations");
    state.counters["allocations_per_op"] =
        static_cast<double>(after - before) / static_cast<double>(state.iterations());
}

// Compares two snapshots of the host's threads taken one idle window apart. Nothing here calls the
// service between them; a request added there would show up as wake-ups.
void IdleService(benchmark::State& state) {
    ServiceClient* client = service();
    if (client == nullptr) return state.SkipWithError("the service host did not start");
    const pid_t pid = client->host().pid();
    for (auto _ : state) {
        const std::vector<ThreadStat> before = readThreads(pid);
        std::this_thread::sleep_for(kIdleWindow);
        const std::vector<ThreadStat> after = readThreads(pid);
        if (before.empty() || after.empty()) {
            state.SkipWithError("the service host went away");
            break;
        }
        uint64_t switches = 0, runNs = 0;
        std::string woke;
        for (const ThreadActivity& thread : activityBetween(before, after)) {
            switches += thread.switches;
            runNs += thread.runNs;
            // A thread without switches is left out of the label only; its CPU time has already
            // been added to the total.
            if (thread.switches == 0) continue;
            woke += (woke.empty() ? "" : ", ") + thread.name + " (" + std::to_string(thread.tid) +
                    "): " + std::to_string(thread.switches);
        }
        state.counters["wakeups"] = static_cast<double>(switches);
        state.counters["cpu_ms"] = static_cast<double>(runNs) / 1e6;
        state.SetLabel(woke.empty() ? "no thread woke" : woke);
    }
}

// The obituary figure's host has no client but the doomed processes; it and
// they meet in a socket directory of their own, beside the shared host's.
const std::vector<std::string>& deathEnvironment() {
    // Built once, so the host and every doomed client get the same directory and can find each
    // other.
    static const std::vector<std::string> environment = [] {
        const char* shared = getenv("BINDER_SOCKET_DIR");
        const std::string dir = std::string(shared != nullptr ? shared : "/tmp") + "/obituary";
        mkdir(dir.c_str(), 0700);
        return std::vector<std::string>{"BINDER_SOCKET_DIR=" + dir};
    }();
    return environment;
}

std::unique_ptr<Child>& deathHostSlot() {
    static auto* slot = new std::unique_ptr<Child>;
    return *slot;
}

// Keeps the host only once it has reported ready. Otherwise the local `host` goes out of scope,
// its destructor stops the child, and the slot stays null for all later calls.
Child* deathHost() {
    static bool tried = false;
    if (!tried) {
        tried = true;
        std::unique_ptr<Child> host = Child::spawn(kServiceRole, {}, deathEnvironment());
        Message ready;
        if (host != nullptr && receiveMessage(host->control(), &ready) && ready.op == kHostReady) {
            deathHostSlot() = std::move(host);
        }
    }
    return deathHostSlot().get();
}

bool askDeathHost(Child& host, uint32_t op, uint32_t count, Message* reply) {
    return exchange(host.control(), Message{op, count, 0, 0}, reply);
}

// Each iteration starts a fresh client, waits until it has registered, kills it and asks the host
// when binderDied came. The figure comes from the samples, not from the benchmark's own timer.
// Both times are from the clock that all processes share, so they can be subtracted.
void ObituaryDelay(benchmark::State& state) {
    Child* host = deathHost();
    if (host == nullptr) return state.SkipWithError("the service host did not start");
    Message reply;
    Samples samples(state);
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<Child> doomed = Child::spawn(kDoomedClientRole, {}, deathEnvironment());
        Message ready, deaths;
        // The deaths so far are read after the client is ready and before it is killed, so this
        // client's death is not among them.
        const bool armed = doomed != nullptr && receiveMessage(doomed->control(), &ready) &&
                           ready.op == kDoomedReady && askDeathHost(*host, kHostDeaths, 0, &deaths);
        state.ResumeTiming();
        if (!armed) {
            state.SkipWithError("a client did not register");
            break;
        }
        const int64_t killed = doomed->kill();
        // Waits for a cumulative count: after 12 deaths it asks for the 13th. A negative time in
        // the reply counts as a failure.
        if (!askDeathHost(*host, kHostWaitDeath, static_cast<uint32_t>(deaths.a + 1), &reply) ||
            reply.a < 0) {
            state.SkipWithError("binderDied did not come");
            break;
        }
        // In nanoseconds, from just before the signal was sent.
        samples.add(reply.a - killed);
    }
    samples.report(state);
}

// The iteration count is fixed, so the library does not choose one itself and the averages always
// divide by the same number.
BENCHMARK(AllocationsPerGroup)->Iterations(kCountedOperations)->UseRealTime();
BENCHMARK(AllocationsPerCall)->Iterations(kCountedOperations)->UseRealTime();
BENCHMARK(IdleService)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
// Each repetition yields its own p99 over 100 deaths; the table shows the median of those.
BENCHMARK(ObituaryDelay)
    ->Iterations(kDeaths)
    ->Repetitions(kDeathRepetitions)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Reads the counters back by name. The names must match those the benchmarks set, or the row shows
// "-" and "not run".
std::vector<Row> rows(const Results& results) {
    std::vector<Row> table;
    // Compared with exactly zero below, so one allocation in 2000 groups already misses the goal.
    const Stat perGroup = results.counter("AllocationsPerGroup", "allocations_per_op");
    const Stat perCall = results.counter("AllocationsPerCall", "allocations_per_op");
    table.push_back({"5", "heap allocations per relayed RDS group", formatValue(perGroup, ""), "0", "-",
                     "0", verdict(perGroup.measured(), perGroup.value == 0), formatSpread(perGroup)});
    table.push_back({"5", "heap allocations per two-way call", formatValue(perCall, ""), "0", "-",
                     "<= 1", verdict(perCall.measured(), perCall.value <= 1), formatSpread(perCall)});

    const Stat wakeups = results.counter("IdleService", "wakeups");
    const Stat cpu = results.counter("IdleService", "cpu_ms");
    table.push_back({"6", "idle service wake-ups in 10 s", formatValue(wakeups, ""), "0", "-", "0",
                     verdict(wakeups.measured(), wakeups.value == 0), formatSpread(wakeups)});
    // Has no goal, so a measured value gets "-" in place of a verdict.
    table.push_back({"6", "idle service CPU time in 10 s", formatValue(cpu, "ms"), "0", "-",
                     "(reported)", cpu.measured() ? "-" : "not run", formatSpread(cpu)});

    // Only the median is converted, 45000 us becoming 45 ms. The spread is relative and is taken
    // from the unconverted figure.
    const Stat obituary = results.counter("ObituaryDelay", "p99_us");
    Stat obituaryMs = obituary;
    obituaryMs.value /= 1000.0;
    table.push_back({"7", "obituary delay p99, SIGKILL to binderDied", formatValue(obituaryMs, "ms"),
                     "none", "-", "< 100 ms", verdict(obituary.measured(), obituaryMs.value < 100),
                     formatSpread(obituary)});
    return table;
}

// Destroying the two children closes their channels, then ends and reaps them.
void teardown() {
    serviceSlot().reset();
    deathHostSlot().reset();
}

}  // namespace

}  // namespace fmbench

// Children run this same executable, so each role passed to spawn() must be listed here to be
// found by name.
int main(int argc, char** argv) {
    return fmbench::benchMain(argc, argv,
                              {{fmbench::kServiceRole, fmbench::kDoomedClientRole},
                               fmbench::teardown,
                               fmbench::rows,
                               1,
                               nullptr});
}
