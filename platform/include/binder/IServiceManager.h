// The service manager: where services are published by name and looked up.
//
// A service added in a process is found in that process as its own local
// object, so asInterface() on it returns the object without any transaction.
// getService() waits a few seconds for a name that is not there yet;
// checkService() answers at once. Both return null for an unknown name.
//
// Across processes (platform/README.md): services are published in a socket
// directory once the process serves binder (ProcessState::startThreadPool()
// or IPCThreadState::joinThreadPool()); addService() after that publishes at
// once and returns ALREADY_EXISTS while another live process holds the name,
// BAD_VALUE for a name other processes cannot use (1 to 64 of
// [A-Za-z0-9._-], not starting with '.'). A service whose publication fails
// is not registered in its own process either (checkService() returns null
// there too). hostext::withdrawServices() (binder/HostExtensions.h) removes
// the published names.
// Lookups try the process's own services first, then the directory.
#pragma once

#include <binder/IInterface.h>
#include <utils/Vector.h>

namespace android {

class IServiceManager : public IInterface {
public:
    static const String16 descriptor;
    virtual const String16& getInterfaceDescriptor() const;

    // Which dumps a service takes part in; kept with the name, unused here.
    static const int DUMP_FLAG_PRIORITY_CRITICAL = 1 << 0;
    static const int DUMP_FLAG_PRIORITY_HIGH = 1 << 1;
    static const int DUMP_FLAG_PRIORITY_NORMAL = 1 << 2;
    static const int DUMP_FLAG_PRIORITY_DEFAULT = 1 << 3;
    static const int DUMP_FLAG_PRIORITY_ALL = DUMP_FLAG_PRIORITY_CRITICAL | DUMP_FLAG_PRIORITY_HIGH |
                                              DUMP_FLAG_PRIORITY_NORMAL | DUMP_FLAG_PRIORITY_DEFAULT;
    static const int DUMP_FLAG_PROTO = 1 << 4;

    virtual sp<IBinder> getService(const String16& name) const = 0;
    virtual sp<IBinder> checkService(const String16& name) const = 0;
    virtual status_t addService(const String16& name, const sp<IBinder>& service,
                                bool allowIsolated = false,
                                int dumpsysFlags = DUMP_FLAG_PRIORITY_DEFAULT) = 0;
    virtual Vector<String16> listServices(int dumpsysFlags = DUMP_FLAG_PRIORITY_ALL) = 0;
};

sp<IServiceManager> defaultServiceManager();

template <typename INTERFACE>
status_t getService(const String16& name, sp<INTERFACE>* outService) {
    sp<IBinder> binder = defaultServiceManager()->getService(name);
    if (binder == nullptr) return NAME_NOT_FOUND;
    *outService = interface_cast<INTERFACE>(binder);
    return *outService != nullptr ? NO_ERROR : BAD_TYPE;
}

}  // namespace android
