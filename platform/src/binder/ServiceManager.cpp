#define LOG_TAG "binder"

#include "ServiceManager.h"

#include <log/log.h>

namespace android {

const String16 IServiceManager::descriptor("android.os.IServiceManager");

sp<IServiceManager> defaultServiceManager() {
    // Never destroyed: binder threads may look services up while the process exits.
    static const sp<IServiceManager>* const manager =
        new sp<IServiceManager>(sp<ServiceManager>::make());
    return *manager;
}

sp<IBinder> ServiceManager::findLocked(const String16& name) const {
    auto it = mServices.find(name);
    return it != mServices.end() ? it->second : nullptr;
}

sp<IBinder> ServiceManager::getService(const String16& name) const {
    std::unique_lock<std::mutex> lock(mLock);
    const auto deadline = std::chrono::steady_clock::now() + kGetServiceWait;
    sp<IBinder> service;
    mAdded.wait_until(lock, deadline, [&] { return (service = findLocked(name)) != nullptr; });
    if (service == nullptr) ALOGW("service %s not found", String8(name).c_str());
    return service;
}

sp<IBinder> ServiceManager::checkService(const String16& name) const {
    std::lock_guard<std::mutex> lock(mLock);
    return findLocked(name);
}

status_t ServiceManager::addService(const String16& name, const sp<IBinder>& service,
                                    bool /*allowIsolated*/, int /*dumpsysFlags*/) {
    if (name.size() == 0 || service == nullptr) return BAD_VALUE;
    sp<IBinder> previous;
    {
        std::lock_guard<std::mutex> lock(mLock);
        sp<IBinder>& slot = mServices[name];
        previous = slot;
        slot = service;
    }
    mAdded.notify_all();
    // The replaced object may go away here, outside the lock.
    previous.clear();
    return NO_ERROR;
}

std::vector<String16> ServiceManager::listServices(int /*dumpsysFlags*/) {
    std::lock_guard<std::mutex> lock(mLock);
    std::vector<String16> names;
    for (const auto& entry : mServices) names.push_back(entry.first);
    return names;
}

}  // namespace android
