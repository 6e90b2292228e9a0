// BBinder: a local binder object, the base of every service stub.
//
// transact() calls onTransact() on the calling thread, with the request read
// from its start. onTransact()'s default answers the platform's own codes:
// PING_TRANSACTION (NO_ERROR), INTERFACE_TRANSACTION (writes the descriptor
// into the reply) and DUMP_TRANSACTION (an fd in the request, then dump());
// every other code yields UNKNOWN_TRANSACTION.
//
// BpRefBase: base of every proxy, holding the remote binder strongly.
#pragma once

#include <atomic>

#include <binder/IBinder.h>

namespace android {

class BBinder : public IBinder {
public:
    BBinder();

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

    BBinder* localBinder() override;

protected:
    ~BBinder() override;

    virtual status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags = 0);

private:
    BBinder(const BBinder&) = delete;
    BBinder& operator=(const BBinder&) = delete;

    // Made by the first attachObject(): most binders never have one.
    class Extras;
    Extras* getOrCreateExtras();
    std::atomic<Extras*> mExtras{nullptr};
};

class BpRefBase : public virtual RefBase {
protected:
    explicit BpRefBase(const sp<IBinder>& o);
    ~BpRefBase() override;

    IBinder* remote() { return mRemote.get(); }
    IBinder* remote() const { return mRemote.get(); }

private:
    BpRefBase(const BpRefBase&) = delete;
    BpRefBase& operator=(const BpRefBase&) = delete;

    const sp<IBinder> mRemote;
};

}  // namespace android
