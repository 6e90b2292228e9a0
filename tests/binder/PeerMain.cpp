// binder_peer: the other process of the transport tests.
//
//   binder_peer serve NAME [MAX_THREADS]  publishes a TestService, prints
//       "ready", then "hanging N" each time N kHang calls wait in it
//   binder_peer withdraw NAME  publishes a TestService, prints "ready";
//       on SIGTERM withdraws its services, prints "withdrawn" and serves on
//   binder_peer hold NAME     starts its pool, registers a TestCallback
//       with NAME, prints "registered" and waits to be killed
//   binder_peer stall NAME    the same without a pool: it never reads again
//   binder_peer cycle NAME N  N times: look NAME up, ping it, drop it
//   binder_peer flood NAME N  sends up to N one-way kBlockOneway calls and
//       prints "stopped I STATUS" at the first that fails, or "sent N"
//   binder_peer burst NAME N [nopool]  with a pool (or without), sends one
//       one-way kBlockOneway call, then N one-way kSequence calls (0 to
//       N-1), prints "sent N" (or "stopped I STATUS"); then calls kIdentity,
//       prints "called STATUS" and waits to be killed
//   binder_peer unblock NAME  over a connection of its own, calls kUnblock
//       on NAME, so that a service whose connection to another process is
//       held up lets its blocked one-way calls go
// binder_peer --uid UID ROLE ...  the same, as UID: the peer drops to it
//       once loaded, so that a build tree only root may enter still serves
// Exits 0 when its role went as planned. It ends (status 3) as soon as the
// test that started it is gone, however that test ended.
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <binder/HostExtensions.h>
#include <binder/IPCThreadState.h>
#include <binder/IServiceManager.h>
#include <binder/ProcessState.h>

#include "TestService.h"

using namespace android;

namespace {

void say(const char* line) {
    printf("%s\n", line);
    fflush(stdout);
}

int serve(const char* name, size_t maxThreads) {
    sp<TestService> service = new TestService();
    ProcessState::self()->setThreadPoolMaxThreadCount(maxThreads);
    if (defaultServiceManager()->addService(String16(name), service) != NO_ERROR) return 1;
    ProcessState::self()->startThreadPool();
    say("ready");
    for (int n = 1;; ++n) {
        while (!service->waitForHanging(n)) {
        }
        printf("hanging %d\n", n);
        fflush(stdout);
    }
}

int withdraw(const char* name) {
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    // Before any binder thread starts, so that every thread inherits the mask.
    pthread_sigmask(SIG_BLOCK, &term, nullptr);
    if (defaultServiceManager()->addService(String16(name), sp<TestService>(new TestService())) !=
        NO_ERROR) {
        return 1;
    }
    ProcessState::self()->startThreadPool();
    say("ready");
    int signal = 0;
    while (sigwait(&term, &signal) != 0) {
    }
    hostext::withdrawServices();
    say("withdrawn");
    for (;;) pause();
}

sp<IBinder> find(const char* name) {
    sp<IBinder> service = defaultServiceManager()->getService(String16(name));
    if (service == nullptr) fprintf(stderr, "binder_peer: %s not found\n", name);
    return service;
}

int hold(const char* name, bool pool) {
    if (pool) ProcessState::self()->startThreadPool();
    sp<IBinder> service = find(name);
    if (service == nullptr) return 1;
    Parcel data;
    Parcel reply;
    data.writeInterfaceToken(kTestDescriptor);
    data.writeStrongBinder(sp<TestCallback>(new TestCallback()));
    if (service->transact(kRegister, data, &reply) != NO_ERROR) return 1;
    say("registered");
    for (;;) pause();
}

int cycle(const char* name, long count) {
    for (long i = 0; i < count; ++i) {
        sp<IBinder> service = find(name);
        if (service == nullptr || service->pingBinder() != NO_ERROR) return 1;
    }
    say("cycled");
    return 0;
}

int flood(const char* name, long count) {
    sp<IBinder> service = find(name);
    if (service == nullptr) return 1;
    for (long i = 0; i < count; ++i) {
        Parcel data;
        data.writeInterfaceToken(kTestDescriptor);
        const status_t status = service->transact(kBlockOneway, data, nullptr, IBinder::FLAG_ONEWAY);
        if (status != NO_ERROR) {
            printf("stopped %ld %d\n", i, status);
            fflush(stdout);
            return 0;
        }
    }
    printf("sent %ld\n", count);
    fflush(stdout);
    return 0;
}

int burst(const char* name, long count, bool pool) {
    if (pool) ProcessState::self()->startThreadPool();
    sp<IBinder> service = find(name);
    if (service == nullptr) return 1;
    Parcel block;
    block.writeInterfaceToken(kTestDescriptor);
    if (service->transact(kBlockOneway, block, nullptr, IBinder::FLAG_ONEWAY) != NO_ERROR) return 1;
    long sent = 0;
    status_t status = NO_ERROR;
    for (; sent < count && status == NO_ERROR; ++sent) {
        Parcel data;
        data.writeInterfaceToken(kTestDescriptor);
        data.writeInt32(static_cast<int32_t>(sent));
        status = service->transact(kSequence, data, nullptr, IBinder::FLAG_ONEWAY);
    }
    if (status != NO_ERROR) {
        printf("stopped %ld %d\n", sent - 1, status);
    } else {
        printf("sent %ld\n", count);
    }
    fflush(stdout);
    Parcel data;
    Parcel reply;
    data.writeInterfaceToken(kTestDescriptor);
    printf("called %d\n", service->transact(kIdentity, data, &reply));
    fflush(stdout);
    for (;;) pause();
}

int unblock(const char* name) {
    sp<IBinder> service = find(name);
    if (service == nullptr) return 1;
    Parcel data;
    Parcel reply;
    data.writeInterfaceToken(kTestDescriptor);
    return service->transact(kUnblock, data, &reply) == NO_ERROR ? 0 : 1;
}

// A test that crashes, or that its runner kills at a timeout, runs no
// destructor to kill its peers, and a peer that waits to be killed would
// stay for ever. The test holds the only read end of this process's
// standard output (a pipe), which poll() reports as an error once it is
// gone. Not a binder thread: a `stall` peer still reads nothing.
void endWithTheTest() {
    std::thread([] {
        pollfd out{STDOUT_FILENO, 0, 0};
        while (poll(&out, 1, -1) < 0 && errno == EINTR) {
        }
        _exit(3);
    }).detach();
}

// Takes the uid and gid `uid` and no supplementary groups.
bool becomeUser(const char* uid) {
    const auto id = static_cast<uid_t>(strtoul(uid, nullptr, 10));
    return setgroups(0, nullptr) == 0 && setresgid(id, id, id) == 0 && setresuid(id, id, id) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && strcmp(argv[1], "--uid") == 0) {
        if (!becomeUser(argv[2])) {
            perror("binder_peer: cannot take the uid");
            return 2;
        }
        argc -= 2;
        argv += 2;
    }
    endWithTheTest();
    if (argc < 3) {
        fprintf(stderr,
                "usage: binder_peer serve|withdraw|hold|stall|cycle|flood|burst|unblock NAME [N]\n");
        return 2;
    }
    const char* role = argv[1];
    const char* name = argv[2];
    const long n = argc > 3 ? strtol(argv[3], nullptr, 10) : 15;
    if (strcmp(role, "serve") == 0) return serve(name, static_cast<size_t>(n));
    if (strcmp(role, "withdraw") == 0) return withdraw(name);
    if (strcmp(role, "hold") == 0) return hold(name, true);
    if (strcmp(role, "stall") == 0) return hold(name, false);
    if (strcmp(role, "cycle") == 0) return cycle(name, n);
    if (strcmp(role, "flood") == 0) return flood(name, n);
    if (strcmp(role, "unblock") == 0) return unblock(name);
    if (strcmp(role, "burst") == 0) return burst(name, n, argc < 5 || strcmp(argv[4], "nopool") != 0);
    fprintf(stderr, "binder_peer: unknown role %s\n", role);
    return 2;
}
