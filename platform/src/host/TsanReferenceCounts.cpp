// Built into thread-sanitizer builds only.
//
// Debian's libutils is not instrumented, so the sanitizer cannot see the
// atomic reference counts of RefBase: that every thread's use of an object,
// before it drops its reference, happens before the destruction that the last
// drop runs. Unseen, every object destroyed on another thread than the one
// that used it last looks like a race, and so does everything that object
// owned. These two definitions come ahead of libutils' own in every process
// that loads the platform library (it is linked ahead of libutils), tell the
// sanitizer what the counts mean, as it sees them for std::shared_ptr, and
// hand on to libutils:
// - each decStrong() releases the object first;
// - onLastStrongRef(), which the last decStrong() calls just before it
//   destroys the object, acquires it.
#include <dlfcn.h>
#include <sanitizer/tsan_interface.h>
#include <utils/RefBase.h>

#include <cstdio>
#include <cstdlib>

namespace android {
namespace {

template <typename Function>
Function libutils(const char* symbol) {
    void* found = dlsym(RTLD_NEXT, symbol);
    if (found == nullptr) {
        fprintf(stderr, "platform: libutils has no %s\n", symbol);
        abort();
    }
    return reinterpret_cast<Function>(found);
}

}  // namespace

void RefBase::decStrong(const void* id) const {
    using Function = void (*)(const RefBase*, const void*);
    static const Function real = libutils<Function>("_ZNK7android7RefBase9decStrongEPKv");
    __tsan_release(const_cast<RefBase*>(this));
    real(this, id);
}

void RefBase::onLastStrongRef(const void* id) {
    using Function = void (*)(RefBase*, const void*);
    static const Function real = libutils<Function>("_ZN7android7RefBase15onLastStrongRefEPKv");
    __tsan_acquire(this);
    real(this, id);
}

}  // namespace android
