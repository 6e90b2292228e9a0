// servicemanager: the context manager of a kernel binder device, where
// services are added and looked up by name (ServiceRegistry.h).
//
//   servicemanager [DEVICE]    DEVICE defaults to BINDER_DEVICE, else /dev/binder
//
// One per device: where another process already is the device's context
// manager, it says so and exits with status 1.
#define LOG_TAG "servicemanager"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <binder/BinderDriver.h>
#include <binder/IPCThreadState.h>
#include <binder/ProcessState.h>
#include <log/log.h>

#include "ServiceRegistry.h"

int main(int argc, char** argv) {
    if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
        fprintf(stderr, "usage: servicemanager [DEVICE]\n");
        return 2;
    }
    if (argc == 2) setenv("BINDER_DEVICE", argv[1], 1);
    setenv("BINDER_DRIVER", "kernel", 1);
    const char* named = getenv("BINDER_DEVICE");
    const std::string device = named != nullptr && named[0] != '\0' ? named : "/dev/binder";
    android::sp<android::ServiceRegistry> registry = new android::ServiceRegistry();
    const android::status_t err = android::becomeContextManager(registry);
    if (err == -EBUSY) {
        fprintf(stderr,
                "servicemanager: %s already has a context manager (another service manager runs)\n",
                device.c_str());
        return 1;
    }
    if (err != android::NO_ERROR) {
        fprintf(stderr, "servicemanager: cannot become the context manager of %s: %s\n", device.c_str(),
                strerror(-err));
        return 1;
    }
    ALOGI("context manager of %s", device.c_str());
    android::IPCThreadState::self()->joinThreadPool();
    return 0;
}
