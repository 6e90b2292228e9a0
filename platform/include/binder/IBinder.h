// IBinder: the base of every binder object, local (BBinder) or remote (BpBinder).
//
// transact() sends a request parcel and, unless FLAG_ONEWAY is set, fills the
// reply. A local object runs the transaction on the calling thread; a remote
// one sends it to the owning process and blocks until the reply or the death
// of the connection (then DEAD_OBJECT and an empty reply).
//
// Death notices: linkToDeath() on a remote object registers a recipient whose
// binderDied() runs once, on a binder thread, when the owning process goes
// away. Local objects cannot die apart from their process: INVALID_OPERATION.
#pragma once

#include <cstdint>

#include <utils/Errors.h>
#include <utils/RefBase.h>
#include <utils/String16.h>
#include <utils/Vector.h>

namespace android {

class BBinder;
class BpBinder;
class IInterface;
class Parcel;

#define B_PACK_CHARS(c1, c2, c3, c4)                                         \
    ((static_cast<uint32_t>(c1) << 24) | (static_cast<uint32_t>(c2) << 16) | \
     (static_cast<uint32_t>(c3) << 8) | static_cast<uint32_t>(c4))

class IBinder : public virtual RefBase {
public:
    enum : uint32_t {
        FIRST_CALL_TRANSACTION = 0x00000001,
        LAST_CALL_TRANSACTION = 0x00ffffff,

        PING_TRANSACTION = B_PACK_CHARS('_', 'P', 'N', 'G'),
        DUMP_TRANSACTION = B_PACK_CHARS('_', 'D', 'M', 'P'),
        INTERFACE_TRANSACTION = B_PACK_CHARS('_', 'N', 'T', 'F'),

        FLAG_ONEWAY = 0x00000001,
    };

    IBinder();

    // The object's local interface for `descriptor`, or null (the default).
    virtual sp<IInterface> queryLocalInterface(const String16& descriptor);

    virtual const String16& getInterfaceDescriptor() const = 0;
    virtual bool isBinderAlive() const = 0;
    virtual status_t pingBinder() = 0;
    // Writes a human-readable state of the object to `fd`.
    virtual status_t dump(int fd, const Vector<String16>& args) = 0;

    virtual status_t transact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags = 0) = 0;

    class DeathRecipient : public virtual RefBase {
    public:
        virtual void binderDied(const wp<IBinder>& who) = 0;
    };

    // Registers `recipient` for the death of this object; the cookie and flags
    // identify the link again for unlinkToDeath().
    virtual status_t linkToDeath(const sp<DeathRecipient>& recipient, void* cookie = nullptr,
                                 uint32_t flags = 0) = 0;
    // Removes the link made with the same recipient, cookie and flags.
    virtual status_t unlinkToDeath(const wp<DeathRecipient>& recipient, void* cookie = nullptr,
                                   uint32_t flags = 0, wp<DeathRecipient>* outRecipient = nullptr) = 0;

    // Objects kept with the binder for its lifetime, by an id of the caller's
    // choice: attaching again under an id in use is refused (logged) and the
    // first entry stays, as with Android's libbinder; each entry left
    // when the binder is destroyed is handed to its cleanup function (where
    // not null), which detachObject() does not call. Thread-safe.
    typedef void (*object_cleanup_func)(const void* id, void* obj, void* cleanupCookie);
    virtual void attachObject(const void* objectID, void* object, void* cleanupCookie,
                              object_cleanup_func func) = 0;
    // The object attached under `objectID`, or null.
    virtual void* findObject(const void* objectID) const = 0;
    virtual void detachObject(const void* objectID) = 0;

    virtual BBinder* localBinder();
    virtual BpBinder* remoteBinder();

protected:
    virtual ~IBinder();
};

}  // namespace android
