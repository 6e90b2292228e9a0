// stress_client: an application process of the stress tests, talking to
// "fmradioservice" in the socket directory of its environment.
//
//   stress_client session KHZ...  starts its pool, registers an FMRadioClient,
//       prints "registered", then runs whole sessions over and over (power
//       on, open, tune to the next of the frequencies, RDS on, seek, settings,
//       RDS off and on, close), printing "step I" before the I-th call of a
//       session (0 to 11) and "cycle N" after each session. It is meant to
//       be killed. Should a call answer false, it checks that the service is
//       gone, prints "service died after N cycles" and exits 0 once three
//       more calls have answered false too.
//   stress_client stop STEP KHZ...  the same, but it stops itself (SIGSTOP)
//       once it has printed "step STEP" in its first session, before that
//       call: a kill point the test chooses.
//   stress_client query       the same without a client, and with calls that
//       neither change anything nor send an event: prints "querying", then
//       "service died after N calls" as above.
//   stress_client events N    makes N getFMBand calls, each of which sends
//       the registered client an event, prints "sent N" and waits to be
//       killed.
//   stress_client hold KHZ    starts its pool, registers, powers on, opens,
//       tunes to KHZ, switches RDS on, prints "holding" and waits to be
//       killed.
//   stress_client stall KHZ [N]  never starts a pool, so once its own calls
//       are answered it reads nothing again: registers, powers on, opens,
//       tunes to KHZ, switches RDS on and prints "registered"; then sends up
//       to N one-way getFMBand calls (each makes the service send it an
//       event) and prints "stopped I STATUS" at the first that fails, or
//       "sent N"; then waits to be killed.
// Any other end exits non-zero with a message on standard error.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include <binder/IServiceManager.h>
#include <binder/Parcel.h>
#include <binder/ProcessState.h>

#include "client/FMRadioClient.h"
#include "client/FMRadioListener.h"
#include "interfaces/IFMRadioService.h"

using namespace android;

namespace {

void say(const char* line) {
    printf("%s\n", line);
    fflush(stdout);
}

sp<IFMRadioService> findService() {
    sp<IBinder> binder = defaultServiceManager()->getService(String16("fmradioservice"));
    if (binder == nullptr) {
        fprintf(stderr, "stress_client: fmradioservice not found\n");
        return nullptr;
    }
    return IFMRadioService::asInterface(binder);
}

// Takes callbacks and does nothing with them but look at them: the point is
// that they arrive while the process is killed.
class QuietListener : public FMRadioListener {
public:
    void notify(int event, int, int status, int) override { last = event + status; }
    void sendRdsInfo(const char*, int) override {}
    void sendRdsRawData(const char* data, int length) override {
        if (length > 0) last = data[0];
    }
    std::atomic<int> last{0};
};

// After a false answer: the service must be gone, and stay so.
int reportDeath(const sp<IFMRadioService>& service, const char* what, long count,
                const std::function<bool()>& call) {
    if (IInterface::asBinder(service)->isBinderAlive()) {
        fprintf(stderr, "stress_client: a call answered false while the service lives\n");
        return 3;
    }
    for (int i = 0; i < 3; ++i) {
        if (call()) {
            fprintf(stderr, "stress_client: a call answered true after the service died\n");
            return 4;
        }
    }
    printf("service died after %ld %s\n", count, what);
    fflush(stdout);
    return 0;
}

// Stops before the call of step `stopAt` in the first session; never when
// it is negative.
int session(const std::vector<unsigned>& stations, int stopAt = -1) {
    ProcessState::self()->startThreadPool();
    sp<IFMRadioService> service = findService();
    if (service == nullptr) return 1;
    sp<FMRadioClient> client = new FMRadioClient();
    client->setListener(new QuietListener());
    service->setFMRadioClient(client);
    say("registered");

    const std::vector<std::function<bool(unsigned)>> steps = {
        [&](unsigned) { return service->powerOnChip(); },
        [&](unsigned) { return service->openFMRadio(); },
        [&](unsigned kHz) { return service->setFMFreq(kHz); },
        [&](unsigned) { return service->enableRds(); },
        [&](unsigned) { return service->getFMFreq(); },
        [&](unsigned) { return service->seekFM(0, SEEK_UP); },
        [&](unsigned) { return service->setFMMute(FM_UNMUTE); },
        [&](unsigned) { return service->setFMOutputMode(1); },
        [&](unsigned) { return service->setAntenna(0); },
        [&](unsigned) { return service->disableRds(); },
        [&](unsigned) { return service->enableRds(); },
        [&](unsigned) { return service->closeFMRadio(); },
    };
    for (long cycle = 0;; ++cycle) {
        const unsigned kHz = stations[cycle % stations.size()];
        for (size_t i = 0; i < steps.size(); ++i) {
            printf("step %zu\n", i);
            fflush(stdout);
            if (cycle == 0 && static_cast<int>(i) == stopAt) raise(SIGSTOP);
            if (!steps[i](kHz)) {
                return reportDeath(service, "cycles", cycle, [&] { return service->getFMFreq(); });
            }
        }
        printf("cycle %ld\n", cycle + 1);
        fflush(stdout);
    }
}

int query() {
    ProcessState::self()->startThreadPool();
    sp<IFMRadioService> service = findService();
    if (service == nullptr) return 1;
    say("querying");
    for (long calls = 0;; ++calls) {
        const bool answer =
            calls % 2 == 0 ? service->getFMRssiLevel() : service->setFMRssiThreshold(15);
        if (!answer)
            return reportDeath(service, "calls", calls, [&] { return service->getFMRssiLevel(); });
    }
}

int events(long count) {
    ProcessState::self()->startThreadPool();
    sp<IFMRadioService> service = findService();
    if (service == nullptr) return 1;
    for (long i = 0; i < count; ++i) {
        if (!service->getFMBand()) {
            fprintf(stderr, "stress_client: getFMBand answered false\n");
            return 1;
        }
    }
    printf("sent %ld\n", count);
    fflush(stdout);
    for (;;) pause();
}

// Registers a client and leaves the radio receiving at kHz with RDS on.
bool startReceiving(const sp<IFMRadioService>& service, unsigned kHz,
                    const sp<FMRadioListener>& listener) {
    sp<FMRadioClient> client = new FMRadioClient();
    client->setListener(listener);
    service->setFMRadioClient(client);
    if (!service->powerOnChip() || !service->openFMRadio() || !service->setFMFreq(kHz) ||
        !service->enableRds()) {
        fprintf(stderr, "stress_client: the session failed\n");
        return false;
    }
    return true;
}

int hold(unsigned kHz) {
    ProcessState::self()->startThreadPool();
    sp<IFMRadioService> service = findService();
    if (service == nullptr || !startReceiving(service, kHz, new QuietListener())) return 1;
    say("holding");
    for (;;) pause();
}

int stall(unsigned kHz, long floodCalls) {
    sp<IFMRadioService> service = findService();
    if (service == nullptr || !startReceiving(service, kHz, nullptr)) return 1;
    say("registered");
    sp<IBinder> binder = IInterface::asBinder(service);
    long sent = 0;
    status_t status = NO_ERROR;
    for (; sent < floodCalls; ++sent) {
        Parcel data;
        data.writeInterfaceToken(IFMRadioService::descriptor);
        status = binder->transact(IBinder::FIRST_CALL_TRANSACTION + 5 /* getFMBand */, data, nullptr,
                                  IBinder::FLAG_ONEWAY);
        if (status != NO_ERROR) break;
    }
    if (sent < floodCalls) {
        printf("stopped %ld %d\n", sent, static_cast<int>(status));
    } else {
        printf("sent %ld\n", sent);
    }
    fflush(stdout);
    for (;;) pause();
}

}  // namespace

int main(int argc, char** argv) {
    const char* role = argc > 1 ? argv[1] : "";
    std::vector<unsigned> numbers;
    for (int i = 2; i < argc; ++i)
        numbers.push_back(static_cast<unsigned>(strtoul(argv[i], nullptr, 10)));
    if (strcmp(role, "session") == 0 && !numbers.empty()) return session(numbers);
    if (strcmp(role, "stop") == 0 && numbers.size() > 1) {
        return session({numbers.begin() + 1, numbers.end()}, static_cast<int>(numbers[0]));
    }
    if (strcmp(role, "query") == 0) return query();
    if (strcmp(role, "events") == 0 && !numbers.empty()) return events(static_cast<long>(numbers[0]));
    if (strcmp(role, "hold") == 0 && !numbers.empty()) return hold(numbers[0]);
    if (strcmp(role, "stall") == 0 && !numbers.empty()) {
        return stall(numbers[0], numbers.size() > 1 ? static_cast<long>(numbers[1]) : 0);
    }
    fprintf(stderr,
            "usage: stress_client session KHZ... | stop STEP KHZ... | query | events N | hold KHZ | "
            "stall KHZ [N]\n");
    return 2;
}
