// Binder between processes over whichever driver this process runs on
// (binder/BinderDriver.h): ctest runs these over the sockets, and over the
// kernel's driver where one opens (label kbinder, tests/kbinder/on-kernel).
// The cases of the kernel driver's own service manager skip elsewhere.
#include <binder/BinderDriver.h>
#include <binder/IServiceManager.h>
#include <binder/Parcel.h>
#include <binder/ProcessState.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <future>
#include <string>
#include <vector>

#include "Peer.h"
#include "TestService.h"
#include "TransportEnvironment.h"
#include "TransportSupport.h"

extern char** environ;

namespace android {
namespace {

TEST(DriverTest, ALookupWaitingForAServiceFindsItOnceItsProcessRegisters) {
    auto lookup = std::async(std::launch::async,
                             [] { return defaultServiceManager()->getService(String16("test.late")); });
    // The lookup is under way before the server exists.
    EXPECT_EQ(defaultServiceManager()->checkService(String16("test.late")), nullptr);
    Peer server({"serve", "test.late"});
    ASSERT_TRUE(server.waitForLine("ready"));
    sp<IBinder> service = lookup.get();
    ASSERT_NE(service, nullptr);
    Parcel reply;
    EXPECT_EQ(NO_ERROR, call(service, kIdentity, &reply));
    EXPECT_EQ(getpid(), reply.readInt32());
}

TEST(DriverTest, ATransactionPastWhatTheDriverCarriesFailsAndTheNextGoesThrough) {
    Peer server({"serve", "test.large"});
    sp<IBinder> service = startServer(server, "test.large");
    ASSERT_NE(service, nullptr);
    // Beyond both drivers' bound: the socket transport's limit of one
    // transaction, and the kernel's whole buffer area of the receiver.
    const std::vector<uint8_t> bytes(2 * 1024 * 1024, 0x5a);
    Parcel data;
    Parcel reply;
    request(&data)->write(bytes.data(), bytes.size());
    EXPECT_EQ(FAILED_TRANSACTION, service->transact(kIdentity, data, &reply));
    // A large one within the bounds goes through, and so does the next call.
    Parcel within;
    request(&within)->write(bytes.data(), 100 * 1024);
    EXPECT_EQ(NO_ERROR, service->transact(kIdentity, within, &reply));
    EXPECT_EQ(getpid(), reply.readInt32());
    EXPECT_EQ(NO_ERROR, call(service, kIdentity, &reply));
}

// The kernel driver's service manager (tools/servicemanager).
class KernelServiceManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (binderDriver() != BinderDriver::kKernel) {
            GTEST_SKIP() << "runs on the kernel's binder driver only, here "
                         << binderDriverDescription();
        }
    }
};

// Spawns `args` and returns its pid (or -1).
pid_t spawn(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

// The exit status of `pid` once it ends, within the bound; -1 where it
// was killed or did not end (then it is killed).
int exitStatus(pid_t pid) {
    int status = 0;
    bool ended = false;
    (void)within([&] { return ended || (ended = waitpid(pid, &status, WNOHANG) == pid); });
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The peer drops to uid 65534 itself once loaded: the loader of a process
// that starts as that uid may not enter a build tree that only root reads.
std::vector<std::string> asNobody(std::vector<std::string> args) {
    args.insert(args.begin() + 1, {"--uid", "65534"});
    return args;
}

TEST_F(KernelServiceManagerTest, ASecondServiceManagerOnTheDeviceRefusesToStart) {
    EXPECT_EQ(1, exitStatus(spawn({SERVICEMANAGER})));
}

TEST_F(KernelServiceManagerTest, ANameGoesWhenItsBinderDies) {
    Peer server({"serve", "test.gone"});
    ASSERT_NE(startServer(server, "test.gone"), nullptr);
    server.kill(SIGKILL);
    server.wait();
    EXPECT_TRUE(
        within([] { return defaultServiceManager()->checkService(String16("test.gone")) == nullptr; }));
    Vector<String16> names = defaultServiceManager()->listServices();
    EXPECT_EQ(names.end(), std::find(names.begin(), names.end(), String16("test.gone")));
}

TEST_F(KernelServiceManagerTest, ANameIsReplacedByItsOwnUidOnlyWhileItsBinderLives) {
    sp<BBinder> first = new BBinder();
    sp<BBinder> second = new BBinder();
    ASSERT_EQ(NO_ERROR, defaultServiceManager()->addService(String16("test.mine"), first));
    ASSERT_EQ(NO_ERROR, defaultServiceManager()->addService(String16("test.mine"), second));
    EXPECT_EQ(sp<IBinder>(second), defaultServiceManager()->checkService(String16("test.mine")));

    // Another uid may add a free name (so it can reach the device at all)...
    const pid_t free = spawn(asNobody({BINDER_PEER, "serve", "test.nobodys"}));
    ASSERT_GT(free, 0);
    EXPECT_TRUE(within(
        [] { return defaultServiceManager()->checkService(String16("test.nobodys")) != nullptr; }));
    kill(free, SIGKILL);
    waitpid(free, nullptr, 0);
    // ...but not one our live binder holds: its peer exits 1 at once.
    EXPECT_EQ(1, exitStatus(spawn(asNobody({BINDER_PEER, "serve", "test.mine"}))));
    EXPECT_EQ(sp<IBinder>(second), defaultServiceManager()->checkService(String16("test.mine")));
}

// A binder_peer of the other word size (a 64-bit test with the 32-bit build's
// peer, or the other way round), named by BINDER_TEST_OTHER_PEER: the kernel
// driver carries both through its compat path, with structures of one size.
TEST_F(KernelServiceManagerTest, CallsObjectsFdsAndDeathCrossToAPeerOfTheOtherWordSize) {
    const char* other = getenv("BINDER_TEST_OTHER_PEER");
    if (other == nullptr || other[0] == '\0') {
        GTEST_SKIP() << "BINDER_TEST_OTHER_PEER names no binder_peer of the other word size";
    }
    const pid_t server = spawn({other, "serve", "test.other"});
    ASSERT_GT(server, 0);
    sp<IBinder> service;
    ASSERT_TRUE(within([&] {
        return (service = defaultServiceManager()->checkService(String16("test.other"))) != nullptr;
    }));

    // A call with every kind of item; our object and the fd come back.
    sp<IBinder> mine = new BBinder();
    int pipeFds[2];
    ASSERT_EQ(0, pipe2(pipeFds, O_CLOEXEC));
    Parcel data;
    Parcel reply;
    request(&data);
    data.writeInt32(-7);
    data.writeInt64(int64_t{1} << 40);
    data.writeDouble(2.5);
    data.writeBool(true);
    data.writeCString("radio");
    data.writeString16(String16("texte"));
    data.writeInt32(0);
    data.writeStrongBinder(mine);
    data.writeStrongBinder(nullptr);
    ASSERT_EQ(NO_ERROR, data.writeDupFileDescriptor(pipeFds[1]));
    ASSERT_EQ(NO_ERROR, service->transact(kEcho, data, &reply));
    EXPECT_EQ(-7, reply.readInt32());
    EXPECT_EQ(int64_t{1} << 40, reply.readInt64());
    EXPECT_EQ(2.5, reply.readDouble());
    EXPECT_TRUE(reply.readBool());
    EXPECT_STREQ("radio", reply.readCString());
    EXPECT_EQ(String16("texte"), reply.readString16());
    EXPECT_EQ(0, reply.readInt32());
    EXPECT_EQ(mine, reply.readStrongBinder());
    EXPECT_EQ(nullptr, reply.readStrongBinder());
    const int fd = reply.readFileDescriptor();
    ASSERT_GE(fd, 0);
    ASSERT_EQ(1, ::write(fd, "x", 1));
    char got = 0;
    ASSERT_EQ(1, ::read(pipeFds[0], &got, 1));
    EXPECT_EQ('x', got);
    // Ours reached it as a proxy.
    EXPECT_EQ(0, reply.readInt32());
    close(pipeFds[0]);
    close(pipeFds[1]);

    // One-way calls from it into an object of ours, which calls it back.
    sp<TestCallback> callback = new TestCallback(service);
    Parcel registration;
    request(&registration)->writeStrongBinder(callback);
    ASSERT_EQ(NO_ERROR, service->transact(kRegister, registration, &reply));
    for (int i = 0; i < 20; ++i) {
        Parcel back;
        request(&back)->writeInt32(i);
        ASSERT_EQ(NO_ERROR, service->transact(kCallBack, back, &reply));
    }
    ASSERT_TRUE(callback->waitForPings(20));
    std::vector<int32_t> expected(20);
    for (int i = 0; i < 20; ++i) expected[i] = i;
    EXPECT_EQ(expected, callback->values());
    EXPECT_EQ(std::vector<status_t>(20, NO_ERROR), callback->callStatuses());

    sp<DeathCounter> deaths = new DeathCounter();
    ASSERT_EQ(NO_ERROR, service->linkToDeath(deaths));
    kill(server, SIGKILL);
    waitpid(server, nullptr, 0);
    EXPECT_TRUE(deaths->waitFor(1));
    EXPECT_FALSE(service->isBinderAlive());
    EXPECT_EQ(DEAD_OBJECT, call(service, kIdentity, &reply));
}

}  // namespace
}  // namespace android
