// bench_calls: what a two-way call to the service costs across processes.
//
//  1  BinderCall: setFMRssiThreshold (no device work) through
//     BpFMRadioService to the service in another process, p50 and p99,
//     against the bare ping-pong of the same bytes between two processes on
//     the binder driver this process runs on (BinderDriver.h): RawPingPong,
//     a raw SOCK_SEQPACKET socket pair, on the socket transport;
//     KernelPingPong, BC_TRANSACTION and BC_REPLY on a binder device of its
//     own (KernelPeers.h), on the kernel's driver. A figure and its
//     baseline meet only on the same driver: the other's ping-pong is not
//     run.
//  2  the same call against DbusCall, a method call round trip through a
//     private dbus-daemon.
//  8  BinderCallThreads: 1, 2, 4 and 8 threads calling at once, throughput
//     against one thread.
//  9  BinderCallDuringSeek: the call while a search blocks in the driver,
//     against BinderCall.
#include <unistd.h>

#include <binder/BinderDriver.h>

#include "baselines/DbusPeer.h"
#include "baselines/KernelPeers.h"
#include "baselines/RawPeers.h"
#include "common/Clock.h"
#include "common/Fixture.h"
#include "common/Main.h"
#include "common/ThreadCounter.h"
#include "common/Samples.h"
#include "common/Tuning.h"
#include "host/HostProtocol.h"
#include "host/ServiceClient.h"
#include "host/ServiceHost.h"
#include "host/WireSizes.h"

namespace fmbench {

namespace {

constexpr unsigned kThreshold = 40;

struct Fixtures {
    Fixture<EchoPeer> echo;
    Fixture<KernelEchoPeer> kernelEcho;
    Fixture<DbusPeer> dbus;
    Fixture<ServiceClient> service;
};

// Never destroyed: teardown() ends the children before the statics go.
Fixtures& fixtures() {
    static Fixtures* instance = new Fixtures;
    return *instance;
}

EchoPeer* echo() {
    return fixtures().echo.get([] {
        const WireSizes sizes = wireSizes();
        return EchoPeer::start(sizes.callRequest, sizes.callReply);
    });
}

KernelEchoPeer* kernelEcho() {
    return fixtures().kernelEcho.get([] {
        const WireSizes sizes = wireSizes();
        return KernelEchoPeer::start(sizes.callRequestData, sizes.callReplyData);
    });
}

bool overKernel() {
    return android::binderDriver() == android::BinderDriver::kKernel;
}

DbusPeer* dbus() {
    return fixtures().dbus.get([] { return DbusPeer::start(); });
}

ServiceClient* service() {
    return fixtures().service.get([] { return ServiceClient::start(); });
}

template <typename Call>
void timeCalls(benchmark::State& state, Call call) {
    Samples samples(state);
    for (auto _ : state) {
        const int64_t start = nowNs();
        if (!call()) {
            state.SkipWithError("a call failed");
            break;
        }
        samples.add(nowNs() - start);
    }
    samples.report(state);
}

// A bare ping-pong's round trips, with the CPU of its peer.
template <typename Peer>
void pingPong(benchmark::State& state, Peer* peer) {
    const ThreadCounter echoThreads("peer", peer->pid(), "");
    timeCalls(state, [peer] { return peer->roundTrip(); });
    echoThreads.report(state, state.iterations());
}

void RawPingPong(benchmark::State& state) {
    EchoPeer* peer = echo();
    if (peer == nullptr) return state.SkipWithError("the echo peer did not start");
    pingPong(state, peer);
}

void KernelPingPong(benchmark::State& state) {
    KernelEchoPeer* peer = kernelEcho();
    if (peer == nullptr) return state.SkipWithError("the kernel binder peer did not start");
    pingPong(state, peer);
}

void DbusCall(benchmark::State& state) {
    DbusPeer* peer = dbus();
    if (peer == nullptr) return state.SkipWithError("the D-Bus peer did not start");
    timeCalls(state, [peer] { return peer->call(kThreshold); });
}

void BinderCall(benchmark::State& state) {
    ServiceClient* client = service();
    if (client == nullptr) return state.SkipWithError("the service host did not start");
    android::IFMRadioService& radio = client->service();
    const ThreadCounter hostThreads("peer", client->host().pid(), "");
    const ThreadCounter poolThreads("own_pool", getpid(), "binder:");
    timeCalls(state, [&radio] { return radio.setFMRssiThreshold(kThreshold); });
    hostThreads.report(state, state.iterations());
    poolThreads.report(state, state.iterations());
}

// Children die with the thread that started them (PR_SET_PDEATHSIG), so the
// service host is started on the main thread, before the benchmark's own.
void startService(const benchmark::State&) {
    service();
}

void BinderCallThreads(benchmark::State& state) {
    ServiceClient* client = service();
    if (client == nullptr) return state.SkipWithError("the service host did not start");
    android::IFMRadioService& radio = client->service();
    // Thread 0 watches the service process while all the threads call.
    std::unique_ptr<ThreadCounter> hostThreads;
    if (state.thread_index() == 0) {
        hostThreads = std::make_unique<ThreadCounter>("peer", client->host().pid(), "");
    }
    for (auto _ : state) {
        if (!radio.setFMRssiThreshold(kThreshold)) {
            state.SkipWithError("a call failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    if (hostThreads != nullptr) hostThreads->report(state, state.iterations() * state.threads());
}

void BinderCallDuringSeek(benchmark::State& state) {
    ServiceClient* client = service();
    if (client == nullptr) return state.SkipWithError("the service host did not start");
    android::IFMRadioService& radio = client->service();
    Message reply;
    const uint64_t events = client->listener().events().count();
    if (!client->ask(kHostHoldSeeks, 0, &reply) || !radio.seekFM(0, android::SEEK_UP) ||
        !client->ask(kHostWaitHeldSeek, 0, &reply) || reply.a != 1) {
        return state.SkipWithError("no seek blocked in the driver");
    }
    timeCalls(state, [&radio] { return radio.setFMRssiThreshold(kThreshold); });
    // The search ends with its event 12 before the next run holds another.
    if (!client->ask(kHostReleaseSeeks, 0, &reply) ||
        !client->listener().events().waitFor(events + 1, std::chrono::milliseconds(2000))) {
        state.SkipWithError("the held seek did not end");
    }
}

#define FM_LATENCY(name) BENCHMARK(name)->MinTime(kMinSeconds)->UseRealTime()

FM_LATENCY(DbusCall);
FM_LATENCY(BinderCall);
FM_LATENCY(BinderCallDuringSeek);
BENCHMARK(BinderCallThreads)
    ->Setup(startService)
    ->MinTime(kMinSeconds)
    ->UseRealTime()
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->Threads(8);

// The call's baseline on this process's driver.
void registerPingPong() {
    if (overKernel()) {
        benchmark::RegisterBenchmark("KernelPingPong", KernelPingPong)
            ->MinTime(kMinSeconds)
            ->UseRealTime();
    } else {
        benchmark::RegisterBenchmark("RawPingPong", RawPingPong)->MinTime(kMinSeconds)->UseRealTime();
    }
}

std::vector<Row> rows(const Results& results) {
    std::vector<Row> table;
    const bool kernel = overKernel();
    const Stat raw50 = results.counter(kernel ? "KernelPingPong" : "RawPingPong", "p50_us");
    const Stat dbus50 = results.counter("DbusCall", "p50_us");
    const Stat call50 = results.counter("BinderCall", "p50_us");
    const Stat call99 = results.counter("BinderCall", "p99_us");
    const Stat seek50 = results.counter("BinderCallDuringSeek", "p50_us");

    const Ratio vsRaw = ratioOf(call50, raw50);
    table.push_back(ratioRow("1", "two-way call p50 (setFMRssiThreshold)", call50,
                             kernel ? "bare kernel binder ping-pong p50" : "raw ping-pong p50", raw50,
                             "us", vsRaw, "<= 1.3x", vsRaw.median <= 1.3));
    const Ratio tail = ratioOf(call99, call50);
    table.push_back(ratioRow("1", "two-way call p99", call99, "its own p50", call50, "us", tail,
                             "<= 2.5x", tail.median <= 2.5));
    const Ratio vsDbus = ratioOf(dbus50, call50);
    table.push_back(ratioRow("2", "two-way call p50, speed-up over D-Bus", call50, "D-Bus call p50",
                             dbus50, "us", vsDbus, ">= 3x faster", vsDbus.median >= 3.0));

    const int cores = usableCores();
    const Stat one = results.counter("BinderCallThreads", "items_per_second", 1);
    for (int threads : {2, 4, 8}) {
        const Stat many = results.counter("BinderCallThreads", "items_per_second", threads);
        const Ratio speedup = ratioOf(many, one);
        // 0.7 of linear up to 4 threads, 4x from 8 on (fewer cores: fewer threads).
        const int linear = std::min(threads, cores);
        const double goal = std::min(0.7 * linear, 4.0);
        char goalText[64];
        std::snprintf(goalText, sizeof goalText, ">= %.1fx (%d cores)", goal, linear);
        table.push_back(ratioRow("8", "calls/s, " + std::to_string(threads) + " threads at once", many,
                                 "1 thread", one, "/s", speedup, goalText, speedup.median >= goal));
    }

    const Ratio duringSeek = ratioOf(seek50, call50);
    table.push_back(ratioRow("9", "two-way call p50 while a seek blocks", seek50, "no search", call50,
                             "us", duringSeek, "<= 1.2x", duringSeek.median <= 1.2));
    return table;
}

void teardown() {
    Fixtures& f = fixtures();
    f.service.reset();
    f.dbus.reset();
    f.kernelEcho.reset();
    f.echo.reset();
}

}  // namespace

}  // namespace fmbench

int main(int argc, char** argv) {
    return fmbench::benchMain(argc, argv,
                              {{fmbench::kEchoRole, fmbench::kKernelEchoRole, fmbench::kDbusServerRole,
                                fmbench::kServiceRole},
                               fmbench::teardown,
                               fmbench::rows,
                               fmbench::kRepetitions,
                               fmbench::registerPingPong});
}
