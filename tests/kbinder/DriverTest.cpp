// Binder between processes over whichever driver this process runs on
// (binder/BinderDriver.h): ctest runs these over the sockets, and over the
// kernel's driver where one opens (label kbinder, tests/kbinder/on-kernel).
// The cases of the kernel driver's own service manager skip elsewhere.
#include <binder/BinderDriver.h>
#include <binder/IServiceManager.h>
#include <binder/Parcel.h>
#include <binder/ProcessState.h>

#include <gtest/gtest.h>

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
    auto lookup = std::async(std::launch::async, [] {
        return defaultServiceManager()->getService(String16("test.late"));
    });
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

std::vector<std::string> asNobody(std::vector<std::string> args) {
    std::vector<std::string> line = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                     "--clear-groups"};
    line.insert(line.end(), args.begin(), args.end());
    return line;
}

TEST_F(KernelServiceManagerTest, ASecondServiceManagerOnTheDeviceRefusesToStart) {
    EXPECT_EQ(1, exitStatus(spawn({SERVICEMANAGER})));
}

TEST_F(KernelServiceManagerTest, ANameGoesWhenItsBinderDies) {
    Peer server({"serve", "test.gone"});
    ASSERT_NE(startServer(server, "test.gone"), nullptr);
    server.kill(SIGKILL);
    server.wait();
    EXPECT_TRUE(within([] {
        return defaultServiceManager()->checkService(String16("test.gone")) == nullptr;
    }));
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
    EXPECT_TRUE(within([] {
        return defaultServiceManager()->checkService(String16("test.nobodys")) != nullptr;
    }));
    kill(free, SIGKILL);
    waitpid(free, nullptr, 0);
    // ...but not one our live binder holds: its peer exits 1 at once.
    EXPECT_EQ(1, exitStatus(spawn(asNobody({BINDER_PEER, "serve", "test.mine"}))));
    EXPECT_EQ(sp<IBinder>(second), defaultServiceManager()->checkService(String16("test.mine")));
}

}  // namespace
}  // namespace android
