// Settles once per process whether binder runs through the kernel device or over sockets, from two
// environment variables and from whether the device opens. The first call of binderDriver() makes
// the choice, and later calls get the stored result. The other functions ask it first, so
// KernelDriver::self() is used only after the kernel path has set it.
#define LOG_TAG "binder"

#include <binder/BinderDriver.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <log/log.h>

#include "SocketDirectory.h"
#include "kernel/KernelDriver.h"

namespace android {

namespace {

constexpr const char* kDefaultDevice = "/dev/binder";

[[noreturn]] void refuse(const std::string& why) {
    ALOGE("%s", why.c_str());
    fprintf(stderr, "binder: %s\n", why.c_str());
    exit(EXIT_FAILURE);  // NOLINT(concurrency-mt-unsafe): a refused configuration ends the process
}

BinderDriver choose() {
    const char* asked = getenv("BINDER_DRIVER");
    const char* named = getenv("BINDER_DEVICE");
    // A variable that is set but empty counts as unset here.
    const std::string device = named != nullptr && named[0] != '\0' ? named : kDefaultDevice;
    const std::string choice = asked != nullptr ? asked : "";
    if (choice == "socket") return BinderDriver::kSocket;
    if (choice != "" && choice != "kernel") {
        refuse("BINDER_DRIVER=" + choice + " is neither kernel nor socket");
    }
    // With "kernel" asked for, a missing device gives no fallback: the open below fails and
    // refuse() ends the process.
    if (choice == "" && access(device.c_str(), F_OK) != 0) return BinderDriver::kSocket;
    std::string error;
    sp<KernelDriver> driver = KernelDriver::open(device, &error);
    if (driver == nullptr) {
        if (choice == "kernel") refuse("BINDER_DRIVER=kernel, but " + error);
        ALOGI("%s: binder runs over sockets", error.c_str());
        return BinderDriver::kSocket;
    }
    KernelDriver::setSelf(driver);
    return BinderDriver::kKernel;
}

}  // namespace

BinderDriver binderDriver() {
    // The static's initialisation runs choose() once even when threads race here; later changes to
    // the environment have no effect.
    static const BinderDriver chosen = choose();
    return chosen;
}

std::string binderDriverDescription() {
    if (binderDriver() == BinderDriver::kKernel) return "kernel " + KernelDriver::self()->device();
    return "socket " + SocketDirectory::self().path();
}

status_t becomeContextManager(const sp<BBinder>& manager) {
    if (binderDriver() != BinderDriver::kKernel) return INVALID_OPERATION;
    return KernelDriver::self()->becomeContextManager(manager);
}

}  // namespace android
