// bench_events: what the service's reports to its client cost across
// processes.
//
//  3  NotifyStream: one-way events (notify) from the service to the
//     client's listener, per second, against the bare one-way stream of the
//     same bytes between two processes on the binder driver this process
//     runs on (BinderDriver.h): RawStream, a raw SOCK_SEQPACKET socket pair,
//     on the socket transport; KernelStream, one-way BC_TRANSACTIONs on a
//     binder device of its own (KernelPeers.h), on the kernel's driver.
//     Only the stream of the driver in use is run.
//  4  RdsRelay: one RDS group from the tuner to the listener in another
//     process (the simulator's write to the listener's call), p50 and p99,
//     against RawRelay, the two raw socket hops it crosses relayed by a bare
//     thread, on either driver.
#include <unistd.h>

#include <binder/BinderDriver.h>

#include "baselines/KernelPeers.h"
#include "baselines/RawPeers.h"
#include "common/Fixture.h"
#include "common/Main.h"
#include "common/Samples.h"
#include "common/ThreadCounter.h"
#include "common/Tuning.h"
#include "host/HostProtocol.h"
#include "host/ServiceClient.h"
#include "host/ServiceHost.h"
#include "host/WireSizes.h"

namespace fmbench {

namespace {

// Events per iteration of the stream figures.
constexpr uint32_t kBatch = 256;
constexpr std::chrono::milliseconds kArrivalBound{2000};

struct Fixtures {
    Fixture<StreamPeer> stream;
    Fixture<KernelStreamPeer> kernelStream;
    Fixture<RelayPeer> relay;
    Fixture<ServiceClient> service;
};

// Never destroyed: teardown() ends the children before the statics go.
Fixtures& fixtures() {
    static Fixtures* instance = new Fixtures;
    return *instance;
}

StreamPeer* stream() {
    return fixtures().stream.get([] { return StreamPeer::start(wireSizes().notify); });
}

KernelStreamPeer* kernelStream() {
    return fixtures().kernelStream.get([] { return KernelStreamPeer::start(wireSizes().notifyData); });
}

bool overKernel() {
    return android::binderDriver() == android::BinderDriver::kKernel;
}

RelayPeer* relay() {
    return fixtures().relay.get([] { return RelayPeer::start(wireSizes().rdsGroup); });
}

ServiceClient* service() {
    return fixtures().service.get([] { return ServiceClient::start(); });
}

// A bare stream's batches, read here by its thread named `readerName`.
template <typename Peer>
void streamBatches(benchmark::State& state, Peer* peer, const char* readerName) {
    const ThreadCounter receiver("receiver", getpid(), readerName);
    const ThreadCounter sender("sender", peer->pid(), "");
    for (auto _ : state) {
        if (!peer->stream(kBatch)) {
            state.SkipWithError("the stream stalled");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    receiver.report(state, state.iterations() * kBatch);
    sender.report(state, state.iterations() * kBatch);
}

void RawStream(benchmark::State& state) {
    StreamPeer* peer = stream();
    if (peer == nullptr) return state.SkipWithError("the stream peer did not start");
    streamBatches(state, peer, kRawReaderName);
}

void KernelStream(benchmark::State& state) {
    KernelStreamPeer* peer = kernelStream();
    if (peer == nullptr) return state.SkipWithError("the kernel binder peer did not start");
    streamBatches(state, peer, kKernelReaderName);
}

void NotifyStream(benchmark::State& state) {
    ServiceClient* client = service();
    if (client == nullptr) return state.SkipWithError("the service host did not start");
    Arrivals& events = client->listener().events();
    const ThreadCounter receiver("receiver", getpid(), "binder:");
    const ThreadCounter sender("sender", client->host().pid(), "");
    for (auto _ : state) {
        const uint64_t target = events.count() + kBatch;
        if (!client->tell(kHostNotify, kBatch) || !events.waitFor(target, kArrivalBound)) {
            state.SkipWithError("events were lost or stalled");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    receiver.report(state, state.iterations() * kBatch);
    sender.report(state, state.iterations() * kBatch);
}

void RawRelay(benchmark::State& state) {
    RelayPeer* peer = relay();
    if (peer == nullptr) return state.SkipWithError("the relay peer did not start");
    Samples samples(state);
    for (auto _ : state) {
        const int64_t latency = peer->relayOne();
        if (latency < 0) {
            state.SkipWithError("a group was lost");
            break;
        }
        samples.add(latency);
    }
    samples.report(state);
}

// One group written by the tuner; its time from that write to the listener.
int64_t relayGroup(ServiceClient& client) {
    Arrivals& groups = client.listener().groups();
    const uint64_t target = groups.count() + 1;
    Message reply;
    if (!client.ask(kHostInjectGroup, 0, &reply) || reply.b < 1) return -1;
    if (!groups.waitFor(target, kArrivalBound)) return -1;
    return groups.lastNs() - reply.a;
}

void RdsRelay(benchmark::State& state) {
    ServiceClient* client = service();
    if (client == nullptr) return state.SkipWithError("the service host did not start");
    // The first group also waits for the RdsThread to start reading.
    if (!client->service().enableRds() || relayGroup(*client) < 0) {
        return state.SkipWithError("RDS did not start");
    }
    Samples samples(state);
    for (auto _ : state) {
        const int64_t latency = relayGroup(*client);
        if (latency < 0) {
            state.SkipWithError("a group was lost");
            break;
        }
        samples.add(latency);
    }
    samples.report(state);
    client->service().disableRds();
}

#define FM_REPEATED(name) BENCHMARK(name)->MinTime(kMinSeconds)->UseRealTime()

FM_REPEATED(NotifyStream);
FM_REPEATED(RawRelay);
FM_REPEATED(RdsRelay);

// The events' baseline on this process's driver.
void registerStream() {
    if (overKernel()) {
        benchmark::RegisterBenchmark("KernelStream", KernelStream)->MinTime(kMinSeconds)->UseRealTime();
    } else {
        benchmark::RegisterBenchmark("RawStream", RawStream)->MinTime(kMinSeconds)->UseRealTime();
    }
}

std::vector<Row> rows(const Results& results) {
    std::vector<Row> table;
    const bool kernel = overKernel();
    const Stat raw = results.counter(kernel ? "KernelStream" : "RawStream", "items_per_second");
    const Stat events = results.counter("NotifyStream", "items_per_second");
    const Ratio rate = ratioOf(events, raw);
    table.push_back(ratioRow("3", "one-way events/s, service to listener", events,
                             kernel ? "bare kernel binder one-way stream" : "raw one-way stream", raw,
                             "/s", rate, ">= 0.8x", rate.median >= 0.8));
    for (const char* percentile : {"p50_us", "p99_us"}) {
        const Stat hops = results.counter("RawRelay", percentile);
        const Stat group = results.counter("RdsRelay", percentile);
        const Ratio ratio = ratioOf(group, hops);
        const std::string p = std::string(percentile).substr(0, 3);
        table.push_back(ratioRow("4", "RDS group, tuner to listener, " + p, group, "two raw hops " + p,
                                 hops, "us", ratio, "<= 1.5x", ratio.median <= 1.5));
    }
    return table;
}

void teardown() {
    Fixtures& f = fixtures();
    f.service.reset();
    f.relay.reset();
    f.kernelStream.reset();
    f.stream.reset();
}

}  // namespace

}  // namespace fmbench

int main(int argc, char** argv) {
    return fmbench::benchMain(
        argc, argv,
        {{fmbench::kStreamRole, fmbench::kKernelStreamRole, fmbench::kRelayRole, fmbench::kServiceRole},
         fmbench::teardown,
         fmbench::rows,
         fmbench::kRepetitions,
         fmbench::registerStream});
}
