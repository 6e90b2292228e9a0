// ServiceManager: the process's IServiceManager.
//
// Services added here are kept by name and found by this process as their
// own objects. getService() waits up to kGetServiceWait for a name.
//
// Thread-safe: one lock guards the table; nothing is called under it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

#include <binder/IServiceManager.h>

namespace android {

class ServiceManager : public BnInterface<IServiceManager> {
public:
    static constexpr std::chrono::seconds kGetServiceWait{5};

    sp<IBinder> getService(const String16& name) const override;
    sp<IBinder> checkService(const String16& name) const override;
    status_t addService(const String16& name, const sp<IBinder>& service, bool allowIsolated,
                        int dumpsysFlags) override;
    std::vector<String16> listServices(int dumpsysFlags) override;

private:
    sp<IBinder> findLocked(const String16& name) const;

    mutable std::mutex mLock;
    mutable std::condition_variable mAdded;
    std::map<String16, sp<IBinder>> mServices;
};

}  // namespace android
