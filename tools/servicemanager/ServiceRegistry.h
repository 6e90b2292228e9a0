// ServiceRegistry: the names of services on one kernel binder device, as the
// device's context manager keeps them (Android 10's IServiceManager
// transactions; platform/src/binder/kernel/ServiceManagerCodes.h).
//
// Who may add: anyone, under a name that is free, or that the caller's own
// uid added before (the new binder replaces the old one); a name held by a
// live binder of another uid is refused (PERMISSION_DENIED), as is a name of
// no character or more than kMaxNameLength, or a null binder (BAD_VALUE).
// Each entry goes when its binder dies. Every refusal is logged with the
// caller's pid and uid.
//
// Thread-safe: mLock guards the entries; no binder call is made under it.
#pragma once

#include <sys/types.h>

#include <map>
#include <mutex>

#include <binder/Binder.h>
#include <binder/IServiceManager.h>

namespace android {

class ServiceRegistry : public BBinder, public IBinder::DeathRecipient {
public:
    static constexpr size_t kMaxNameLength = 127;

    const String16& getInterfaceDescriptor() const override { return IServiceManager::descriptor; }

protected:
    status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags) override;

private:
    struct Entry {
        sp<IBinder> binder;
        uid_t uid;
        pid_t pid;
    };

    status_t add(const Parcel& data, Parcel* reply);
    status_t find(const Parcel& data, Parcel* reply);
    status_t list(const Parcel& data, Parcel* reply);
    void binderDied(const wp<IBinder>& who) override;

    std::mutex mLock;
    std::map<String16, Entry> mEntries;
};

}  // namespace android
