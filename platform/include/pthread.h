// The C library's <pthread.h>, plus the relative timed wait that Android's C
// library offers and glibc does not.
#pragma once

#include_next <pthread.h>

#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

// Waits on `cond` for at most `reltime`, measured on the monotonic clock, so a
// change of the wall clock neither shortens nor lengthens the wait. Returns 0
// when signalled (or woken spuriously), ETIMEDOUT when the time ran out.
int pthread_cond_timedwait_relative_np(pthread_cond_t* cond, pthread_mutex_t* mutex,
                                       const struct timespec* reltime);

#ifdef __cplusplus
}
#endif
