// ScopedLock: holds a pthread mutex for the rest of the enclosing scope.
#pragma once

#include <pthread.h>

namespace android {

class ScopedLock {
public:
    explicit ScopedLock(pthread_mutex_t& mutex) : mMutex(mutex) { pthread_mutex_lock(&mMutex); }
    ~ScopedLock() { pthread_mutex_unlock(&mMutex); }

    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    pthread_mutex_t& mMutex;
};

}  // namespace android
