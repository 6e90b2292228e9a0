// Listener: a published service's listening socket.
//
// Each connection accepted on it becomes a Connection whose root object is
// the service. At most kMaxConnections connections are open in the process;
// one more is closed at once, logged. Keeps its socket and the name's lock
// for the life of the process.
//
// Thread-safe: onEvent() runs on binder threads, setService() on any.
#pragma once

#include <mutex>
#include <string>

#include <binder/IBinder.h>

#include "ThreadPool.h"

namespace android {

class Listener : public PollSource {
public:
    static constexpr size_t kMaxConnections = 256;

    // Publishes `service` under `name` (a valid name: SocketDirectory).
    static sp<Listener> publish(const std::string& name, const sp<IBinder>& service,
                                status_t* status);

    // The object that later connections reach.
    void setService(const sp<IBinder>& service);

    void onEvent(uint32_t events) override;

private:
    Listener(const std::string& name, int fd, int lockFd, const sp<IBinder>& service);
    ~Listener() override;

    const std::string mName;
    const int mFd;
    const int mLockFd;
    uint64_t mSourceId = 0;
    std::mutex mLock;
    sp<IBinder> mService;
};

}  // namespace android
