// The libc entry points the simulator takes over: every open variant,
// ioctl, and read (the RDS reads of RdsDelivery::Blocks). Calls that are not
// for the simulated tuner go on to the next definition (libc's), found with
// dlsym(RTLD_NEXT).
//
// Built without _FORTIFY_SOURCE (whose inline wrappers would clash with these
// definitions) and without _FILE_OFFSET_BITS=64 (which renames open to open64
// on 32-bit, so each name below is defined exactly once).
#undef _FORTIFY_SOURCE
#undef _FILE_OFFSET_BITS

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>

#include "Device.h"

namespace {

using tunersim::CallResult;
using tunersim::Simulator;

using OpenFunction = int (*)(const char*, int, ...);
using OpenAtFunction = int (*)(int, const char*, int, ...);
using Open2Function = int (*)(const char*, int);
using OpenAt2Function = int (*)(int, const char*, int);
using IoctlFunction = int (*)(int, unsigned long, ...);
using ReadFunction = ssize_t (*)(int, void*, size_t);
using ReadChkFunction = ssize_t (*)(int, void*, size_t, size_t);

// RTLD_NEXT searches the libraries after this one, so the result is not the replacement defined
// here and forwarding does not recurse. The cast is unchecked: Function must match the real
// signature of the named symbol.
template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

bool needsMode(int flags) {
    // O_TMPFILE contains the O_DIRECTORY bit on Linux, so all its bits must be compared. Testing
    // for any common bit would make a plain O_DIRECTORY open read a mode argument the caller never
    // passed.
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

// Turns a simulator result into the libc convention: a negative value sets errno, and on success
// errno is left as it was.
int answer(const CallResult& result) {
    if (result.value < 0) errno = result.error;
    return result.value;
}

// The simulator's answer to an open of `path`, or empty when it is not the
// tuner's (relative paths never are).
std::optional<CallResult> simulatedOpen(const char* path, int flags) {
    // The flag is tested first, so calls made while the simulator is disabled do not touch
    // Simulator::instance() at all.
    if (!tunersim::gSimulatorEnabled.load(std::memory_order_relaxed) || path == nullptr ||
        path[0] != '/') {
        return std::nullopt;
    }
    return Simulator::instance().device().open(path, flags);
}

std::optional<CallResult> simulatedRead(int fd, void* buffer, size_t size) {
    // An empty result, here or from the device, sends the caller on to the real read.
    if (!tunersim::gSimulatorEnabled.load(std::memory_order_relaxed)) return std::nullopt;
    return Simulator::instance().device().read(fd, buffer, size);
}

}  // namespace

// A macro because va_start works only inside the variadic function itself. The mode is fetched as
// int, the type narrower integers are promoted to when passed through an ellipsis. It stays 0 when
// the flags call for no mode.
#define TUNERSIM_MODE_ARGUMENT(flags, mode)                 \
    mode_t mode = 0;                                        \
    if (needsMode(flags)) {                                 \
        va_list arguments;                                  \
        va_start(arguments, flags);                         \
        mode = static_cast<mode_t>(va_arg(arguments, int)); \
        va_end(arguments);                                  \
    }

extern "C" {

int open(const char* path, int flags, ...) {
    TUNERSIM_MODE_ARGUMENT(flags, mode)
    if (auto result = simulatedOpen(path, flags)) return answer(*result);
    // The lookup happens once, on the first call that is forwarded, and C++ makes that
    // initialization thread-safe. The mode is always passed on; libc ignores it unless the flags
    // call for it.
    static const auto real = next<OpenFunction>("open");
    return real(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    TUNERSIM_MODE_ARGUMENT(flags, mode)
    if (auto result = simulatedOpen(path, flags)) return answer(*result);
    // Forwards under its own name, not to open, because on 32-bit systems open64 adds large-file
    // support that open lacks.
    static const auto real = next<OpenFunction>("open64");
    return real(path, flags, mode);
}

// dirfd plays no part in the simulated case: simulatedOpen accepts only absolute paths, and for
// those openat ignores the directory.
int openat(int dirfd, const char* path, int flags, ...) {
    TUNERSIM_MODE_ARGUMENT(flags, mode)
    if (auto result = simulatedOpen(path, flags)) return answer(*result);
    static const auto real = next<OpenAtFunction>("openat");
    return real(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
    TUNERSIM_MODE_ARGUMENT(flags, mode)
    if (auto result = simulatedOpen(path, flags)) return answer(*result);
    static const auto real = next<OpenAtFunction>("openat64");
    return real(dirfd, path, flags, mode);
}

// glibc headers send an open without a mode argument here when the caller was built with
// _FORTIFY_SOURCE. Forwarding to the same name keeps glibc's own check, which aborts when the
// flags would need a mode.
int __open_2(const char* path, int flags) {
    if (auto result = simulatedOpen(path, flags)) return answer(*result);
    static const auto real = next<Open2Function>("__open_2");
    return real(path, flags);
}

int __open64_2(const char* path, int flags) {
    if (auto result = simulatedOpen(path, flags)) return answer(*result);
    static const auto real = next<Open2Function>("__open64_2");
    return real(path, flags);
}

// The fortified counterpart of openat; as there, dirfd matters only to the forwarded call.
int __openat_2(int dirfd, const char* path, int flags) {
    if (auto result = simulatedOpen(path, flags)) return answer(*result);
    static const auto real = next<OpenAt2Function>("__openat_2");
    return real(dirfd, path, flags);
}

int __openat64_2(int dirfd, const char* path, int flags) {
    if (auto result = simulatedOpen(path, flags)) return answer(*result);
    static const auto real = next<OpenAt2Function>("__openat64_2");
    return real(dirfd, path, flags);
}

// __THROW repeats the exception specification of the glibc declaration, which the definition has
// to match. The type of the third argument depends on the request, so it is fetched as a pointer
// and handed on unchanged.
int ioctl(int fd, unsigned long request, ...) __THROW {
    va_list arguments;
    va_start(arguments, request);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    if (tunersim::gSimulatorEnabled.load(std::memory_order_relaxed)) {
        // An empty result means the descriptor is not the tuner's, and the call goes to libc. An
        // error from the simulator is a result too and is not forwarded.
        if (auto result = Simulator::instance().device().ioctl(fd, request, argument)) {
            return answer(*result);
        }
    }
    static const auto real = next<IoctlFunction>("ioctl");
    return real(fd, request, argument);
}

// Once the library is preloaded, reads on ordinary files and sockets pass through here as well, so
// the disabled case has to stay cheap.
ssize_t read(int fd, void* buffer, size_t size) {
    if (auto result = simulatedRead(fd, buffer, size)) return answer(*result);
    static const auto real = next<ReadFunction>("read");
    return real(fd, buffer, size);
}

// Fortified callers reach read under this name. Forwarding to the same name keeps libc's check of
// size against bufferSize.
ssize_t __read_chk(int fd, void* buffer, size_t size, size_t bufferSize) {
    if (auto result = simulatedRead(fd, buffer, size)) return answer(*result);
    static const auto real = next<ReadChkFunction>("__read_chk");
    return real(fd, buffer, size, bufferSize);
}

}  // extern "C"
