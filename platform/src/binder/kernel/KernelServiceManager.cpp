// Turns each IServiceManager call into transactions on handle 0 and maps their outcome to a status
// or to errno. The lookup methods work together through errno: checkService() sets it whenever it
// returns null, and getService() asks again only on ENOENT. The single instance is made on first
// use, so the process's KernelDriver must be set before that.
#define LOG_TAG "binder"

#include "KernelServiceManager.h"

#include <cerrno>
#include <thread>

#include <binder/Parcel.h>
#include <log/log.h>

#include "KernelDriver.h"
#include "KernelThread.h"
#include "ServiceManagerCodes.h"

namespace android {

KernelServiceManager& KernelServiceManager::self() {
    // Never destroyed: binder threads look services up while the process exits.
    static KernelServiceManager* const manager = [] {
        auto* made = new KernelServiceManager(KernelDriver::self()->importHandle(0));
        // This extra reference is never given back, which keeps the object alive however many sp<>
        // come and go.
        made->incStrong(made);
        // importHandle() only queued the commands that take the references on handle 0; they are
        // sent now instead of with this thread's next call.
        KernelThread::self().flush(*KernelDriver::self());
        return made;
    }();
    return *manager;
}

KernelServiceManager::KernelServiceManager(const sp<IBinder>& manager)
    : BpInterface<IServiceManager>(manager) {}

void KernelServiceManager::logFailure(const char* what, const String16& name, status_t err) {
    const char* device = KernelDriver::self()->device().c_str();
    if (err == DEAD_OBJECT) {
        ALOGE("%s of service %s failed: no service manager runs on %s (start servicemanager)", what,
              String8(name).c_str(), device);
    } else {
        ALOGE("%s of service %s refused by the service manager on %s: %d", what, String8(name).c_str(),
              device, err);
    }
}

sp<IBinder> KernelServiceManager::checkService(const String16& name) const {
    Parcel data;
    Parcel reply;
    data.writeInterfaceToken(IServiceManager::descriptor);
    data.writeString16(name);
    const status_t err = remote()->transact(CHECK_SERVICE_TRANSACTION, data, &reply);
    if (err != NO_ERROR) {
        logFailure("lookup", name, err);
        // Set after logFailure(), since logging may change errno.
        errno = err == DEAD_OBJECT ? ECONNREFUSED : EIO;
        return nullptr;
    }
    sp<IBinder> service = reply.readStrongBinder();
    if (service == nullptr) errno = ENOENT;
    return service;
}

sp<IBinder> KernelServiceManager::getService(const String16& name) const {
    const auto deadline = std::chrono::steady_clock::now() + kGetServiceWait;
    for (;;) {
        sp<IBinder> service = checkService(name);
        // Any errno but ENOENT means that the question itself failed, so asking again is
        // pointless.
        if (service != nullptr || errno != ENOENT) return service;
        // Tested after the lookup, so the name is asked for at least once. With 5 s and pauses of
        // 10 ms that makes about 500 lookups at most.
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(kRetry);
    }
    ALOGW("service %s not found within %lld s", String8(name).c_str(),
          static_cast<long long>(kGetServiceWait.count()));
    errno = ENOENT;
    return nullptr;
}

status_t KernelServiceManager::addService(const String16& name, const sp<IBinder>& service,
                                          bool allowIsolated, int dumpsysFlags) {
    if (name.size() == 0 || service == nullptr) return BAD_VALUE;
    Parcel data;
    Parcel reply;
    data.writeInterfaceToken(IServiceManager::descriptor);
    data.writeString16(name);
    data.writeStrongBinder(service);
    data.writeInt32(allowIsolated ? 1 : 0);
    data.writeInt32(dumpsysFlags);
    status_t err = remote()->transact(ADD_SERVICE_TRANSACTION, data, &reply);
    // Two results are merged: whether the call got through, and then the service manager's own
    // answer, read from the reply.
    if (err == NO_ERROR) err = reply.readInt32();
    if (err != NO_ERROR) logFailure("add", name, err);
    return err;
}

Vector<String16> KernelServiceManager::listServices(int dumpsysFlags) {
    Vector<String16> names;
    // Each index is a transaction of its own, so the list is no snapshot of one moment. The first
    // call that fails or brings no name ends it, and the names gathered until then are returned.
    for (int32_t index = 0;; ++index) {
        Parcel data;
        Parcel reply;
        data.writeInterfaceToken(IServiceManager::descriptor);
        data.writeInt32(index);
        data.writeInt32(dumpsysFlags);
        String16 name;
        if (remote()->transact(LIST_SERVICES_TRANSACTION, data, &reply) != NO_ERROR ||
            reply.readString16(&name) != NO_ERROR) {
            break;
        }
        names.add(name);
    }
    return names;
}

}  // namespace android
