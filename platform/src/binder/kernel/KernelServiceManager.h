// KernelServiceManager: the IServiceManager of a process on the kernel
// driver, a proxy of the context manager (handle 0; tools/servicemanager).
//
// getService() asks again every kRetry until the name is there or
// kGetServiceWait has passed (the context manager answers at once and has
// no way to tell of a name to come); checkService() asks once. Where no
// service is found both return null with errno ENOENT; where no service
// manager runs on the device, at once, with errno ECONNREFUSED and the
// failure logged.
//
// Thread-safe: it holds nothing that changes.
#pragma once

#include <chrono>

#include <binder/IServiceManager.h>

namespace android {

class KernelServiceManager : public BpInterface<IServiceManager> {
public:
    static constexpr std::chrono::seconds kGetServiceWait{5};
    static constexpr std::chrono::milliseconds kRetry{10};

    static KernelServiceManager& self();

    sp<IBinder> getService(const String16& name) const override;
    sp<IBinder> checkService(const String16& name) const override;
    status_t addService(const String16& name, const sp<IBinder>& service, bool allowIsolated,
                        int dumpsysFlags) override;
    Vector<String16> listServices(int dumpsysFlags) override;

private:
    explicit KernelServiceManager(const sp<IBinder>& manager);
    // Logs why an add or a lookup failed: no service manager, or its refusal.
    static void logFailure(const char* what, const String16& name, status_t err);
};

}  // namespace android
