// BpBinder: the proxy for a binder object that lives in another process.
//
// One BpBinder exists per remote object (per handle on a connection). Its
// transact() sends the request to the owning process and waits for the reply
// unless FLAG_ONEWAY is set. Once the connection is gone the object is dead:
// waiting and later calls fail with DEAD_OBJECT, and every death recipient
// linked to it is told once, on a binder thread, with no transport lock held.
//
// A BpBinder is made by the transport, never by application code, and its
// calls go through the transport's connection (binder/HostExtensions.h:
// hostext::makeRemoteBinder(), hostext::RemoteConnection). Its destructor
// tells the connection (releaseHandle), which may then tell the peer.
#pragma once

#include <map>
#include <mutex>
#include <vector>

#include <binder/IBinder.h>

namespace android {

class BpBinder;

namespace hostext {
class RemoteConnection;
sp<BpBinder> makeRemoteBinder(const sp<RemoteConnection>& connection, uint32_t handle);
const sp<RemoteConnection>& remoteConnection(const BpBinder& binder);
}  // namespace hostext

class BpBinder : public IBinder {
public:
    int32_t handle() const { return static_cast<int32_t>(mHandle); }

    const String16& getInterfaceDescriptor() const override;
    bool isBinderAlive() const override;
    status_t pingBinder() override;
    status_t dump(int fd, const Vector<String16>& args) override;
    status_t transact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags = 0) final;
    status_t linkToDeath(const sp<DeathRecipient>& recipient, void* cookie = nullptr,
                         uint32_t flags = 0) override;
    status_t unlinkToDeath(const wp<DeathRecipient>& recipient, void* cookie = nullptr,
                           uint32_t flags = 0, wp<DeathRecipient>* outRecipient = nullptr) override;
    void attachObject(const void* objectID, void* object, void* cleanupCookie,
                      object_cleanup_func func) final;
    void* findObject(const void* objectID) const final;
    void detachObject(const void* objectID) final;
    BpBinder* remoteBinder() override;

    // Called by the transport once, when the connection has ended: marks the
    // object dead and calls every linked recipient's binderDied().
    void sendObituary();

    // What attachObject() keeps with one binder (a BBinder's too). Thread-safe.
    class ObjectManager {
    public:
        ObjectManager();
        // kill()s what is left.
        ~ObjectManager();

        // An `objectID` already in use keeps its entry: the new one is
        // refused (logged), as Android's libbinder refuses it, so that the
        // object attached first is the one its cleanup is handed.
        void attach(const void* objectID, void* object, void* cleanupCookie,
                    IBinder::object_cleanup_func func);
        void* find(const void* objectID) const;
        // Forgets the entry; its cleanup function is not called.
        void detach(const void* objectID);
        // Hands each entry to its cleanup function (where not null) and forgets it.
        void kill();

    private:
        ObjectManager(const ObjectManager&) = delete;
        ObjectManager& operator=(const ObjectManager&) = delete;

        struct entry_t {
            void* object;
            void* cleanupCookie;
            IBinder::object_cleanup_func func;
        };

        mutable std::mutex mLock;
        std::map<const void*, entry_t> mObjects;
    };

protected:
    ~BpBinder() override;

private:
    struct Obituary {
        wp<DeathRecipient> recipient;
        void* cookie;
        uint32_t flags;
    };

    BpBinder(const sp<hostext::RemoteConnection>& connection, uint32_t handle);
    friend sp<BpBinder> hostext::makeRemoteBinder(const sp<hostext::RemoteConnection>& connection,
                                                  uint32_t handle);
    friend const sp<hostext::RemoteConnection>& hostext::remoteConnection(const BpBinder& binder);

    const sp<hostext::RemoteConnection> mConnection;
    const uint32_t mHandle;
    mutable std::mutex mLock;
    bool mObitsSent = false;
    std::vector<Obituary> mObituaries;
    mutable String16 mDescriptorCache;
    ObjectManager mObjects;
};

}  // namespace android
