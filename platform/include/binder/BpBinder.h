// BpBinder: the proxy for a binder object that lives in another process.
//
// One BpBinder exists per remote object (per handle on a connection). Its
// transact() sends the request to the owning process and waits for the reply
// unless FLAG_ONEWAY is set. Once the connection is gone the object is dead:
// waiting and later calls fail with DEAD_OBJECT, and every death recipient
// linked to it is told once, on a binder thread, with no transport lock held.
//
// The transport that carries the calls is behind RemoteConnection; a BpBinder
// is made by the transport, never by application code. Its destructor tells
// the connection (releaseHandle), which may then tell the peer.
#pragma once

#include <mutex>

#include <binder/IBinder.h>

namespace android {

// The transport's side of one remote object, implemented by the transport.
class RemoteConnection : public virtual RefBase {
public:
    virtual status_t transact(uint32_t handle, uint32_t code, const Parcel& data, Parcel* reply,
                              uint32_t flags) = 0;
    // Tells the connection that the last proxy for `handle` has gone.
    virtual void releaseHandle(uint32_t handle) = 0;
    virtual bool isAlive() const = 0;
};

class BpBinder : public IBinder {
public:
    BpBinder(const sp<RemoteConnection>& connection, uint32_t handle);

    uint32_t handle() const { return mHandle; }
    const sp<RemoteConnection>& connection() const { return mConnection; }

    const String16& getInterfaceDescriptor() const override;
    bool isBinderAlive() const override;
    status_t pingBinder() override;
    status_t dump(int fd, const Vector<String16>& args) override;
    status_t transact(uint32_t code, const Parcel& data, Parcel* reply,
                      uint32_t flags = 0) override;
    status_t linkToDeath(const sp<DeathRecipient>& recipient, void* cookie = nullptr,
                         uint32_t flags = 0) override;
    status_t unlinkToDeath(const wp<DeathRecipient>& recipient, void* cookie = nullptr,
                           uint32_t flags = 0, wp<DeathRecipient>* outRecipient = nullptr) override;
    BpBinder* remoteBinder() override;

    // Called by the transport once, when the connection has ended: marks the
    // object dead and calls every linked recipient's binderDied().
    void sendObituary();

protected:
    ~BpBinder() override;

private:
    struct Obituary {
        wp<DeathRecipient> recipient;
        void* cookie;
        uint32_t flags;
    };

    const sp<RemoteConnection> mConnection;
    const uint32_t mHandle;
    mutable std::mutex mLock;
    bool mObitsSent = false;
    std::vector<Obituary> mObituaries;
    mutable String16 mDescriptorCache;
};

}  // namespace android
