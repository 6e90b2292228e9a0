#define LOG_TAG "FMRadioService_native"

#include "interfaces/IFMRadioClient.h"

#include <log/log.h>

#include "interfaces/DescriptorOrder.h"

namespace android {

namespace {

enum : uint32_t {
    NOTIFY = IBinder::FIRST_CALL_TRANSACTION,
    SEND_RDS_INFO,
    SEND_RDS_RAW_DATA,
};

// The most raw data the callee is handed; longer messages are cut to it.
constexpr int32_t kMaxRawDataLength = 64;

}  // namespace

[[gnu::init_priority(kClientDescriptorInitPriority)]] const String16 IFMRadioClient::descriptor(
    "olvane.IFMRadioClient");

sp<IFMRadioClient> IFMRadioClient::asInterface(const sp<IBinder>& obj) {
    if (obj == nullptr) return nullptr;
    sp<IInterface> local = obj->queryLocalInterface(descriptor);
    if (local != nullptr) return static_cast<IFMRadioClient*>(local.get());
    return new BpFMRadioClient(obj);
}

const String16& IFMRadioClient::getInterfaceDescriptor() const {
    return descriptor;
}

IFMRadioClient::IFMRadioClient() {}

IFMRadioClient::~IFMRadioClient() {}

BpFMRadioClient::BpFMRadioClient(const sp<IBinder>& impl) : BpInterface<IFMRadioClient>(impl) {}

// One-way calls: the status is not looked at and no reply comes back.
void BpFMRadioClient::notify(int event, int arg1, int status, int value) {
    Parcel data;
    Parcel reply;
    data.writeInterfaceToken(IFMRadioClient::descriptor);
    data.writeInt32(event);
    data.writeInt32(arg1);
    data.writeInt32(status);
    data.writeInt32(value);
    remote()->transact(NOTIFY, data, &reply, IBinder::FLAG_ONEWAY);
}

void BpFMRadioClient::sendRdsInfo(const char* text, int length) {
    Parcel data;
    Parcel reply;
    data.writeInterfaceToken(IFMRadioClient::descriptor);
    data.writeCString(text);
    data.writeInt32(length);
    remote()->transact(SEND_RDS_INFO, data, &reply, IBinder::FLAG_ONEWAY);
}

void BpFMRadioClient::sendRdsRawData(const char* rawData, int length) {
    Parcel data;
    Parcel reply;
    data.writeInterfaceToken(IFMRadioClient::descriptor);
    data.writeInt32(length);
    data.write(rawData, static_cast<size_t>(length));
    remote()->transact(SEND_RDS_RAW_DATA, data, &reply, IBinder::FLAG_ONEWAY);
}

status_t BnFMRadioClient::onTransact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags) {
    if (code >= NOTIFY && code <= SEND_RDS_RAW_DATA && !data.checkInterface(this)) {
        return PERMISSION_DENIED;
    }
    switch (code) {
        case NOTIFY: {
            // Separate reads keep the wire order, which argument evaluation
            // order would not guarantee.
            int event = data.readInt32();
            int arg1 = data.readInt32();
            int status = data.readInt32();
            int value = data.readInt32();
            notify(event, arg1, status, value);
            return NO_ERROR;
        }
        case SEND_RDS_INFO: {
            const char* text = data.readCString();
            int length = data.readInt32();
            sendRdsInfo(text, length);
            return NO_ERROR;
        }
        case SEND_RDS_RAW_DATA: {
            int32_t length = data.readInt32();
            // The callee counts on 0 to 64 bytes that came from the sender: a
            // negative length, or a request that holds fewer bytes than it
            // announces, is dropped without a callback.
            if (length < 0) {
                ALOGE("Raw RDS data with a negative length (%d) dropped", length);
                return BAD_VALUE;
            }
            if (length > kMaxRawDataLength) length = kMaxRawDataLength;
            // Read in place: the bytes stay valid in the parcel for the call.
            const void* bytes = data.readInplace(static_cast<size_t>(length));
            if (bytes == nullptr) {
                ALOGE("Raw RDS data shorter than its length (%d) dropped", length);
                return BAD_VALUE;
            }
            sendRdsRawData(static_cast<const char*>(bytes), length);
            return NO_ERROR;
        }
        default: return BBinder::onTransact(code, data, reply, flags);
    }
}

}  // namespace android
