#include "interfaces/IFMRadioService.h"

#include "interfaces/DescriptorOrder.h"

namespace android {

namespace {

// Wire codes, in code order (not the slot order).
enum : uint32_t {
    POWER_ON_CHIP = IBinder::FIRST_CALL_TRANSACTION,
    POWER_OFF_CHIP,
    SET_FM_RADIO_CLIENT,
    OPEN_FM_RADIO,
    CLOSE_FM_RADIO,
    GET_FM_BAND,
    SET_FM_BAND,
    GET_FM_AUDIO_MODE,
    SET_FM_AUDIO_MODE,
    IS_MUTE_FM,
    SET_FM_MUTE,
    GET_FM_FREQ,
    SET_FM_FREQ,
    SEEK_FM,
    STOP_SEEK_FM,
    GET_FM_VOLUME,
    SET_FM_VOLUME,
    GET_FM_RSSI_LEVEL,
    SET_FM_RSSI_THRESHOLD,
    SET_EMPHASIS_FILTER,
    OPEN_FM_RADIO_TX,
    ENABLE_RDS,
    DISABLE_RDS,
    SET_ANTENNA,
    SET_FM_OUTPUT_MODE,
    SET_RDS_CALLBACK,
};

static_assert(SET_RDS_CALLBACK == 26, "the service protocol has 26 codes");

unsigned int readUnsigned(const Parcel& data) {
    return static_cast<unsigned int>(data.readInt32());
}

status_t writeResult(Parcel* reply, bool result) {
    reply->writeInt32(result ? 1 : 0);
    return NO_ERROR;
}

}  // namespace

[[gnu::init_priority(kServiceDescriptorInitPriority)]] const String16 IFMRadioService::descriptor(
    "olvane.IFMRadioService");

sp<IFMRadioService> IFMRadioService::asInterface(const sp<IBinder>& obj) {
    if (obj == nullptr) return nullptr;
    sp<IInterface> local = obj->queryLocalInterface(descriptor);
    if (local != nullptr) return static_cast<IFMRadioService*>(local.get());
    return new BpFMRadioService(obj);
}

const String16& IFMRadioService::getInterfaceDescriptor() const {
    return descriptor;
}

IFMRadioService::IFMRadioService() {}

IFMRadioService::~IFMRadioService() {}

BpFMRadioService::BpFMRadioService(const sp<IBinder>& impl) : BpInterface<IFMRadioService>(impl) {}

// The transaction's status is deliberately not looked at: a failed call
// leaves no int32 in the reply, and readInt32() past the end yields 0.
bool BpFMRadioService::call(uint32_t code, std::initializer_list<int32_t> args) {
    Parcel data;
    Parcel reply;
    data.writeInterfaceToken(IFMRadioService::descriptor);
    for (int32_t arg : args) data.writeInt32(arg);
    remote()->transact(code, data, &reply, 0);
    return reply.readInt32() != 0;
}

void BpFMRadioService::setFMRadioClient(const sp<IFMRadioClient>& client) {
    Parcel data;
    Parcel reply;
    data.writeInterfaceToken(IFMRadioService::descriptor);
    data.writeStrongBinder(IInterface::asBinder(client));
    remote()->transact(SET_FM_RADIO_CLIENT, data, &reply, 0);
}

bool BpFMRadioService::powerOnChip() {
    return call(POWER_ON_CHIP, {});
}
bool BpFMRadioService::powerOffChip() {
    return call(POWER_OFF_CHIP, {});
}
bool BpFMRadioService::openFMRadio() {
    return call(OPEN_FM_RADIO, {});
}
bool BpFMRadioService::closeFMRadio() {
    return call(CLOSE_FM_RADIO, {});
}
bool BpFMRadioService::openFMRadioTx() {
    return call(OPEN_FM_RADIO_TX, {});
}
bool BpFMRadioService::getFMBand() {
    return call(GET_FM_BAND, {});
}
bool BpFMRadioService::setFMBand(RADIO_BAND band) {
    return call(SET_FM_BAND, {band});
}
bool BpFMRadioService::setEmphasisFilter(EMPHASIS_FILTER filter) {
    return call(SET_EMPHASIS_FILTER, {filter});
}
bool BpFMRadioService::getFMAudioMode() {
    return call(GET_FM_AUDIO_MODE, {});
}
bool BpFMRadioService::setFMAudioMode(AUDIO_MODE mode) {
    return call(SET_FM_AUDIO_MODE, {mode});
}
bool BpFMRadioService::isMuteFM() {
    return call(IS_MUTE_FM, {});
}
bool BpFMRadioService::setFMMute(MUTE_MODE mode) {
    return call(SET_FM_MUTE, {mode});
}
bool BpFMRadioService::setRdsCallback(unsigned int value) {
    return call(SET_RDS_CALLBACK, {static_cast<int32_t>(value)});
}
bool BpFMRadioService::getFMFreq() {
    return call(GET_FM_FREQ, {});
}
bool BpFMRadioService::setFMFreq(unsigned int frequency) {
    return call(SET_FM_FREQ, {static_cast<int32_t>(frequency)});
}
bool BpFMRadioService::setFMOutputMode(unsigned int mode) {
    return call(SET_FM_OUTPUT_MODE, {static_cast<int32_t>(mode)});
}
bool BpFMRadioService::seekFM(int arg, SEEK_DIRECTION direction) {
    return call(SEEK_FM, {arg, direction});
}
bool BpFMRadioService::stopSeekFM() {
    return call(STOP_SEEK_FM, {});
}
bool BpFMRadioService::getFMVolume() {
    return call(GET_FM_VOLUME, {});
}
bool BpFMRadioService::setFMVolume(unsigned int volume) {
    return call(SET_FM_VOLUME, {static_cast<int32_t>(volume)});
}
bool BpFMRadioService::getFMRssiLevel() {
    return call(GET_FM_RSSI_LEVEL, {});
}
bool BpFMRadioService::setFMRssiThreshold(unsigned int threshold) {
    return call(SET_FM_RSSI_THRESHOLD, {static_cast<int32_t>(threshold)});
}
bool BpFMRadioService::enableRds() {
    return call(ENABLE_RDS, {});
}
bool BpFMRadioService::disableRds() {
    return call(DISABLE_RDS, {});
}
bool BpFMRadioService::setAntenna(unsigned int antenna) {
    return call(SET_ANTENNA, {static_cast<int32_t>(antenna)});
}

status_t BnFMRadioService::onTransact(uint32_t code, const Parcel& data, Parcel* reply,
                                      uint32_t flags) {
    if (code >= POWER_ON_CHIP && code <= SET_RDS_CALLBACK && !data.checkInterface(this)) {
        return PERMISSION_DENIED;
    }
    switch (code) {
        case POWER_ON_CHIP: return writeResult(reply, powerOnChip());
        case POWER_OFF_CHIP: return writeResult(reply, powerOffChip());
        case SET_FM_RADIO_CLIENT: {
            // The binder read from the request is released before the call;
            // the client (or its proxy) holds it from here on.
            sp<IFMRadioClient> client = IFMRadioClient::asInterface(data.readStrongBinder());
            setFMRadioClient(client);
            return NO_ERROR;
        }
        case OPEN_FM_RADIO: return writeResult(reply, openFMRadio());
        case CLOSE_FM_RADIO: return writeResult(reply, closeFMRadio());
        case GET_FM_BAND: return writeResult(reply, getFMBand());
        case SET_FM_BAND:
            return writeResult(reply, setFMBand(static_cast<RADIO_BAND>(data.readInt32())));
        case GET_FM_AUDIO_MODE: return writeResult(reply, getFMAudioMode());
        case SET_FM_AUDIO_MODE:
            return writeResult(reply, setFMAudioMode(static_cast<AUDIO_MODE>(data.readInt32())));
        case IS_MUTE_FM: return writeResult(reply, isMuteFM());
        case SET_FM_MUTE:
            return writeResult(reply, setFMMute(static_cast<MUTE_MODE>(data.readInt32())));
        case GET_FM_FREQ: return writeResult(reply, getFMFreq());
        case SET_FM_FREQ: return writeResult(reply, setFMFreq(readUnsigned(data)));
        case SEEK_FM: {
            // Two reads: their order is the wire order, which argument
            // evaluation order would not guarantee.
            int arg = data.readInt32();
            auto direction = static_cast<SEEK_DIRECTION>(data.readInt32());
            return writeResult(reply, seekFM(arg, direction));
        }
        case STOP_SEEK_FM: return writeResult(reply, stopSeekFM());
        case GET_FM_VOLUME: return writeResult(reply, getFMVolume());
        case SET_FM_VOLUME: return writeResult(reply, setFMVolume(readUnsigned(data)));
        case GET_FM_RSSI_LEVEL: return writeResult(reply, getFMRssiLevel());
        case SET_FM_RSSI_THRESHOLD: return writeResult(reply, setFMRssiThreshold(readUnsigned(data)));
        case SET_EMPHASIS_FILTER:
            return writeResult(reply,
                               setEmphasisFilter(static_cast<EMPHASIS_FILTER>(data.readInt32())));
        case OPEN_FM_RADIO_TX: return writeResult(reply, openFMRadioTx());
        case ENABLE_RDS: return writeResult(reply, enableRds());
        case DISABLE_RDS: return writeResult(reply, disableRds());
        case SET_ANTENNA: return writeResult(reply, setAntenna(readUnsigned(data)));
        case SET_FM_OUTPUT_MODE: return writeResult(reply, setFMOutputMode(readUnsigned(data)));
        case SET_RDS_CALLBACK: return writeResult(reply, setRdsCallback(readUnsigned(data)));
        default: return BBinder::onTransact(code, data, reply, flags);
    }
}

}  // namespace android
