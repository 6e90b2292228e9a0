// ServiceManager: the process's IServiceManager.
//
// Services added here are kept by name and found by this process as their
// own objects. Once the process serves binder (startThreadPool() or
// joinThreadPool()), each is also published for other processes
// (Listener, SocketDirectory); a service added later is published at once.
// A service whose publication fails is not kept. withdraw() ends publishing
// for good: the names' sockets go, later services stay in the process.
//
// Lookups try this process's services first, then the connection already
// made for the name, then the socket directory; one connection per name is
// kept while anything uses it. getService() waits up to kGetServiceWait for
// a name to appear here or in the directory: it sleeps until a service is
// added in the process or a socket is published, and never polls.
//
// Where a lookup finds nothing it returns null with errno saying why:
// ENOENT where no process serves the name (no socket, or one left by a
// process that ended), EACCES where the socket refuses this user (logged
// with its path), or the error of a directory that cannot be used.
//
// Thread-safe: mLock guards the tables; nothing is called under it.
#pragma once

#include <chrono>
#include <map>
#include <set>
#include <string>

#include <binder/IServiceManager.h>
#include <utils/Mutex.h>

namespace android {

class Connection;
class Listener;

class ServiceManager : public BnInterface<IServiceManager> {
public:
    static constexpr std::chrono::seconds kGetServiceWait{5};

    static ServiceManager& self();

    sp<IBinder> getService(const String16& name) const override;
    sp<IBinder> checkService(const String16& name) const override;
    status_t addService(const String16& name, const sp<IBinder>& service, bool allowIsolated,
                        int dumpsysFlags) override;
    Vector<String16> listServices(int dumpsysFlags) override;

    // Publishes the services added so far, and from now on every new one.
    void startServing();
    // Withdraws every name this process published; publishes nothing more.
    void withdraw();

private:
    // `error`: why nothing was found (an errno value).
    sp<IBinder> lookup(const String16& name, int* error) const;
    sp<IBinder> connect(const String16& name, int* error) const;
    // `service`, or null with errno set to `error` (a refusal logged).
    static sp<IBinder> found(const String16& name, const sp<IBinder>& service, int error);
    [[nodiscard]] status_t publish(const String16& name, const sp<IBinder>& service);
    // Publishes, and forgets the service where that fails.
    [[nodiscard]] status_t publishOrForget(const String16& name, const sp<IBinder>& service);

    // libutils' Mutex: std::mutex carries no thread-safety annotations here.
    mutable Mutex mLock;
    std::map<String16, sp<IBinder>> mServices GUARDED_BY(mLock);
    std::map<String16, sp<Listener>> mListeners GUARDED_BY(mLock);
    mutable std::map<String16, wp<Connection>> mConnections GUARDED_BY(mLock);
    // eventfds of the getService() calls waiting now, told of every addService().
    mutable std::set<int> mWaiters GUARDED_BY(mLock);
    bool mServing GUARDED_BY(mLock) = false;
    bool mWithdrawn GUARDED_BY(mLock) = false;
};

}  // namespace android
