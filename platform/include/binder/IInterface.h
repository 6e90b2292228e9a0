// IInterface and the stub and proxy templates that every binder interface uses.
//
// An interface I declares `static const String16 descriptor`, a static
// asInterface(), getInterfaceDescriptor() (the stub's answer to the
// interface query), and its operations. BnInterface<I> is the local stub
// side (an I that is also a BBinder); BpInterface<I> is the proxy side (an I
// that sends each call through remote()).
#pragma once

#include <binder/Binder.h>

namespace android {

class IInterface : public virtual RefBase {
public:
    IInterface();
    static sp<IBinder> asBinder(const IInterface* iface);
    static sp<IBinder> asBinder(const sp<IInterface>& iface);

protected:
    ~IInterface() override;
    virtual IBinder* onAsBinder() = 0;
};

template <typename INTERFACE>
inline sp<INTERFACE> interface_cast(const sp<IBinder>& obj) {
    return INTERFACE::asInterface(obj);
}

template <typename INTERFACE>
class BnInterface : public INTERFACE, public BBinder {
public:
    sp<IInterface> queryLocalInterface(const String16& _descriptor) override {
        if (_descriptor == INTERFACE::descriptor) return sp<IInterface>(this);
        return nullptr;
    }
    const String16& getInterfaceDescriptor() const override {
        return INTERFACE::getInterfaceDescriptor();
    }

protected:
    ~BnInterface() override = default;
    IBinder* onAsBinder() override { return this; }
};

template <typename INTERFACE>
class BpInterface : public INTERFACE, public BpRefBase {
public:
    explicit BpInterface(const sp<IBinder>& remote) : BpRefBase(remote) {}

protected:
    ~BpInterface() override = default;
    IBinder* onAsBinder() override { return remote(); }
};

}  // namespace android
