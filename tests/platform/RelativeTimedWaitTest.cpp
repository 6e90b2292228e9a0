/*
 * Checks pthread_cond_timedwait_relative_np() on conditions built for the realtime and for the
 * monotonic clock. The fixture creates the condition, waitFor() runs the wait and measures it, and
 * signalLater() ends it from a second thread through mSignalled, which mMutex guards. Elapsed time
 * is read straight from the kernel, so the fake wall clock can be shifted without disturbing the
 * measurement.
 */
#include <pthread.h>

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <limits>
#include <ostream>
#include <string>
#include <thread>

#include "FakeWallClock.h"

namespace {

// Elapsed time on the kernel's monotonic clock, bypassing any fake.
double monotonicSeconds() {
    timespec now{};
    syscall(SYS_clock_gettime, CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

constexpr double kTimeout = 0.2;
// Generous: only "it did not wait for ever" is checked above the timeout.
constexpr double kUpperBound = 20.0;

// A condition created with the given clock attribute, and its mutex.
class RelativeTimedWaitTest : public ::testing::TestWithParam<clockid_t> {
protected:
    // The clock has to be chosen on the attribute before pthread_cond_init(), which fixes it for
    // the life of the condition.
    void SetUp() override {
        pthread_condattr_t attr;
        pthread_condattr_init(&attr);
        ASSERT_EQ(pthread_condattr_setclock(&attr, GetParam()), 0);
        ASSERT_EQ(pthread_cond_init(&mCond, &attr), 0);
        pthread_condattr_destroy(&attr);
    }
    void TearDown() override {
        // The offset is not part of the fixture object, so it is put back here and cannot reach
        // the next test.
        fake_clock::setWallClockOffset(0);
        pthread_cond_destroy(&mCond);
        pthread_mutex_destroy(&mMutex);
    }

    // Waits until signalled or timed out, ignoring spurious wake-ups.
    int waitFor(const timespec& reltime, double* elapsed) {
        // Returns 0 once mSignalled is set, otherwise the first error, ETIMEDOUT included. Each
        // pass waits for the full reltime again, so a spurious wake-up can lengthen the total but
        // never shorten it. A signal sent before the wait begins is not lost, because the flag is
        // checked first under the mutex.
        const double start = monotonicSeconds();
        pthread_mutex_lock(&mMutex);
        int rc = 0;
        while (!mSignalled && rc == 0)
            rc = pthread_cond_timedwait_relative_np(&mCond, &mMutex, &reltime);
        pthread_mutex_unlock(&mMutex);
        *elapsed = monotonicSeconds() - start;
        return rc;
    }

    // A test that calls this must also call joinSignaller(): destroying a std::thread that is
    // still joinable ends the process, and the thread uses the mutex and condition that TearDown()
    // destroys.
    void signalLater() {
        mSignaller = std::thread([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            pthread_mutex_lock(&mMutex);
            mSignalled = true;
            pthread_cond_signal(&mCond);
            pthread_mutex_unlock(&mMutex);
        });
    }
    void joinSignaller() { mSignaller.join(); }

    pthread_cond_t mCond;
    pthread_mutex_t mMutex = PTHREAD_MUTEX_INITIALIZER;
    bool mSignalled = false;
    std::thread mSignaller;
};

// 0.2 s becomes 200000000 ns. With the seconds fixed at 0, kTimeout has to stay below 1, or the
// nanoseconds leave their valid range.
const timespec kTimeoutSpec{0, static_cast<long>(kTimeout * 1e9)};

TEST_P(RelativeTimedWaitTest, TimesOutAfterTheGivenTime) {
    double elapsed = 0;
    EXPECT_EQ(waitFor(kTimeoutSpec, &elapsed), ETIMEDOUT);
    EXPECT_GE(elapsed, kTimeout);
    EXPECT_LT(elapsed, kUpperBound);
}

TEST_P(RelativeTimedWaitTest, ReturnsZeroWhenSignalled) {
    signalLater();
    double elapsed = 0;
    EXPECT_EQ(waitFor(timespec{60, 0}, &elapsed), 0);
    joinSignaller();
    EXPECT_TRUE(mSignalled);
}

TEST_P(RelativeTimedWaitTest, HugeTimeSaturatesInsteadOfOverflowing) {
    signalLater();
    double elapsed = 0;
    // Added to any current time, this exceeds what tv_sec can hold. A deadline that wrapped to a
    // negative value would already be past and give ETIMEDOUT instead of the 0 expected after the
    // signal.
    const timespec forever{std::numeric_limits<decltype(timespec::tv_sec)>::max(), 999999999};
    EXPECT_EQ(waitFor(forever, &elapsed), 0);
    joinSignaller();
}

TEST_P(RelativeTimedWaitTest, ZeroOrNegativeTimeTimesOutAtOnce) {
    // Negative seconds count as a time already past, not as malformed; only the nanoseconds have a
    // range to violate.
    for (const timespec t : {timespec{0, 0}, timespec{-5, 0}}) {
        double elapsed = 0;
        EXPECT_EQ(waitFor(t, &elapsed), ETIMEDOUT);
        EXPECT_LT(elapsed, kUpperBound);
    }
}

TEST_P(RelativeTimedWaitTest, MalformedTimeIsRefused) {
    // The call expects its caller to hold the mutex, and a refusal must leave it held for the
    // unlock below.
    pthread_mutex_lock(&mMutex);
    const timespec tooManyNanos{0, 1000000000};
    const timespec negativeNanos{1, -1};
    EXPECT_EQ(pthread_cond_timedwait_relative_np(&mCond, &mMutex, &tooManyNanos), EINVAL);
    EXPECT_EQ(pthread_cond_timedwait_relative_np(&mCond, &mMutex, &negativeNanos), EINVAL);
    EXPECT_EQ(pthread_cond_timedwait_relative_np(&mCond, &mMutex, nullptr), EINVAL);
    pthread_mutex_unlock(&mMutex);
}

// The wall clock is off by an hour either way while the wait takes its start
// time: a wait measured on it would end at once or an hour late.
TEST_P(RelativeTimedWaitTest, WallClockOffsetNeitherShortensNorLengthensTheWait) {
    for (const time_t offset : {time_t{-3600}, time_t{3600}}) {
        SCOPED_TRACE(offset);
        const int queriesBefore = fake_clock::monotonicQueries();
        fake_clock::setWallClockOffset(offset);
        double elapsed = 0;
        const int rc = waitFor(kTimeoutSpec, &elapsed);
        fake_clock::setWallClockOffset(0);
        // Without this check the test would also pass if the wait never consulted the fake, and
        // would then prove nothing about the offset.
        ASSERT_GT(fake_clock::monotonicQueries(), queriesBefore) << "the fake clock is not in effect";
        EXPECT_EQ(rc, ETIMEDOUT);
        EXPECT_GE(elapsed, kTimeout);
        EXPECT_LT(elapsed, kUpperBound);
    }
}

// GoogleTest would otherwise number the cases; names may hold only letters, digits and
// underscores.
std::string clockName(const ::testing::TestParamInfo<clockid_t>& info) {
    return info.param == CLOCK_MONOTONIC ? "MonotonicCondition" : "DefaultCondition";
}

INSTANTIATE_TEST_SUITE_P(Clocks, RelativeTimedWaitTest,
                         ::testing::Values(CLOCK_REALTIME, CLOCK_MONOTONIC), clockName);

}  // namespace
