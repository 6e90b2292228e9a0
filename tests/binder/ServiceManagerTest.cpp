/*
 * Checks, within a single process, how the service manager adds, finds, lists and refuses names,
 * and that the binder pool's size can be changed. The lookups come in two kinds, checkService()
 * which answers at once and getService() which waits for a while, and the tests tell them apart by
 * time and by errno. Nothing here takes a name out again, so a name used in one test stays visible
 * to the others.
 */
#include <binder/Binder.h>
#include <binder/HostExtensions.h>
#include <binder/IServiceManager.h>
#include <binder/ProcessState.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace android {
namespace {

// Each test uses names of its own: the service manager lives as long as the process.
TEST(ServiceManagerTest, AddedServiceIsFoundAsItsOwnObject) {
    sp<IServiceManager> sm = defaultServiceManager();
    ASSERT_NE(sm, nullptr);
    EXPECT_EQ(sm, defaultServiceManager());
    sp<IBinder> service = new BBinder();
    ASSERT_EQ(NO_ERROR, sm->addService(String16("test.local.found"), service));
    EXPECT_EQ(service, sm->checkService(String16("test.local.found")));
    EXPECT_EQ(service, sm->getService(String16("test.local.found")));
    sp<IBinder> other = new BBinder();
    // A second add of a name by the same process replaces the first object, so the lookup must now
    // give other.
    ASSERT_EQ(NO_ERROR, sm->addService(String16("test.local.found"), other));
    EXPECT_EQ(other, sm->checkService(String16("test.local.found")));

    Vector<String16> names = sm->listServices();
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), String16("test.local.found")));
}

TEST(ServiceManagerTest, AddServiceRefusesEmptyArguments) {
    sp<IServiceManager> sm = defaultServiceManager();
    EXPECT_EQ(BAD_VALUE, sm->addService(String16("test.local.null"), nullptr));
    EXPECT_EQ(BAD_VALUE, sm->addService(String16(""), sp<BBinder>(new BBinder())));
    // A refused add must leave nothing behind under the name.
    EXPECT_EQ(sm->checkService(String16("test.local.null")), nullptr);
}

TEST(ServiceManagerTest, GetServiceWaitsForANameAddedLater) {
    sp<IServiceManager> sm = defaultServiceManager();
    sp<IBinder> service = new BBinder();
    std::mutex lock;
    std::condition_variable cond;
    bool waiting = false;
    // Held back until the main thread is about to look the name up. Should the add still come
    // first, getService() finds the name at once and the test passes all the same.
    std::thread adder([&] {
        std::unique_lock<std::mutex> l(lock);
        cond.wait(l, [&] { return waiting; });
        l.unlock();
        EXPECT_EQ(NO_ERROR, sm->addService(String16("test.local.later"), service));
    });
    {
        // Set under the lock, so that the adder cannot test the flag, miss the notification and
        // then sleep for good.
        std::lock_guard<std::mutex> l(lock);
        waiting = true;
    }
    cond.notify_all();
    EXPECT_EQ(service, sm->getService(String16("test.local.later")));
    adder.join();
}

TEST(ServiceManagerTest, CheckServiceDoesNotWait) {
    sp<IServiceManager> sm = defaultServiceManager();
    const auto start = std::chrono::steady_clock::now();
    // Cleared first, so that ENOENT can only come from the lookup.
    errno = 0;
    EXPECT_EQ(sm->checkService(String16("test.local.never")), nullptr);
    EXPECT_EQ(errno, ENOENT) << "nobody serves the name";
    // Far below the few seconds getService() waits, however slow the machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
}

TEST(ServiceManagerTest, GetServiceGivesUpOnAMissingName) {
    errno = 0;
    EXPECT_EQ(defaultServiceManager()->getService(String16("test.local.missing")), nullptr);
    EXPECT_EQ(errno, ENOENT);
}

TEST(ProcessStateTest, PoolSizeIsSettable) {
    sp<ProcessState> ps = ProcessState::self();
    EXPECT_EQ(ps, ProcessState::self());
    // The size belongs to the whole process, so the old value is put back for the tests that
    // follow.
    const size_t before = hostext::threadPoolMaxThreadCount();
    EXPECT_EQ(NO_ERROR, ps->setThreadPoolMaxThreadCount(3));
    EXPECT_EQ(3u, hostext::threadPoolMaxThreadCount());
    EXPECT_EQ(NO_ERROR, ps->setThreadPoolMaxThreadCount(before));
}

}  // namespace
}  // namespace android
