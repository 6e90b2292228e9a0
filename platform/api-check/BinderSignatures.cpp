// The binder API that the system (libfmservice and the device's main) calls
// or overrides, by exact type. cmake/AndroidTree.cmake compiles this file
// twice, against binder/*.h here and against Android 10's own headers: a
// call that compiles against both can still bind differently (a return type
// or a parameter converted on the way, a default argument of our own), a
// member's type cannot.
#include <type_traits>

#include <binder/Binder.h>
#include <binder/IBinder.h>
#include <binder/IInterface.h>
#include <binder/IPCThreadState.h>
#include <binder/IServiceManager.h>
#include <binder/Parcel.h>
#include <binder/ProcessState.h>

namespace android {
namespace {

// True where `member` (a name with one declaration) is exactly of type Type.
template <typename Type, typename Actual>
constexpr bool is(Actual) {
    return std::is_same_v<Type, Actual>;
}

// For a name with overloads: converting it to Type picks the overload of
// exactly that type, and does not compile where there is none.
template <typename Type>
constexpr bool hasOverload(Type) {
    return true;
}

static_assert(is<sp<ProcessState> (*)()>(&ProcessState::self));
static_assert(is<void (ProcessState::*)()>(&ProcessState::startThreadPool));
static_assert(is<status_t (ProcessState::*)(size_t)>(&ProcessState::setThreadPoolMaxThreadCount));

static_assert(is<IPCThreadState* (*)()>(&IPCThreadState::self));
static_assert(is<void (IPCThreadState::*)(bool)>(&IPCThreadState::joinThreadPool));
static_assert(is<pid_t (IPCThreadState::*)() const>(&IPCThreadState::getCallingPid));
static_assert(is<uid_t (IPCThreadState::*)() const>(&IPCThreadState::getCallingUid));

static_assert(is<sp<IServiceManager> (*)()>(&defaultServiceManager));
static_assert(is<status_t (IServiceManager::*)(const String16&, const sp<IBinder>&, bool, int)>(
    &IServiceManager::addService));
static_assert(IServiceManager::DUMP_FLAG_PRIORITY_DEFAULT == 1 << 3);

static_assert(is<status_t (Parcel::*)(const String16&)>(&Parcel::writeInterfaceToken));
static_assert(is<bool (Parcel::*)(IBinder*) const>(&Parcel::checkInterface));
static_assert(hasOverload<status_t (Parcel::*)(const void*, size_t)>(&Parcel::write));
static_assert(is<status_t (Parcel::*)(int32_t)>(&Parcel::writeInt32));
static_assert(is<status_t (Parcel::*)(const char*)>(&Parcel::writeCString));
static_assert(is<status_t (Parcel::*)(const sp<IBinder>&)>(&Parcel::writeStrongBinder));
static_assert(is<const void* (Parcel::*)(size_t) const>(&Parcel::readInplace));
static_assert(hasOverload<int32_t (Parcel::*)() const>(&Parcel::readInt32));
static_assert(is<const char* (Parcel::*)() const>(&Parcel::readCString));
static_assert(hasOverload<sp<IBinder> (Parcel::*)() const>(&Parcel::readStrongBinder));

static_assert(IBinder::FIRST_CALL_TRANSACTION == 0x00000001);
static_assert(IBinder::FLAG_ONEWAY == 0x00000001);
static_assert(
    is<status_t (IBinder::*)(uint32_t, const Parcel&, Parcel*, uint32_t)>(&IBinder::transact));
static_assert(is<status_t (IBinder::*)(const sp<IBinder::DeathRecipient>&, void*, uint32_t)>(
    &IBinder::linkToDeath));
static_assert(is<status_t (IBinder::*)(const wp<IBinder::DeathRecipient>&, void*, uint32_t,
                                       wp<IBinder::DeathRecipient>*)>(&IBinder::unlinkToDeath));
static_assert(is<bool (IBinder::*)() const>(&IBinder::isBinderAlive));
static_assert(is<status_t (IBinder::*)()>(&IBinder::pingBinder));
static_assert(is<const String16& (IBinder::*)() const>(&IBinder::getInterfaceDescriptor));
static_assert(is<status_t (IBinder::*)(int, const Vector<String16>&)>(&IBinder::dump));
static_assert(is<sp<IInterface> (IBinder::*)(const String16&)>(&IBinder::queryLocalInterface));
static_assert(is<BBinder* (IBinder::*)()>(&IBinder::localBinder));
static_assert(is<BpBinder* (IBinder::*)()>(&IBinder::remoteBinder));
static_assert(
    is<void (IBinder::DeathRecipient::*)(const wp<IBinder>&)>(&IBinder::DeathRecipient::binderDied));

static_assert(hasOverload<sp<IBinder> (*)(const sp<IInterface>&)>(&IInterface::asBinder));

// What a stub and a proxy use of their bases' protected members.
struct Stub : BBinder {
    static_assert(
        is<status_t (BBinder::*)(uint32_t, const Parcel&, Parcel*, uint32_t)>(&Stub::onTransact));
};
struct Proxy : BpRefBase {
    static_assert(hasOverload<IBinder* (BpRefBase::*)()>(&Proxy::remote));
};

}  // namespace
}  // namespace android
