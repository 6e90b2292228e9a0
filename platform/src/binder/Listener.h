// Listener: a published service's listening socket.
//
// Each connection accepted on it becomes a Connection whose root object is
// the service. At most kMaxConnections connections are open in the process;
// one more is closed at once, logged. Keeps its socket and the name's lock
// until withdraw(), which stops accepting and removes the name's files (a
// connection waiting to be accepted is refused); connections already made
// go on. The fds close when the last reference goes.
//
// Thread-safe: onEvent() runs on binder threads, setService() and withdraw()
// on any.
#pragma once

#include <mutex>
#include <string>

#include <binder/IBinder.h>

#include "SocketDirectory.h"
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
    void withdraw();

    void onEvent(uint32_t events) override;

private:
    Listener(const std::string& name, const SocketDirectory::Publication& published,
             const sp<IBinder>& service);
    ~Listener() override;

    const std::string mName;
    const SocketDirectory::Publication mPublished;
    uint64_t mSourceId = 0;
    std::mutex mLock;
    sp<IBinder> mService;
};

}  // namespace android
