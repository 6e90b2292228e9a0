// Registers services by name and finds them, in this process's own table first and then over
// sockets in the shared directory. addService() fills the table, and startServing() switches on
// publication for what is already there and for what follows, until withdraw() ends it. A lookup
// that leaves the process ends in the root proxy of a connection, which later lookups of the name
// share while it lives. Each method copies what it needs out of the tables under mLock and does
// its socket work after letting go.
#define LOG_TAG "binder"

#include "ServiceManager.h"

#include "ErrnoText.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include <log/log.h>

#include <binder/BinderDriver.h>
#include <binder/ProcessState.h>

#include "Connection.h"
#include "Listener.h"
#include "SocketDirectory.h"
#include "kernel/KernelServiceManager.h"

namespace android {

const String16 IServiceManager::descriptor("android.os.IServiceManager");

const String16& IServiceManager::getInterfaceDescriptor() const {
    return descriptor;
}

sp<IServiceManager> defaultServiceManager() {
    // The driver is chosen with the process's state (binder/BinderDriver.h).
    (void)ProcessState::self();
    if (binderDriver() == BinderDriver::kKernel) return &KernelServiceManager::self();
    return &ServiceManager::self();
}

ServiceManager& ServiceManager::self() {
    // Never destroyed: binder threads look services up while the process exits.
    static const sp<ServiceManager>* const manager = new sp<ServiceManager>(new ServiceManager());
    return **manager;
}

sp<IBinder> ServiceManager::lookup(const String16& name, int* error) const {
    {
        // The lock covers only the table search: connect() takes mLock itself and may do socket
        // work.
        Mutex::Autolock lock(mLock);
        auto it = mServices.find(name);
        if (it != mServices.end()) return it->second;
    }
    return connect(name, error);
}

sp<IBinder> ServiceManager::connect(const String16& name, int* error) const {
    std::string file;
    *error = ENOENT;
    if (!SocketDirectory::validName(name, &file)) return nullptr;
    sp<Connection> known;
    {
        Mutex::Autolock lock(mLock);
        auto it = mConnections.find(name);
        // The table holds connections weakly, so an entry may outlive its connection; promote()
        // then gives null and a new connection is made.
        if (it != mConnections.end()) known = it->second.promote();
    }
    if (known != nullptr && known->isAlive()) return known->rootProxy();

    // A failure comes back as a negated errno. ECONNREFUSED becomes ENOENT, so getService() goes
    // on waiting for a new server; EPERM becomes EACCES, which ends its wait; other values, such
    // as ENAMETOOLONG, pass through unchanged.
    const int fd = SocketDirectory::self().connect(file);
    if (fd < 0) {
        // A socket without a listener was left by a process that ended.
        *error = -fd == ECONNREFUSED ? ENOENT : -fd == EPERM ? EACCES : -fd;
        return nullptr;
    }
    sp<Connection> made = Connection::create(fd, nullptr, file);
    if (made == nullptr) {
        *error = ECONNABORTED;
        return nullptr;
    }
    // Another thread may have connected meanwhile: keep one connection.
    sp<Connection> other;
    {
        Mutex::Autolock lock(mLock);
        // A name seen for the first time gets an empty entry here, whose promote() gives null, so
        // the new connection takes the slot. A live connection found here wins instead, and the
        // one just made is dropped on return.
        wp<Connection>& slot = mConnections[name];
        other = slot.promote();
        if (other == nullptr || !other->isAlive()) slot = made;
    }
    if (other != nullptr && other->isAlive()) return other->rootProxy();
    return made->rootProxy();
}

// The first pass is a plain lookup, so a service that is already there costs no descriptors. The
// second pass sets up the eventfd and the directory watch and looks again before any sleep; an
// arrival after that leaves something to read and ends the poll.
sp<IBinder> ServiceManager::getService(const String16& name) const {
    const auto deadline = std::chrono::steady_clock::now() + kGetServiceWait;
    int wake = -1;
    int watch = -1;
    sp<IBinder> service;
    int error = 0;
    for (;;) {
        service = lookup(name, &error);
        if (service != nullptr) break;
        // Waiting does not mend a refusal.
        if (error == EACCES) break;
        if (wake < 0) {
            wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
            if (wake < 0) {
                ALOGE("cannot wait for service %s: %s", String8(name).c_str(),
                      errnoText(errno).c_str());
                break;
            }
            {
                Mutex::Autolock lock(mLock);
                mWaiters.insert(wake);
            }
            watch = SocketDirectory::self().watch();
            // Look once more: the name may have come before the watches.
            continue;
        }
        // Rounded up, 0.4 ms left becomes a 1 ms poll; rounded down it would be 0 and end the wait
        // before the deadline.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd fds[2] = {{wake, POLLIN, 0}, {watch, POLLIN, 0}};
        // A timeout or an interrupted poll goes round again, so one last lookup is made before the
        // time left is found to be used up. Without a directory watch only the eventfd is polled.
        if (poll(fds, watch >= 0 ? 2 : 1, static_cast<int>(left.count())) <= 0) continue;
        uint64_t count;
        (void)::read(wake, &count, sizeof(count));
        char events[4096];
        while (watch >= 0 && ::read(watch, events, sizeof(events)) > 0) {
        }
    }
    if (wake >= 0) {
        {
            // Taken out of the set before it is closed: addService() writes to the waiters under
            // the same lock, so it cannot write to a number that was closed and given to another
            // file.
            Mutex::Autolock lock(mLock);
            mWaiters.erase(wake);
        }
        close(wake);
    }
    if (watch >= 0) close(watch);
    if (service == nullptr && error != EACCES) {
        ALOGW("service %s not found within %lld s", String8(name).c_str(),
              static_cast<long long>(kGetServiceWait.count()));
    }
    return found(name, service, error);
}

sp<IBinder> ServiceManager::checkService(const String16& name) const {
    int error = 0;
    sp<IBinder> service = lookup(name, &error);
    return found(name, service, error);
}

sp<IBinder> ServiceManager::found(const String16& name, const sp<IBinder>& service, int error) {
    if (service != nullptr) return service;
    if (error == EACCES) {
        ALOGE("service %s: permission denied on %s/%s", String8(name).c_str(),
              SocketDirectory::self().path().c_str(), String8(name).c_str());
    }
    // Set after the logging, which may itself change errno.
    errno = error;
    return nullptr;
}

status_t ServiceManager::addService(const String16& name, const sp<IBinder>& service,
                                    bool /*allowIsolated*/, int /*dumpsysFlags*/) {
    if (name.size() == 0 || service == nullptr) return BAD_VALUE;
    sp<IBinder> previous;
    bool serving;
    {
        Mutex::Autolock lock(mLock);
        sp<IBinder>& slot = mServices[name];
        previous = slot;
        slot = service;
        // Read under the same lock as the insertion, so no service is missed: one added before
        // startServing() takes the lock is in its copy, and one added after it sees true here and
        // is published by this call.
        serving = mServing;
        const uint64_t one = 1;
        for (int fd : mWaiters) (void)::write(fd, &one, sizeof(one));
    }
    // The replaced object may go away here, outside the lock.
    previous.clear();
    return serving ? publishOrForget(name, service) : NO_ERROR;
}

status_t ServiceManager::publishOrForget(const String16& name, const sp<IBinder>& service) {
    const status_t status = publish(name, service);
    if (status == NO_ERROR) return status;
    // Declared before the lock, so it is destroyed after the lock is released, and the service's
    // destructor never runs under mLock.
    sp<IBinder> forgotten;
    Mutex::Autolock lock(mLock);
    auto it = mServices.find(name);
    // Unless another addService() replaced it meanwhile.
    if (it != mServices.end() && it->second == service) {
        forgotten = std::move(it->second);
        mServices.erase(it);
    }
    return status;
}

status_t ServiceManager::publish(const String16& name, const sp<IBinder>& service) {
    std::string file;
    if (!SocketDirectory::validName(name, &file)) {
        ALOGE("service %s is not published: the name is not valid for other processes",
              String8(name).c_str());
        return BAD_VALUE;
    }
    sp<Listener> listener;
    {
        Mutex::Autolock lock(mLock);
        auto it = mListeners.find(name);
        if (it != mListeners.end()) listener = it->second;
    }
    // A name that is already published keeps its socket and lock; only the object behind the
    // listener changes.
    if (listener != nullptr) {
        listener->setService(service);
        return NO_ERROR;
    }
    status_t status;
    listener = Listener::publish(file, service, &status);
    if (listener == nullptr) return status;
    {
        Mutex::Autolock lock(mLock);
        // Checked under the lock that withdraw() takes to empty the table: the listener is either
        // in the table for it to withdraw, or withdrawn below.
        if (!mWithdrawn) {
            mListeners[name] = listener;
            return NO_ERROR;
        }
    }
    // withdraw() ran while this was being published.
    listener->withdraw();
    return INVALID_OPERATION;
}

void ServiceManager::startServing() {
    std::vector<std::pair<String16, sp<IBinder>>> services;
    {
        Mutex::Autolock lock(mLock);
        // Later calls do nothing, so each start of serving may call this; after withdraw() serving
        // cannot begin again.
        if (mServing || mWithdrawn) return;
        mServing = true;
        services.assign(mServices.begin(), mServices.end());
    }
    // Failures are logged where they happen.
    for (const auto& entry : services) (void)publishOrForget(entry.first, entry.second);
}

// The services stay in their table, so lookups in this process still find them. With mServing
// false, a later addService() returns NO_ERROR without publishing.
void ServiceManager::withdraw() {
    std::map<String16, sp<Listener>> listeners;
    {
        Mutex::Autolock lock(mLock);
        mServing = false;
        mWithdrawn = true;
        listeners.swap(mListeners);
    }
    for (const auto& entry : listeners) entry.second->withdraw();
}

Vector<String16> ServiceManager::listServices(int /*dumpsysFlags*/) {
    Vector<String16> names;
    // Names already listed are skipped in the directory, so a service published by this process is
    // neither listed twice nor probed through its own socket.
    std::set<std::string> local;
    {
        Mutex::Autolock lock(mLock);
        for (const auto& entry : mServices) {
            names.add(entry.first);
            local.insert(String8(entry.first).c_str());
        }
    }
    for (const std::string& name : SocketDirectory::self().liveNames(local)) {
        names.add(String16(name.c_str()));
    }
    return names;
}

}  // namespace android
