// Annotations for clang's thread-safety analysis (-Wthread-safety): which
// mutex guards a field, which a function needs held, and the order in which
// two are taken. Other compilers see nothing.
//
// The names carry an FM_ prefix because libutils' utils/Mutex.h, which the
// service's headers include, defines the unprefixed ones.
#pragma once

#include <pthread.h>

#if defined(__clang__)
#define FM_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define FM_THREAD_ANNOTATION(x)
#endif

#define FM_CAPABILITY(name) FM_THREAD_ANNOTATION(capability(name))
#define FM_SCOPED_CAPABILITY FM_THREAD_ANNOTATION(scoped_lockable)
#define FM_GUARDED_BY(mutex) FM_THREAD_ANNOTATION(guarded_by(mutex))
#define FM_REQUIRES(...) FM_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define FM_ACQUIRE(...) FM_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define FM_RELEASE(...) FM_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define FM_ACQUIRED_BEFORE(...) FM_THREAD_ANNOTATION(acquired_before(__VA_ARGS__))
#define FM_ACQUIRED_AFTER(...) FM_THREAD_ANNOTATION(acquired_after(__VA_ARGS__))
#define FM_ASSERT_CAPABILITY(mutex) FM_THREAD_ANNOTATION(assert_capability(mutex))

namespace android {

// pthread_mutex_t itself, marked as a mutex for the analysis: the service's
// locks stay plain pthread mutexes, which only a marked type may guard.
typedef pthread_mutex_t FM_CAPABILITY("mutex") fm_mutex_t;

}  // namespace android
