// The C library's <pthread.h>, plus the relative timed wait that Android's C
// library offers and glibc does not.
#pragma once

#include_next <pthread.h>

#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

// Waits on `cond` for at most `reltime`, measured on the monotonic clock, so a
// change of the wall clock neither shortens nor lengthens the wait; the clock
// attribute `cond` was created with does not matter. `mutex` must be held, as
// for pthread_cond_timedwait. Returns 0 when signalled (or woken spuriously),
// ETIMEDOUT when the time ran out (at once for a zero or negative time), or
// EINVAL for a null `reltime` or one whose tv_nsec lies outside [0, 1e9).
int pthread_cond_timedwait_relative_np(pthread_cond_t* cond, pthread_mutex_t* mutex,
                                       const struct timespec* reltime);

#ifdef __cplusplus
}
#endif
