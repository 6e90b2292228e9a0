// Binder between processes: this test process and binder_peer processes,
// over the socket transport.
#include <binder/BpBinder.h>
#include <binder/HostExtensions.h>
#include <binder/IPCThreadState.h>
#include <binder/IServiceManager.h>
#include <binder/Parcel.h>
#include <binder/ProcessState.h>

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "Connection.h"
#include "Frame.h"
#include "LogCapture.h"
#include "Peer.h"
#include "ProcCounts.h"
#include "TestService.h"
#include "TransportEnvironment.h"
#include "TransportSupport.h"

namespace android {
namespace {

TEST(TransportTest, EveryItemKindRoundTrips) {
    Peer server({"serve", "test.echo"});
    sp<IBinder> service = startServer(server, "test.echo");
    ASSERT_NE(service, nullptr);
    ASSERT_NE(service->remoteBinder(), nullptr);
    EXPECT_EQ(kTestDescriptor, service->getInterfaceDescriptor());

    sp<IBinder> mine = new BBinder();
    int pipeFds[2];
    ASSERT_EQ(0, pipe2(pipeFds, O_CLOEXEC));
    // Once with an object of ours, once with the server's own object.
    for (const sp<IBinder>& object : {mine, service}) {
        Parcel data;
        Parcel reply;
        request(&data);
        data.writeInt32(-7);
        data.writeInt64(int64_t{1} << 40);
        data.writeDouble(2.5);
        data.writeBool(true);
        data.writeCString("radio");
        data.writeString16(String16("texte"));
        data.writeInt32(5);
        data.write("abcde", 5);
        data.writeStrongBinder(object);
        data.writeStrongBinder(nullptr);
        ASSERT_EQ(NO_ERROR, data.writeDupFileDescriptor(pipeFds[1]));
        ASSERT_EQ(NO_ERROR, service->transact(kEcho, data, &reply));

        EXPECT_EQ(-7, reply.readInt32());
        EXPECT_EQ(int64_t{1} << 40, reply.readInt64());
        EXPECT_EQ(2.5, reply.readDouble());
        EXPECT_TRUE(reply.readBool());
        EXPECT_STREQ("radio", reply.readCString());
        EXPECT_EQ(String16("texte"), reply.readString16());
        ASSERT_EQ(5, reply.readInt32());
        char bytes[5];
        ASSERT_EQ(NO_ERROR, reply.read(bytes, 5));
        EXPECT_EQ(0, memcmp("abcde", bytes, 5));
        // Back where it came from, an object is its owner's own again:
        // ours is the local object, the server's is our one proxy of it.
        EXPECT_EQ(object, reply.readStrongBinder());
        sp<IBinder> null = mine;
        EXPECT_EQ(NO_ERROR, reply.readStrongBinder(&null));
        EXPECT_EQ(null, nullptr);
        const int fd = reply.readFileDescriptor();
        ASSERT_GE(fd, 0);
        ASSERT_EQ(1, ::write(fd, "x", 1));
        char got = 0;
        ASSERT_EQ(1, ::read(pipeFds[0], &got, 1));
        EXPECT_EQ('x', got);
        // The server saw its own object as local, ours as a proxy.
        EXPECT_EQ(object == service ? 1 : 0, reply.readInt32());
    }
    close(pipeFds[0]);
    close(pipeFds[1]);
}

// What a proxy's cleanup function was handed.
struct ProxyCleanup {
    const void* id = nullptr;
    void* object = nullptr;
    int calls = 0;

    static void record(const void* id, void* object, void* cookie) {
        auto* cleanup = static_cast<ProxyCleanup*>(cookie);
        cleanup->id = id;
        cleanup->object = object;
        ++cleanup->calls;
    }
};

TEST(TransportTest, AProxyKeepsItsAttachedObjectsUntilItGoes) {
    Peer server({"serve", "test.attached"});
    sp<IBinder> service = startServer(server, "test.attached");
    ASSERT_NE(service, nullptr);
    ASSERT_NE(service->remoteBinder(), nullptr);
    static const char key = 0, dropped = 0;
    int object = 7;
    ProxyCleanup cleanup;
    service->attachObject(&key, &object, &cleanup, ProxyCleanup::record);
    service->attachObject(&dropped, &object, &cleanup, ProxyCleanup::record);
    service->detachObject(&dropped);
    EXPECT_EQ(&object, service->findObject(&key));
    EXPECT_EQ(nullptr, service->findObject(&dropped));
    EXPECT_EQ(0, cleanup.calls);

    service.clear();
    EXPECT_EQ(1, cleanup.calls);
    EXPECT_EQ(&key, cleanup.id);
    EXPECT_EQ(&object, cleanup.object);
}

TEST(TransportTest, LookupsReuseTheConnectionAndListTheName) {
    Peer server({"serve", "test.lookup"});
    sp<IBinder> service = startServer(server, "test.lookup");
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(service, defaultServiceManager()->checkService(String16("test.lookup")));
    EXPECT_EQ(service, defaultServiceManager()->getService(String16("test.lookup")));
    Vector<String16> names = defaultServiceManager()->listServices();
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), String16("test.lookup")));
}

TEST(TransportTest, CheckServiceDoesNotWaitAndBadNamesAreNeverLookedUp) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(defaultServiceManager()->checkService(String16("test.nobody")), nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
    // Names that would steer the path are refused before any file is touched.
    for (const char* name : {"../escape", "a/b", ".hidden", "..", "", "sp ace"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(defaultServiceManager()->checkService(String16(name)), nullptr);
    }
    EXPECT_EQ(BAD_VALUE,
              defaultServiceManager()->addService(String16("../escape"), sp<BBinder>(new BBinder())));
    EXPECT_EQ(-1, access((testSocketDir() + "/../escape").c_str(), F_OK));
}

TEST(TransportTest, CallerIdentityComesFromThePeersCredentials) {
    Peer server({"serve", "test.identity"});
    sp<IBinder> service = startServer(server, "test.identity");
    ASSERT_NE(service, nullptr);
    Parcel reply;
    ASSERT_EQ(NO_ERROR, call(service, kIdentity, &reply));
    EXPECT_EQ(getpid(), reply.readInt32());
    EXPECT_EQ(static_cast<int32_t>(getuid()), reply.readInt32());

    // And inside a callback from the server, the caller is the server.
    sp<TestCallback> callback = new TestCallback(service);
    Parcel data;
    request(&data)->writeStrongBinder(callback);
    ASSERT_EQ(NO_ERROR, service->transact(kRegister, data, &reply));
    Parcel back;
    request(&back)->writeInt32(1);
    ASSERT_EQ(NO_ERROR, service->transact(kCallBack, back, &reply));
    ASSERT_TRUE(callback->waitForPings(1));
    // The call made from inside the callback reached the server as ours.
    EXPECT_EQ(std::vector<int32_t>{getpid()}, callback->calledPids());
}

TEST(TransportTest, ForeignTokenIsRefused) {
    Peer server({"serve", "test.token"});
    sp<IBinder> service = startServer(server, "test.token");
    ASSERT_NE(service, nullptr);
    Parcel data;
    Parcel reply;
    data.writeInterfaceToken(String16("test.IOther"));
    EXPECT_EQ(PERMISSION_DENIED, service->transact(kIdentity, data, &reply));
    EXPECT_EQ(0u, reply.dataSize());
    EXPECT_EQ(0, reply.readInt32());
    EXPECT_EQ(NO_ERROR, call(service, kIdentity, &reply));
}

TEST(TransportTest, TenThousandOnewayCallsArriveInOrderOneAtATime) {
    Peer server({"serve", "test.oneway"});
    sp<IBinder> service = startServer(server, "test.oneway");
    ASSERT_NE(service, nullptr);
    constexpr int kCalls = 10000;
    for (int i = 0; i < kCalls; ++i) {
        ASSERT_EQ(NO_ERROR, sendSequence(service, i)) << i;
    }
    expectSequence(service, kCalls);
}

TEST(TransportTest, ExportedObjectLivesExactlyAsLongAsThePeerHoldsIt) {
    Peer server({"serve", "test.refs"});
    sp<IBinder> service = startServer(server, "test.refs");
    ASSERT_NE(service, nullptr);
    sp<IBinder> callback = new TestCallback();
    wp<IBinder> weak = callback;
    Parcel data;
    Parcel reply;
    request(&data)->writeStrongBinder(callback);
    // Sent twice: the peer's one proxy holds both references.
    data.writeStrongBinder(callback);
    ASSERT_EQ(NO_ERROR, service->transact(kRegister, data, &reply));
    data.freeData();
    callback.clear();
    ASSERT_NE(weak.promote(), nullptr);

    ASSERT_EQ(NO_ERROR, call(service, kUnregister, &reply));
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    while (weak.promote() != nullptr && std::chrono::steady_clock::now() < deadline) {
        ASSERT_EQ(NO_ERROR, service->pingBinder());
    }
    EXPECT_EQ(weak.promote(), nullptr);
}

TEST(TransportTest, CallbackMayCallTheServiceSynchronously) {
    Peer server({"serve", "test.nested"});
    sp<IBinder> service = startServer(server, "test.nested");
    ASSERT_NE(service, nullptr);
    sp<TestCallback> callback = new TestCallback(service);
    Parcel data;
    Parcel reply;
    request(&data)->writeStrongBinder(callback);
    ASSERT_EQ(NO_ERROR, service->transact(kRegister, data, &reply));
    constexpr int kRounds = 50;
    for (int i = 0; i < kRounds; ++i) {
        Parcel back;
        request(&back)->writeInt32(i);
        ASSERT_EQ(NO_ERROR, service->transact(kCallBack, back, &reply));
    }
    ASSERT_TRUE(callback->waitForPings(kRounds));
    std::vector<int32_t> expected(kRounds);
    for (int i = 0; i < kRounds; ++i) expected[i] = i;
    EXPECT_EQ(expected, callback->values());
    EXPECT_EQ(std::vector<status_t>(kRounds, NO_ERROR), callback->callStatuses());
}

TEST(TransportTest, DumpSendsTheFdAlong) {
    Peer server({"serve", "test.dump"});
    sp<IBinder> service = startServer(server, "test.dump");
    ASSERT_NE(service, nullptr);
    int pipeFds[2];
    ASSERT_EQ(0, pipe2(pipeFds, O_CLOEXEC));
    Vector<String16> args;
    args.add(String16("-a"));
    ASSERT_EQ(NO_ERROR, service->dump(pipeFds[1], args));
    close(pipeFds[1]);
    char text[64] = {};
    ASSERT_GT(::read(pipeFds[0], text, sizeof(text) - 1), 0);
    EXPECT_STREQ("test service -a\n", text);
    close(pipeFds[0]);
}

TEST(TransportTest, OversizedTransactionIsRefusedAtTheSender) {
    Peer server({"serve", "test.size"});
    sp<IBinder> service = startServer(server, "test.size");
    ASSERT_NE(service, nullptr);
    std::vector<uint8_t> bytes(kMaxTransactionSize + 4, 0x5a);
    Parcel big;
    Parcel reply;
    big.write(bytes.data(), bytes.size());
    EXPECT_EQ(FAILED_TRANSACTION, service->transact(IBinder::PING_TRANSACTION, big, &reply));
    EXPECT_EQ(FAILED_TRANSACTION,
              service->transact(IBinder::PING_TRANSACTION, big, nullptr, IBinder::FLAG_ONEWAY));
    // The connection is unharmed, and a transaction right at the limit goes.
    Parcel limit;
    limit.write(bytes.data(), kMaxTransactionSize);
    EXPECT_EQ(NO_ERROR, service->transact(IBinder::PING_TRANSACTION, limit, &reply));
    EXPECT_TRUE(service->isBinderAlive());
}

TEST(TransportTest, ServerKilledWhileACallWaits) {
    auto server = std::make_unique<Peer>(std::vector<std::string>{"serve", "test.kill"});
    sp<IBinder> service = startServer(*server, "test.kill");
    ASSERT_NE(service, nullptr);
    sp<DeathCounter> deaths = new DeathCounter();
    ASSERT_EQ(NO_ERROR, service->linkToDeath(deaths));

    auto hung = std::async(std::launch::async, [service] {
        Parcel reply;
        const status_t status = call(service, kHang, &reply);
        return std::make_pair(status, reply.dataSize());
    });
    ASSERT_TRUE(server->waitForLine("hanging 1"));
    server->kill(SIGKILL);
    ASSERT_EQ(std::future_status::ready, hung.wait_for(kBound));
    const auto [status, replySize] = hung.get();
    EXPECT_EQ(DEAD_OBJECT, status);
    EXPECT_EQ(0u, replySize);

    ASSERT_TRUE(deaths->waitFor(1));
    EXPECT_EQ(std::vector<IBinder*>{service.get()}, deaths->who());
    Parcel reply;
    EXPECT_EQ(DEAD_OBJECT, call(service, kIdentity, &reply));
    EXPECT_EQ(0, reply.readInt32());
    EXPECT_FALSE(service->isBinderAlive());
    EXPECT_EQ(DEAD_OBJECT, service->pingBinder());
    EXPECT_EQ(DEAD_OBJECT, service->linkToDeath(sp<DeathCounter>(new DeathCounter())));
    server.reset();

    // The dead server's socket is replaced by the next one, which a lookup
    // already waiting for the name finds.
    auto lookup = std::async(std::launch::async,
                             [] { return defaultServiceManager()->getService(String16("test.kill")); });
    Peer again({"serve", "test.kill"});
    ASSERT_TRUE(again.waitForLine("ready"));
    ASSERT_EQ(std::future_status::ready, lookup.wait_for(kBound));
    sp<IBinder> fresh = lookup.get();
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, service);
    EXPECT_EQ(NO_ERROR, fresh->pingBinder());
    EXPECT_EQ(1u, deaths->who().size());
}

TEST(TransportTest, EveryDeathRecipientIsToldOnce) {
    auto server = std::make_unique<Peer>(std::vector<std::string>{"serve", "test.recipients"});
    sp<IBinder> service = startServer(*server, "test.recipients");
    ASSERT_NE(service, nullptr);
    sp<DeathCounter> first = new DeathCounter();
    sp<DeathCounter> second = new DeathCounter();
    sp<DeathCounter> unlinked = new DeathCounter();
    int cookie = 0;
    ASSERT_EQ(NO_ERROR, service->linkToDeath(first));
    ASSERT_EQ(NO_ERROR, service->linkToDeath(second, &cookie));
    ASSERT_EQ(NO_ERROR, service->linkToDeath(unlinked));
    EXPECT_EQ(NAME_NOT_FOUND, service->unlinkToDeath(unlinked, &cookie));
    ASSERT_EQ(NO_ERROR, service->unlinkToDeath(unlinked));
    // An orderly exit ends the connection as a kill does.
    server->kill(SIGTERM);
    EXPECT_EQ(-1, server->wait());
    ASSERT_TRUE(first->waitFor(1));
    ASSERT_TRUE(second->waitFor(1));
    // A later notice would have come with the first: one pass tells all.
    EXPECT_EQ(DEAD_OBJECT, service->pingBinder());
    EXPECT_EQ(1u, first->who().size());
    EXPECT_EQ(1u, second->who().size());
    EXPECT_TRUE(unlinked->who().empty());
}

struct ClientEnd {
    const char* name;
    int signal;
};

void PrintTo(const ClientEnd& end, std::ostream* os) {
    *os << end.name;
}

class ClientDeathTest : public ::testing::TestWithParam<ClientEnd> {};

TEST_P(ClientDeathTest, ServerHearsOnceAndKeepsServing) {
    const std::string name = std::string("test.client.") + GetParam().name;
    sp<TestService> service = host(name.c_str());
    {
        Peer client({"hold", name});
        ASSERT_TRUE(client.waitForLine("registered"));
        sp<IBinder> callback = service->callback();
        ASSERT_NE(callback, nullptr);
        ASSERT_NE(callback->remoteBinder(), nullptr);
        callback.clear();
        client.kill(GetParam().signal);
        client.wait();
        ASSERT_TRUE(service->waitForDeaths(1));
    }
    Peer visitor({"cycle", name, "3"});
    EXPECT_EQ(0, visitor.wait());
    EXPECT_EQ(1, service->deaths());
    EXPECT_FALSE(service->callback()->isBinderAlive());
}

INSTANTIATE_TEST_SUITE_P(Ends, ClientDeathTest,
                         ::testing::Values(ClientEnd{"kill", SIGKILL}, ClientEnd{"term", SIGTERM}),
                         [](const ::testing::TestParamInfo<ClientEnd>& info) {
                             return std::string(info.param.name);
                         });

struct Usage {
    int fds;
    int threads;
};

Usage usage() {
    return Usage{proctest::openDescriptors(), proctest::threads()};
}

TEST(TransportTest, AThousandConnectionsLeaveNoFdOrThreadBehind) {
    Peer server({"serve", "test.cycles"});
    ASSERT_TRUE(server.waitForLine("ready"));
    auto cycle = [] {
        sp<IBinder> service = defaultServiceManager()->getService(String16("test.cycles"));
        return service != nullptr && service->pingBinder() == NO_ERROR;
    };
    // A connection whose last proxy went may be closed by a binder thread a
    // moment later, where one was handling an arrival on it: counted once
    // every connection this process opened is closed.
    const size_t openBefore = Connection::openCount();
    ASSERT_TRUE(cycle());
    ASSERT_TRUE(within([&] { return Connection::openCount() <= openBefore; }));
    const Usage before = usage();
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(cycle()) << i;
    ASSERT_TRUE(within([&] { return Connection::openCount() <= openBefore; }));
    const Usage after = usage();
    EXPECT_EQ(before.fds, after.fds);
    EXPECT_LE(after.threads, before.threads + static_cast<int>(kTestPoolMax));

    // The server's side: once our connection is the only one again, it holds
    // what it held after the first.
    sp<IBinder> service = defaultServiceManager()->getService(String16("test.cycles"));
    ASSERT_NE(service, nullptr);
    Parcel reply;
    ASSERT_EQ(NO_ERROR, call(service, kStats, &reply));
    const int serverFds = reply.readInt32();
    const int serverThreads = reply.readInt32();
    EXPECT_LE(serverThreads, 2 + 15);
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(cycle()) << i;
    // The first count may still include the connection of the cycle before
    // it, which the server closes once it reads the hang-up: at most that.
    int fdsNow = -1;
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    do {
        reply.freeData();
        ASSERT_EQ(NO_ERROR, call(service, kStats, &reply));
        fdsNow = reply.readInt32();
    } while (fdsNow > serverFds && std::chrono::steady_clock::now() < deadline);
    EXPECT_LE(fdsNow, serverFds);
    EXPECT_LE(reply.readInt32(), 2 + 15);
}

TEST(TransportTest, AThousandClientsLeaveTheServerAsItWas) {
    sp<TestService> service = host("test.served");
    // The baseline is taken once the warm-up's connection is closed here
    // too: this side closes it when it reads the hang-up, on its own time.
    const size_t openBefore = Connection::openCount();
    {
        Peer warmUp({"cycle", "test.served", "20"});
        ASSERT_EQ(0, warmUp.wait());
    }
    ASSERT_TRUE(within([&] { return Connection::openCount() <= openBefore; }));
    auto settled = [](int fds) {
        const auto deadline = std::chrono::steady_clock::now() + kBound;
        while (usage().fds != fds && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        return usage().fds;
    };
    const Usage before = usage();
    {
        Peer cycles({"cycle", "test.served", "1000"});
        ASSERT_EQ(0, cycles.wait());
    }
    EXPECT_EQ(before.fds, settled(before.fds));
    EXPECT_LE(usage().threads, before.threads + static_cast<int>(kTestPoolMax));
}

TEST(TransportTest, MorePendingCallsThanTheLimitAreRefused) {
    const size_t limit = Connection::kMaxPendingCalls;
    // Declared first, so that a failing test kills the server before it
    // waits for the calls.
    std::vector<std::future<status_t>> calls;
    auto server = std::make_unique<Peer>(
        std::vector<std::string>{"serve", "test.pending", std::to_string(limit + 16)});
    sp<IBinder> service = startServer(*server, "test.pending");
    ASSERT_NE(service, nullptr);
    for (size_t i = 0; i < limit; ++i) {
        calls.push_back(std::async(std::launch::async, [service] {
            Parcel reply;
            return call(service, kHang, &reply);
        }));
    }
    ASSERT_TRUE(server->waitForLine("hanging " + std::to_string(limit)));
    Parcel reply;
    EXPECT_EQ(FAILED_TRANSACTION, call(service, kIdentity, &reply));
    server->kill(SIGKILL);
    for (auto& pending : calls) {
        ASSERT_EQ(std::future_status::ready, pending.wait_for(kBound));
        EXPECT_EQ(DEAD_OBJECT, pending.get());
    }
}

// Registers a `stall` peer's callback with this process's service `name`.
sp<IBinder> stalledCallback(Peer& client, const sp<TestService>& service) {
    if (!client.waitForLine("registered")) return nullptr;
    return service->callback();
}

status_t ping(const sp<IBinder>& callback, int32_t value, uint32_t flags = IBinder::FLAG_ONEWAY) {
    Parcel data;
    data.writeInt32(value);
    Parcel reply;
    return callback->transact(kPing, data, &reply, flags);
}

// More pings than the peer's socket holds, fewer than the sender keeps.
constexpr int kPingsBeyondTheSocket = 4000;

TEST(TransportTest, OnewayFloodToAPeerThatNeverReadsIsCutOff) {
    LogCapture log;
    sp<TestService> service = host("test.stall");
    Peer client({"stall", "test.stall"});
    sp<IBinder> callback = stalledCallback(client, service);
    ASSERT_NE(callback, nullptr);
    // The sender keeps what the peer's socket has no room for, up to a
    // bound; then it cuts the peer off rather than keep more.
    constexpr int kMostCalls = 1000000;
    status_t status = NO_ERROR;
    int sent = 0;
    while (sent < kMostCalls && status == NO_ERROR) {
        status = ping(callback, sent);
        if (status == NO_ERROR) ++sent;
    }
    EXPECT_EQ(FAILED_TRANSACTION, status);
    EXPECT_GE(sent, kPingsBeyondTheSocket);
    EXPECT_LT(sent, kMostCalls);
    EXPECT_TRUE(log.saw("reads too slowly"));
    EXPECT_EQ(DEAD_OBJECT, ping(callback, sent));
    EXPECT_TRUE(service->waitForDeaths(1));
}

// Once what waits for a peer has not moved for the send timeout, the
// connection ends: on its own where nothing more is sent, and a call that
// waits for its frame to go gets DEAD_OBJECT. Every call before was taken.
TEST(TransportTest, APeerThatReadsNothingForTheSendTimeoutIsCutOff) {
    for (const bool waiting : {false, true}) {
        SCOPED_TRACE(waiting ? "a call waiting to go" : "nothing more sent");
        LogCapture log;
        const std::string name = waiting ? "test.unread2" : "test.unread1";
        sp<TestService> service = host(name.c_str());
        Peer client({"stall", name});
        sp<IBinder> callback = stalledCallback(client, service);
        ASSERT_NE(callback, nullptr);
        for (int i = 0; i < kPingsBeyondTheSocket; ++i) ASSERT_EQ(NO_ERROR, ping(callback, i)) << i;
        if (waiting) {
            EXPECT_EQ(DEAD_OBJECT, ping(callback, -1, 0));
        }
        EXPECT_TRUE(service->waitForDeaths(1));
        EXPECT_TRUE(log.saw("has read nothing for"));
        EXPECT_EQ(DEAD_OBJECT, ping(callback, -2));
    }
}

// Whether a socket of process `pid` is full: what it has sent and its peer
// has not read (SIOCOUTQ) fills its send buffer, so that one more send waits,
// or fails with EAGAIN where it may not wait. The sockets are looked at
// through copies of the process's descriptors (pidfd_getfd: this process
// started it, as the same user).
bool aSocketIsFull(pid_t pid) {
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) {
        ADD_FAILURE() << "pidfd_open: " << strerror(errno);
        return false;
    }
    bool full = false;
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = opendir(fds.c_str());
    for (dirent* entry = dir != nullptr ? readdir(dir) : nullptr; entry != nullptr && !full;
         entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        char target[64] = {};
        const std::string link = fds + "/" + entry->d_name;
        if (readlink(link.c_str(), target, sizeof(target) - 1) < 0 ||
            strncmp(target, "socket:", 7) != 0)
            continue;
        const int fd = static_cast<int>(syscall(SYS_pidfd_getfd, pidfd, atoi(entry->d_name), 0));
        if (fd < 0) {
            ADD_FAILURE() << "pidfd_getfd: " << strerror(errno);
            break;
        }
        int type = 0, sendBuffer = 0, unsent = 0;
        socklen_t length = sizeof(type);
        if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_SEQPACKET) {
            length = sizeof(sendBuffer);
            full = getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, &length) == 0 &&
                   ioctl(fd, SIOCOUTQ, &unsent) == 0 && unsent >= sendBuffer;
        }
        close(fd);
    }
    if (dir != nullptr) closedir(dir);
    close(pidfd);
    return full;
}

// A burst into a busy service (its first call blocks, so the rest wait
// behind it on the same object) goes beyond what the service takes and
// what its socket holds. A sender with a pool keeps the rest and is done at
// once; one without waits for them to go, as it has no thread to write them
// later. Either way every call arrives, in order, and a call made behind
// them is answered once the service has caught up.
TEST(TransportTest, AOnewayBurstIntoABusyServiceArrivesWholeAndInOrder) {
    for (const bool pool : {true, false}) {
        SCOPED_TRACE(pool ? "sender with a pool" : "sender without a pool");
        const std::string name = pool ? "test.burst1" : "test.burst2";
        sp<TestService> service = host(name.c_str());
        constexpr int kCalls = 3000;
        const std::string sent = "sent " + std::to_string(kCalls);
        Peer burst({"burst", name, std::to_string(kCalls), pool ? "pool" : "nopool"});
        ASSERT_TRUE(within([&] { return service->blockedOneways() == 1; }));
        if (pool) {
            ASSERT_TRUE(burst.waitForLine(sent));
        }
        // The service takes no more, so the sender's socket fills.
        ASSERT_TRUE(within([&] { return aSocketIsFull(burst.pid()); }))
            << "the burst's socket never filled";
        service->unblock();
        if (!pool) {
            ASSERT_TRUE(burst.waitForLine(sent));
        }
        EXPECT_TRUE(burst.waitForLine("called 0"));
        expectSequence(service, kCalls);
    }
}

// A client that drops its last proxy right after a burst its service has
// not read: the connection stays until the burst is written, then goes.
TEST(TransportTest, AConnectionOutlivesItsLastProxyUntilItsFramesAreWritten) {
    Peer server({"serve", "test.dropped"});
    sp<IBinder> service = startServer(server, "test.dropped");
    ASSERT_NE(service, nullptr);
    ASSERT_NE(service->remoteBinder(), nullptr);
    const wp<hostext::RemoteConnection> connection =
        hostext::remoteConnection(*service->remoteBinder());
    server.kill(SIGSTOP);
    for (int i = 0; i < kPingsBeyondTheSocket; ++i) {
        ASSERT_EQ(NO_ERROR, sendSequence(service, i)) << i;
    }
    service.clear();
    EXPECT_NE(connection.promote(), nullptr) << "the connection went with frames unwritten";
    server.kill(SIGCONT);
    EXPECT_TRUE(within([&] { return connection.promote() == nullptr; }));
}

// A reply may come before its call has left the queue: the peer knows the
// next transaction id. The caller still waits until its frame is written,
// since until then the frame is bound to the call.
TEST(TransportTest, AReplyAheadOfItsQueuedCallIsHeldUntilTheCallIsWritten) {
    int fds[2];
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds));
    const int raw = fds[1];
    sp<Connection> connection = Connection::create(fds[0], nullptr, "raw");
    ASSERT_NE(connection, nullptr);
    sp<IBinder> proxy = connection->rootProxy();
    for (int i = 0; i < kPingsBeyondTheSocket; ++i) ASSERT_EQ(NO_ERROR, ping(proxy, i)) << i;
    auto call = std::async(std::launch::async, [proxy] { return ping(proxy, -1, 0); });
    ASSERT_TRUE(within([&] { return connection->pendingCalls() == 1; }));
    // The connection's first call has id 1.
    const FrameHeader reply{kFrameVersion, kReply, 0, 1, 0, NO_ERROR, 0, 0};
    ASSERT_EQ(static_cast<ssize_t>(sizeof(reply)), send(raw, &reply, sizeof(reply), MSG_NOSIGNAL));
    EXPECT_EQ(std::future_status::timeout, call.wait_for(std::chrono::milliseconds(300)))
        << "the call returned before its frame was written";
    // Read until the call itself comes. While half the pings ahead of it
    // are still unread, it cannot have been written, nor returned.
    std::vector<uint8_t> frame(kMaxFrameSize);
    int pings = 0;
    for (bool seen = false; !seen;) {
        if (pings < kPingsBeyondTheSocket / 2) {
            ASSERT_EQ(std::future_status::timeout, call.wait_for(std::chrono::seconds(0)))
                << "returned with " << pings << " pings ahead of it unread";
        }
        const ssize_t n = recv(raw, frame.data(), frame.size(), 0);
        ASSERT_GE(n, static_cast<ssize_t>(sizeof(FrameHeader)));
        FrameHeader header;
        memcpy(&header, frame.data(), sizeof(header));
        seen = header.kind == kTransaction && header.transactionId == 1;
        ++pings;
    }
    ASSERT_EQ(std::future_status::ready, call.wait_for(kBound));
    EXPECT_EQ(NO_ERROR, call.get());
    close(raw);
}

// The watch that waits for room in a full socket (a dup of it and a timer)
// goes once the queue is written: a connection that has caught up holds its
// socket alone.
TEST(TransportTest, AQueueWrittenOutLeavesNoDescriptorBehind) {
    int fds[2];
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds));
    const int raw = fds[1];
    sp<Connection> connection = Connection::create(fds[0], nullptr, "raw");
    ASSERT_NE(connection, nullptr);
    sp<IBinder> proxy = connection->rootProxy();
    const int before = usage().fds;
    for (int i = 0; i < kPingsBeyondTheSocket; ++i) ASSERT_EQ(NO_ERROR, ping(proxy, i)) << i;
    EXPECT_GT(usage().fds, before) << "nothing was queued: the socket took every ping";
    std::vector<uint8_t> frame(kMaxFrameSize);
    for (int i = 0; i < kPingsBeyondTheSocket; ++i) {
        ASSERT_GE(recv(raw, frame.data(), frame.size(), 0), static_cast<ssize_t>(sizeof(FrameHeader)))
            << i;
    }
    EXPECT_TRUE(within([&] { return usage().fds == before; }))
        << usage().fds << " fds, " << before << " before";
    proxy.clear();
    connection.clear();
    close(raw);
}

TEST(TransportTest, OnewayFloodIntoABusyServiceIsHeldBack) {
    sp<TestService> service = host("test.busy");
    constexpr int kMostCalls = 1000000;
    Peer flood({"flood", "test.busy", std::to_string(kMostCalls)});
    std::string line;
    // The first call blocks the object; this process stops reading once its
    // bounded queue is full, so the flooding peer's calls back up: it keeps
    // what its socket has no room for up to its bound, then waits, and
    // gives up on this process once nothing has moved for the send timeout.
    ASSERT_TRUE(flood.waitForLine("stopped", &line));
    long stoppedAt = -1;
    int status = 0;
    ASSERT_EQ(2, sscanf(line.c_str(), "stopped %ld %d", &stoppedAt, &status));
    EXPECT_EQ(FAILED_TRANSACTION, status);
    EXPECT_LT(stoppedAt, kMostCalls);
    EXPECT_EQ(0, flood.wait());
    service->unblock();
    EXPECT_LE(service->blockedOneways(), stoppedAt);
    Peer visitor({"cycle", "test.busy", "3"});
    EXPECT_EQ(0, visitor.wait());
}

// A service held up with its queue full reads its socket no more; a peer
// that ends then must still be noticed at once, not once the queue drains.
TEST(TransportTest, APausedConnectionStillHearsThatItsPeerEnded) {
    sp<TestService> service = host("test.paused");
    const size_t openBefore = Connection::openCount();
    const long calls = static_cast<long>(Connection::kMaxIncoming) + 44;
    Peer flood({"flood", "test.paused", std::to_string(calls)});
    ASSERT_TRUE(flood.waitForLine("sent " + std::to_string(calls)));
    ASSERT_TRUE(within([&] { return service->blockedOneways() == 1; }));
    EXPECT_EQ(0, flood.wait());
    EXPECT_TRUE(within([&] { return Connection::openCount() <= openBefore; }))
        << "the connection of a peer that ended is still open";
    EXPECT_EQ(1, service->blockedOneways());
    service->unblock();
}

}  // namespace
}  // namespace android
