#include <pthread.h>

#include <cerrno>
#include <climits>
#include <ctime>
#include <limits>

namespace {

constexpr long kNanosPerSecond = 1000000000L;

// now + reltime, saturating at the largest time the type can hold.
timespec deadlineAfter(const timespec& now, const timespec& reltime) {
    using Seconds = decltype(timespec::tv_sec);
    constexpr Seconds kMaxSeconds = std::numeric_limits<Seconds>::max();
    timespec deadline{};
    long nanos = now.tv_nsec + reltime.tv_nsec;
    Seconds carry = 0;
    if (nanos >= kNanosPerSecond) {
        nanos -= kNanosPerSecond;
        carry = 1;
    }
    if (reltime.tv_sec > kMaxSeconds - now.tv_sec - carry) {
        deadline.tv_sec = kMaxSeconds;
        deadline.tv_nsec = kNanosPerSecond - 1;
        return deadline;
    }
    deadline.tv_sec = now.tv_sec + reltime.tv_sec + carry;
    deadline.tv_nsec = nanos;
    return deadline;
}

}  // namespace

extern "C" int pthread_cond_timedwait_relative_np(pthread_cond_t* cond, pthread_mutex_t* mutex,
                                                  const struct timespec* reltime) {
    if (reltime == nullptr || reltime->tv_nsec < 0 || reltime->tv_nsec >= kNanosPerSecond) {
        return EINVAL;
    }
    timespec wait = *reltime;
    if (wait.tv_sec < 0) wait = timespec{};
    timespec now{};
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return errno;
    const timespec deadline = deadlineAfter(now, wait);
    // The condition's own clock attribute is not consulted: the deadline is on
    // the monotonic clock whatever the condition was created with.
    return pthread_cond_clockwait(cond, mutex, CLOCK_MONOTONIC, &deadline);
}
