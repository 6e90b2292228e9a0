// Drives one open binder device: it opens and maps it, keeps the reference books for both
// directions, and starts and stops the looper threads. Objects sent out live in mNodes, keyed by
// their own address, until neither a send in progress nor the driver counts them; handles received
// live in mImports while proxies of them remain. Both tables share mLock, while mPoolLock guards
// the pool and exit state. setSelf() has to come before any looper starts or the exit handler is
// registered, since both go through gDriver.
#define LOG_TAG "binder"

#include "KernelDriver.h"

#include "../ErrnoText.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "BinderUapi.h"

#include <log/log.h>

#include "KernelThread.h"

namespace android {

namespace {

KernelDriver* gDriver = nullptr;

// The object's address serves as its cookie, so exporting the same object twice reaches the same
// entry in mNodes.
uint64_t cookieOf(const IBinder* binder) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(binder));
}

}  // namespace

sp<KernelDriver> KernelDriver::open(const std::string& device, std::string* error) {
    const int fd = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        *error = "cannot open " + device + ": " + errnoText(errno).c_str();
        return nullptr;
    }
    // Zeroed first, so that the error message has a defined number to print where the ioctl itself
    // fails.
    binder_version version{};
    if (ioctl(fd, BINDER_VERSION, &version) < 0 ||
        version.protocol_version != BINDER_CURRENT_PROTOCOL_VERSION) {
        *error = device + " speaks binder protocol " + std::to_string(version.protocol_version) +
                 ", not " + std::to_string(BINDER_CURRENT_PROTOCOL_VERSION);
        ::close(fd);
        return nullptr;
    }
    void* map = mmap(nullptr, kMapSize, PROT_READ, MAP_PRIVATE | MAP_NORESERVE, fd, 0);
    // The message is built before the close, which could overwrite errno.
    if (map == MAP_FAILED) {
        *error = "cannot map " + device + ": " + errnoText(errno).c_str();
        ::close(fd);
        return nullptr;
    }
    uint32_t maxThreads = kDefaultMaxThreads;
    // Not fatal: the device still works with whatever limit the driver already has.
    if (ioctl(fd, BINDER_SET_MAX_THREADS, &maxThreads) < 0) {
        ALOGW("BINDER_SET_MAX_THREADS on %s: %s", device.c_str(), errnoText(errno).c_str());
    }
    return new KernelDriver(fd, map, device);
}

KernelDriver::KernelDriver(int fd, void* map, const std::string& device)
    : mFd(fd), mMap(map), mDevice(device) {}

KernelDriver::~KernelDriver() {
    munmap(mMap, kMapSize);
    ::close(mFd);
}

KernelDriver* KernelDriver::self() {
    return gDriver;
}

void KernelDriver::setSelf(const sp<KernelDriver>& driver) {
    // Never released: binder threads use it until the process ends.
    driver->incStrong(&gDriver);
    gDriver = driver.get();
}

// Subtracts instead of adding address and size, which could wrap around. With a 100-byte map at
// 1000, address 1090 with size 10 passes (90 <= 90), and size 11 fails (90 <= 89).
bool KernelDriver::inMapping(uint64_t address, uint64_t size) const {
    const uint64_t base = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(mMap));
    return address >= base && size <= kMapSize && address - base <= kMapSize - size;
}

status_t KernelDriver::transact(uint32_t handle, uint32_t code, const Parcel& data, Parcel* reply,
                                uint32_t flags) {
    return KernelThread::self().transact(*this, handle, code, data, reply, flags);
}

uint64_t KernelDriver::exportNode(const sp<IBinder>& binder) {
    const uint64_t cookie = cookieOf(binder.get());
    std::lock_guard<std::mutex> lock(mLock);
    NodeCounts& node = mNodes[cookie];
    node.binder = binder;
    // Holds the entry while the transaction is on its way, before the driver has counted any
    // reference of its own. Each cookie returned needs one matching entry in a later endSend().
    ++node.sending;
    return cookie;
}

void KernelDriver::endSend(const std::vector<uint64_t>& cookies) {
    if (cookies.empty()) return;
    std::vector<sp<IBinder>> dropped;
    {
        std::lock_guard<std::mutex> lock(mLock);
        for (uint64_t cookie : cookies) {
            auto it = mNodes.find(cookie);
            if (it == mNodes.end()) continue;
            --it->second.sending;
            // An entry goes only when all three counts are zero. If the driver took a reference
            // during the send, the entry stays and adjustNode() drops it later.
            if (it->second.sending == 0 && it->second.weak == 0 && it->second.strong == 0) {
                dropped.push_back(std::move(it->second.binder));
                mNodes.erase(it);
            }
        }
    }
    // The objects may go here, outside the lock.
}

sp<IBinder> KernelDriver::nodeBinder(uint64_t cookie) {
    std::lock_guard<std::mutex> lock(mLock);
    auto it = mNodes.find(cookie);
    return it != mNodes.end() ? it->second.binder : nullptr;
}

void KernelDriver::adjustNode(uint64_t cookie, int weak, int strong) {
    sp<IBinder> dropped;
    std::lock_guard<std::mutex> lock(mLock);
    auto it = mNodes.find(cookie);
    if (it == mNodes.end()) {
        ALOGE("the driver counts a reference of node %#llx, which is not ours",
              static_cast<unsigned long long>(cookie));
        return;
    }
    NodeCounts& node = it->second;
    // Both results are checked before either count changes, so a refused call leaves the entry as
    // it was: with weak 1 and strong 0, an adjustment of -1 and -1 changes nothing.
    if (node.weak + weak < 0 || node.strong + strong < 0) {
        ALOGE("the driver drops a reference of node %#llx that it never took",
              static_cast<unsigned long long>(cookie));
        return;
    }
    node.weak += weak;
    node.strong += strong;
    if (node.sending == 0 && node.weak == 0 && node.strong == 0) {
        dropped = std::move(node.binder);
        mNodes.erase(it);
    }
    // `dropped` is declared before the guard: the object goes after the unlock.
}

// Returns the living proxy of the handle where there is one, so that a handle has at most one
// usable proxy at a time. The lock is held from the lookup until the new proxy is stored, or two
// threads could each make one.
sp<IBinder> KernelDriver::importHandle(uint32_t handle) {
    KernelThread& thread = KernelThread::self();
    std::lock_guard<std::mutex> lock(mLock);
    Import& import = mImports[handle];
    if (sp<BpBinder> proxy = import.proxy.promote(); proxy != nullptr) return proxy;
    sp<BpBinder> proxy = hostext::makeRemoteBinder(this, handle);
    import.proxy = proxy;
    // Only the first proxy takes the driver's references. If the old proxy can no longer be
    // promoted but its releaseHandle() has not run yet, the new one raises the count to 2; the
    // late release brings it to 1 and leaves the references for the new proxy.
    if (import.proxies++ == 0) {
        import.cookie = mNextCookie++;
        // Deaths are matched by a fresh cookie, not by the handle: a late notice for an earlier
        // use of the same handle number finds no entry in deliverDeath().
        mHandleOfCookie[import.cookie] = handle;
        thread.queue(BC_INCREFS, &handle, sizeof(handle));
        thread.queue(BC_ACQUIRE, &handle, sizeof(handle));
        const binder_handle_cookie death{handle, import.cookie};
        thread.queue(BC_REQUEST_DEATH_NOTIFICATION, &death, sizeof(death));
    }
    return proxy;
}

void KernelDriver::releaseHandle(uint32_t handle) {
    KernelThread& thread = KernelThread::self();
    {
        std::lock_guard<std::mutex> lock(mLock);
        auto it = mImports.find(handle);
        if (it == mImports.end() || --it->second.proxies > 0) return;
        const binder_handle_cookie death{handle, it->second.cookie};
        // Undoes importHandle() in reverse order, so the death notification is cleared while the
        // handle is still referenced.
        thread.queue(BC_CLEAR_DEATH_NOTIFICATION, &death, sizeof(death));
        thread.queue(BC_RELEASE, &handle, sizeof(handle));
        thread.queue(BC_DECREFS, &handle, sizeof(handle));
        mHandleOfCookie.erase(it->second.cookie);
        mImports.erase(it);
        // Written at once, under the lock: a new proxy of the handle (whose
        // BC_ACQUIRE comes after this) must not find the references gone.
        thread.flush(*this);
    }
}

void KernelDriver::deliverDeath(uint64_t cookie) {
    sp<BpBinder> proxy;
    {
        std::lock_guard<std::mutex> lock(mLock);
        auto it = mHandleOfCookie.find(cookie);
        if (it == mHandleOfCookie.end()) return;
        proxy = mImports[it->second].proxy.promote();
    }
    // Called without mLock, which is not recursive: a death recipient may import or release
    // handles in turn.
    if (proxy != nullptr) proxy->sendObituary();
}

status_t KernelDriver::becomeContextManager(const sp<BBinder>& manager) {
    flat_binder_object object{};
    object.hdr.type = BINDER_TYPE_BINDER;
    object.flags = FLAT_BINDER_FLAG_ACCEPTS_FDS;
    // The object is recorded only once the driver has accepted the role. Its node carries a zero
    // cookie and has no entry in mNodes, so it is reached through contextObject().
    if (ioctl(mFd, BINDER_SET_CONTEXT_MGR_EXT, &object) < 0) return -errno;
    std::lock_guard<std::mutex> lock(mLock);
    mContextObject = manager;
    return NO_ERROR;
}

sp<IBinder> KernelDriver::contextObject() {
    std::lock_guard<std::mutex> lock(mLock);
    return mContextObject;
}

void KernelDriver::joinThreadPool() {
    std::lock_guard<std::mutex> lock(mPoolLock);
    stopAtExitLocked();
}

// Call with mPoolLock held. The flag keeps the handler registered once, though both
// startThreadPool() and joinThreadPool() come here.
void KernelDriver::stopAtExitLocked() {
    if (mStopRegistered) return;
    mStopRegistered = true;
    atexit(stopAtExit);
}

void KernelDriver::startThreadPool() {
    {
        std::lock_guard<std::mutex> lock(mPoolLock);
        if (mStarted) return;
        mStarted = true;
        stopAtExitLocked();
    }
    pthread_t thread;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    // Only the pointer counts: looperMain() tests it for null and does not read the value.
    static int isMain = 1;
    if (pthread_create(&thread, &attr, looperMain, &isMain) != 0) {
        ALOGE("cannot start a binder thread: %s", errnoText(errno).c_str());
    }
    pthread_attr_destroy(&attr);
}

void KernelDriver::spawnLooper() {
    pthread_t thread;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (pthread_create(&thread, &attr, looperMain, nullptr) != 0) {
        ALOGE("cannot start a binder thread the driver asked for: %s", errnoText(errno).c_str());
    }
    pthread_attr_destroy(&attr);
}

void* KernelDriver::looperMain(void* isMain) {
    KernelThread::self().loop(*gDriver, isMain != nullptr);
}

status_t KernelDriver::setMaxThreads(size_t maxThreads) {
    uint32_t count = static_cast<uint32_t>(maxThreads);
    // The driver is told first, so that maxThreads() keeps reporting the old limit where it
    // refuses.
    if (ioctl(mFd, BINDER_SET_MAX_THREADS, &count) < 0) return -errno;
    std::lock_guard<std::mutex> lock(mPoolLock);
    mMaxThreads = maxThreads;
    return NO_ERROR;
}

size_t KernelDriver::maxThreads() const {
    std::lock_guard<std::mutex> lock(mPoolLock);
    return mMaxThreads;
}

// The stop is tested and the handler counted under one lock, so a handler is either counted before
// exit starts waiting or refused. Only a call that returned true may be paired with endHandling().
bool KernelDriver::beginHandling() {
    std::lock_guard<std::mutex> lock(mPoolLock);
    if (mStopping) return false;
    ++mHandling;
    return true;
}

void KernelDriver::endHandling() {
    std::lock_guard<std::mutex> lock(mPoolLock);
    if (--mHandling == 0) mHandlersDone.notify_all();
}

void KernelDriver::stopAtExit() {
    KernelDriver* driver = gDriver;
    std::unique_lock<std::mutex> lock(driver->mPoolLock);
    // From here beginHandling() refuses, so mHandling can only fall during the wait. The wait is
    // bounded by kExitWait, so a handler that is stuck delays the exit but does not prevent it.
    driver->mStopping = true;
    // A handler that calls exit() itself counts as one: wait for the others.
    driver->mHandlersDone.wait_for(lock, kExitWait, [driver] { return driver->mHandling == 0; });
}

}  // namespace android
