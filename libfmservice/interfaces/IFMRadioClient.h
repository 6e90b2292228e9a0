// IFMRadioClient: the callback interface through which the service reports to
// its one registered client, "olvane.IFMRadioClient".
//
// Three one-way transactions (the sender never waits for the client):
//   1 notify          int32 event, arg1, status, value
//   2 sendRdsInfo     C string text, then int32 length
//   3 sendRdsRawData  int32 length n, then n raw bytes
// Each request starts with the interface token. BpFMRadioClient sends them
// with FLAG_ONEWAY and never looks at the status, so a dead client is a
// silent no-op for the sender. BnFMRadioClient unpacks them in the client's
// process, on its binder threads, and takes no lock:
// - wrong token: PERMISSION_DENIED, no callback; codes outside 1..3 go to
//   BBinder;
// - missing int32 values read as 0; sendRdsInfo gets a null text when the
//   request holds no zero-terminated string, and the length as sent;
// - raw data is read into a 64-byte buffer of the stub's own: a longer length
//   is cut to 64; a negative length, or fewer bytes in the request than the
//   length, is refused (BAD_VALUE, logged) without a callback.
// The pointers it hands to sendRdsInfo and sendRdsRawData are valid only
// until the callback returns.
#pragma once

#include <binder/IInterface.h>
#include <binder/Parcel.h>

#include "interfaces/Export.h"

namespace android {

// Event codes of notify(); status 0 is success, 1 failure.
enum NOTIFY_EVENT : int32_t {
    NOTIFY_POWER_ON_CHIP = 0,
    NOTIFY_POWER_OFF_CHIP = 1,
    NOTIFY_OPEN_FM_RADIO = 2,
    NOTIFY_CLOSE_FM_RADIO = 3,
    NOTIFY_GET_FM_BAND = 4,
    NOTIFY_SET_FM_BAND = 5,
    NOTIFY_GET_FM_AUDIO_MODE = 6,
    NOTIFY_SET_FM_AUDIO_MODE = 7,
    NOTIFY_IS_MUTE_FM = 8,
    NOTIFY_SET_FM_MUTE = 9,
    NOTIFY_GET_FM_FREQ = 10,
    NOTIFY_SET_FM_FREQ = 11,
    NOTIFY_SEEK_FM = 12,
    NOTIFY_STOP_SEEK_FM = 13,
    NOTIFY_GET_FM_VOLUME = 14,
    NOTIFY_SET_FM_VOLUME = 15,
    NOTIFY_SET_EMPHASIS_FILTER = 18,
    NOTIFY_OPEN_FM_RADIO_TX = 19,
    NOTIFY_SET_FM_OUTPUT_MODE = 21,
};

class FM_EXPORT IFMRadioClient : public IInterface {
public:
    static const String16 descriptor;
    static sp<IFMRadioClient> asInterface(const sp<IBinder>& obj);
    virtual const String16& getInterfaceDescriptor() const;

    IFMRadioClient();
    ~IFMRadioClient() override;

    virtual void notify(int event, int arg1, int status, int value) = 0;
    // `text` is zero-terminated; `length` travels as given.
    virtual void sendRdsInfo(const char* text, int length) = 0;
    // `length` bytes at `data`: one RDS group (8) or the empty RDS packet (1).
    virtual void sendRdsRawData(const char* data, int length) = 0;
};

class FM_EXPORT BnFMRadioClient : public BnInterface<IFMRadioClient> {
public:
    status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags = 0) override;
};

// The service's proxy for a client in another process; asInterface() makes
// it. Callers pass a non-null text, and a length of 0 or more with that many
// readable bytes at `data`.
class BpFMRadioClient : public BpInterface<IFMRadioClient> {
public:
    explicit BpFMRadioClient(const sp<IBinder>& impl);

    void notify(int event, int arg1, int status, int value) override;
    void sendRdsInfo(const char* text, int length) override;
    void sendRdsRawData(const char* data, int length) override;
};

}  // namespace android
