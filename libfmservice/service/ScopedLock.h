// ScopedLock: holds a pthread mutex for the rest of the enclosing scope.
#pragma once

#include <pthread.h>

#include "service/ThreadSafety.h"

namespace android {

class FM_SCOPED_CAPABILITY ScopedLock {
public:
    explicit ScopedLock(fm_mutex_t& mutex) FM_ACQUIRE(mutex) : mMutex(mutex) {
        pthread_mutex_lock(&mMutex);
    }
    ~ScopedLock() FM_RELEASE() { pthread_mutex_unlock(&mMutex); }

    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    pthread_mutex_t& mMutex;
};

}  // namespace android
