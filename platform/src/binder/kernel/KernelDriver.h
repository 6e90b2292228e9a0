// KernelDriver: this process's side of the kernel's binder driver.
//
// It owns the device's fd and its mapped buffer area, and the two tables
// that tie the driver's references to our objects:
//  - nodes: our local binders that the driver knows, by the cookie we gave
//    it (the object's address). A node holds its binder strongly from the
//    moment it is written into a parcel until the driver holds neither a
//    strong nor a weak reference (BR_INCREFS/BR_ACQUIRE counted up,
//    BR_RELEASE/BR_DECREFS down) and no parcel being sent carries it. The
//    driver queues the first references of a node to the sending thread,
//    ahead of that send's completion, so the counts are known before the
//    parcel is done with.
//  - imports: the handles of other processes' objects, one BpBinder each.
//    The first proxy of a handle takes a weak and a strong reference and asks
//    for the death notice; the last one to go clears the notice and gives
//    the references back. BR_DEAD_BINDER tells the proxy's recipients.
// It is the RemoteConnection of every proxy: calls go out on the calling
// thread's KernelThread.
//
// Threads: startThreadPool() starts one looper; BR_SPAWN_LOOPER, which the
// driver sends while no looper is free and the maximum allows, starts more.
// Once a looper runs, exit() first stops them (an atexit handler): a looper
// starts nothing new and the exit waits up to kExitWait for what runs.
//
// Thread-safe: mLock guards the two tables; mPoolLock the pool's counts. No
// call leaves the driver with a lock held.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <binder/Binder.h>
#include <binder/BpBinder.h>
#include <binder/HostExtensions.h>

namespace android {

class KernelDriver : public hostext::RemoteConnection {
public:
    static constexpr size_t kMapSize = 1024 * 1024 - 2 * 4096;
    static constexpr size_t kDefaultMaxThreads = 15;
    static constexpr std::chrono::milliseconds kExitWait{500};

    // Opens and maps `device`; null with `error` (for the log) where it
    // cannot be used.
    static sp<KernelDriver> open(const std::string& device, std::string* error);
    // The process's driver, once ProcessState chose the kernel; else null.
    static KernelDriver* self();
    static void setSelf(const sp<KernelDriver>& driver);

    int fd() const { return mFd; }
    const std::string& device() const { return mDevice; }
    // Whether [address, address + size) lies within the mapped buffers.
    bool inMapping(uint64_t address, uint64_t size) const;

    // RemoteConnection: the proxies' side.
    status_t transact(uint32_t handle, uint32_t code, const Parcel& data, Parcel* reply,
                      uint32_t flags) override;
    void releaseHandle(uint32_t handle) override;
    bool isAlive() const override { return true; }

    // Nodes. exportNode() records `binder` for a parcel being sent and
    // returns its cookie; each call is matched by endSend().
    uint64_t exportNode(const sp<IBinder>& binder);
    void endSend(const std::vector<uint64_t>& cookies);
    // The node's binder, or null where the driver named no node of ours.
    sp<IBinder> nodeBinder(uint64_t cookie);
    // BR_INCREFS / BR_ACQUIRE / BR_RELEASE / BR_DECREFS.
    void adjustNode(uint64_t cookie, int weak, int strong);

    // Imports: the proxy of `handle`. The commands that take the references
    // (and ask for the notice) are queued on the calling thread's writes,
    // ahead of the BC_FREE_BUFFER of the buffer that carried the handle.
    sp<IBinder> importHandle(uint32_t handle);
    // BR_DEAD_BINDER: tells the proxy of the notice with `cookie`.
    void deliverDeath(uint64_t cookie);

    // The context manager's object (handle 0 is ours), if this process is it.
    [[nodiscard]] status_t becomeContextManager(const sp<BBinder>& manager);
    sp<IBinder> contextObject();

    // The pool.
    void startThreadPool();
    // Before a thread of the caller's joins the pool.
    void joinThreadPool();
    void spawnLooper();
    [[nodiscard]] status_t setMaxThreads(size_t maxThreads);
    size_t maxThreads() const;
    // Around each transaction or notice a looper handles: false once exit has
    // begun, where the looper must park instead.
    [[nodiscard]] bool beginHandling();
    void endHandling();

private:
    KernelDriver(int fd, void* map, const std::string& device);
    ~KernelDriver() override;
    static void* looperMain(void* isMain);
    static void stopAtExit();
    // Registers stopAtExit() once, as the first looper comes.
    void stopAtExitLocked();

    const int mFd;
    void* const mMap;
    const std::string mDevice;

    std::mutex mLock;
    struct NodeCounts {
        sp<IBinder> binder;
        int weak = 0;
        int strong = 0;
        int sending = 0;
    };
    std::unordered_map<uint64_t, NodeCounts> mNodes;
    struct Import {
        wp<BpBinder> proxy;
        uint32_t proxies = 0;
        uint64_t cookie = 0;
    };
    std::map<uint32_t, Import> mImports;
    std::unordered_map<uint64_t, uint32_t> mHandleOfCookie;
    uint64_t mNextCookie = 1;
    sp<IBinder> mContextObject;

    mutable std::mutex mPoolLock;
    bool mStarted = false;
    bool mStopRegistered = false;
    size_t mMaxThreads = kDefaultMaxThreads;
    std::condition_variable mHandlersDone;
    size_t mHandling = 0;
    bool mStopping = false;
};

}  // namespace android
