/*
 * Gives binder objects their local half: IBinder's default answers and BBinder, which runs
 * requests in this process. A request enters through transact(), which readies the parcels and
 * calls the virtual onTransact(); the base version answers ping, descriptor and dump requests and
 * turns other codes down. Attached objects are kept in an Extras block that is made on the first
 * attach and shared by the threads using the binder.
 */
#include <binder/Binder.h>

#include <binder/IInterface.h>
#include <binder/IPCThreadState.h>
#include <binder/Parcel.h>

#include <binder/BpBinder.h>

#include "DumpRelay.h"

namespace android {

namespace {

// Never destroyed: binder threads may still use it while the process exits.
const String16& emptyDescriptor() {
    static const String16* const empty = new String16();
    return *empty;
}

// The dump transaction's argument count comes from the caller; each argument
// takes at least one int32 and a terminator, so the data bounds the loop.
status_t readDumpArgs(const Parcel& data, Vector<String16>* args) {
    // A count of 0 succeeds with no arguments. With a count of 3 and only two strings in the
    // parcel, the third read fails and its error is returned, with two strings already in `args`.
    int32_t count;
    if (data.readInt32(&count) != NO_ERROR || count < 0) return BAD_VALUE;
    for (int32_t i = 0; i < count; ++i) {
        String16 arg;
        status_t err = data.readString16(&arg);
        if (err != NO_ERROR) return err;
        args->add(arg);
    }
    return NO_ERROR;
}

}  // namespace

IBinder::IBinder() = default;

IBinder::~IBinder() = default;

sp<IInterface> IBinder::queryLocalInterface(const String16& /*descriptor*/) {
    return nullptr;
}

BBinder* IBinder::localBinder() {
    return nullptr;
}

BpBinder* IBinder::remoteBinder() {
    return nullptr;
}

BBinder::BBinder() = default;

class BBinder::Extras {
public:
    BpBinder::ObjectManager objects;
};

BBinder::~BBinder() {
    // Deleting the block destroys its ObjectManager, which runs the cleanups of objects still
    // attached.
    delete mExtras.load(std::memory_order_acquire);
}

BBinder::Extras* BBinder::getOrCreateExtras() {
    Extras* extras = mExtras.load(std::memory_order_acquire);
    if (extras != nullptr) return extras;
    auto* made = new Extras();
    // On failure the exchange stores the winner's pointer in `extras`, which is why that is
    // returned below. The release half publishes the finished block to the acquire loads
    // elsewhere.
    if (mExtras.compare_exchange_strong(extras, made, std::memory_order_acq_rel)) return made;
    delete made;  // another thread's won
    return extras;
}

const String16& BBinder::getInterfaceDescriptor() const {
    // An empty descriptor counts as none: BpBinder does not cache it and asks again at its next
    // call.
    return emptyDescriptor();
}

bool BBinder::isBinderAlive() const {
    return true;
}

status_t BBinder::pingBinder() {
    return NO_ERROR;
}

status_t BBinder::dump(int /*fd*/, const Vector<String16>& /*args*/) {
    return NO_ERROR;
}

status_t BBinder::transact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags) {
    // Stubs write their results unconditionally; a caller that wants none
    // still gets a parcel to write into.
    Parcel discarded;
    if (reply == nullptr) reply = &discarded;
    data.setDataPosition(0);
    status_t err = onTransact(code, data, reply, flags);
    reply->setDataPosition(0);
    return err;
}

status_t BBinder::onTransact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t /*flags*/) {
    switch (code) {
        case PING_TRANSACTION: return pingBinder();
        case INTERFACE_TRANSACTION: return reply->writeString16(getInterfaceDescriptor());
        case DUMP_TRANSACTION: {
            // The reads must keep the order in which BpBinder::dump() writes: descriptor, count,
            // strings.
            const int fd = data.readFileDescriptor();
            if (fd < 0) return BAD_VALUE;
            Vector<String16> args;
            status_t err = readDumpArgs(data, &args);
            if (err != NO_ERROR) return err;
            const uid_t caller = IPCThreadState::self()->getCallingUid();
            // The lambda borrows `args` from this frame, so it must not run after relay() returns.
            return DumpRelay::relay(fd, caller, [&](int out) { return dump(out, args); });
        }
        default: return UNKNOWN_TRANSACTION;
    }
}

status_t BBinder::linkToDeath(const sp<DeathRecipient>& /*recipient*/, void* /*cookie*/,
                              uint32_t /*flags*/) {
    return INVALID_OPERATION;
}

status_t BBinder::unlinkToDeath(const wp<DeathRecipient>& /*recipient*/, void* /*cookie*/,
                                uint32_t /*flags*/, wp<DeathRecipient>* /*outRecipient*/) {
    return INVALID_OPERATION;
}

void BBinder::attachObject(const void* objectID, void* object, void* cleanupCookie,
                           object_cleanup_func func) {
    getOrCreateExtras()->objects.attach(objectID, object, cleanupCookie, func);
}

void* BBinder::findObject(const void* objectID) const {
    // No block means nothing was ever attached, so a lookup does not create one.
    const Extras* extras = mExtras.load(std::memory_order_acquire);
    return extras != nullptr ? extras->objects.find(objectID) : nullptr;
}

void BBinder::detachObject(const void* objectID) {
    if (Extras* extras = mExtras.load(std::memory_order_acquire)) extras->objects.detach(objectID);
}

BBinder* BBinder::localBinder() {
    return this;
}

BpRefBase::BpRefBase(const sp<IBinder>& o) : mRemote(o) {}

BpRefBase::~BpRefBase() = default;

}  // namespace android
