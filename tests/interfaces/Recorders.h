// Test doubles for the protocol tests:
// - RecordingService and RecordingClient implement the two interfaces on the
//   real stubs and record every operation that reaches them, with its
//   arguments as raw 32-bit values, and every transaction their stub sees;
// - ScriptedBinder is a binder with no local interface (as a remote object
//   looks to asInterface) that records each transaction and answers with a
//   chosen status and, optionally, a chosen int32 in the reply.
// Each is used from one thread at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <binder/BpBinder.h>
#include <binder/IBinder.h>
#include <binder/Parcel.h>

#include "interfaces/IFMRadioClient.h"
#include "interfaces/IFMRadioService.h"

namespace android {

// Descriptors in failure messages as text.
inline void PrintTo(const String16& s, std::ostream* os) {
    *os << '"' << String8(s).c_str() << '"';
}

}  // namespace android

namespace android::test {

struct Operation {
    std::string name;
    std::vector<uint32_t> args;  // bit patterns, in argument order

    bool operator==(const Operation& o) const { return name == o.name && args == o.args; }
};

std::ostream& operator<<(std::ostream& os, const Operation& op);

struct Transaction {
    uint32_t code;
    uint32_t flags;
    std::vector<uint8_t> data;  // the request's bytes
};

class RecordingService : public BnFMRadioService {
public:
    bool result = true;  // what every bool operation returns
    std::vector<Operation> operations;
    std::vector<Transaction> transactions;
    sp<IFMRadioClient> client;  // as the last setFMRadioClient gave it

    status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags) override;

    void setFMRadioClient(const sp<IFMRadioClient>& newClient) override;
    bool powerOnChip() override { return record("powerOnChip"); }
    bool powerOffChip() override { return record("powerOffChip"); }
    bool openFMRadio() override { return record("openFMRadio"); }
    bool closeFMRadio() override { return record("closeFMRadio"); }
    bool openFMRadioTx() override { return record("openFMRadioTx"); }
    bool getFMBand() override { return record("getFMBand"); }
    bool setFMBand(RADIO_BAND band) override { return record("setFMBand", {bits(band)}); }
    bool setEmphasisFilter(EMPHASIS_FILTER filter) override {
        return record("setEmphasisFilter", {bits(filter)});
    }
    bool getFMAudioMode() override { return record("getFMAudioMode"); }
    bool setFMAudioMode(AUDIO_MODE mode) override { return record("setFMAudioMode", {bits(mode)}); }
    bool isMuteFM() override { return record("isMuteFM"); }
    bool setFMMute(MUTE_MODE mode) override { return record("setFMMute", {bits(mode)}); }
    bool setRdsCallback(unsigned int value) override { return record("setRdsCallback", {value}); }
    bool getFMFreq() override { return record("getFMFreq"); }
    bool setFMFreq(unsigned int frequency) override { return record("setFMFreq", {frequency}); }
    bool setFMOutputMode(unsigned int mode) override { return record("setFMOutputMode", {mode}); }
    bool seekFM(int arg, SEEK_DIRECTION direction) override {
        return record("seekFM", {bits(arg), bits(direction)});
    }
    bool stopSeekFM() override { return record("stopSeekFM"); }
    bool getFMVolume() override { return record("getFMVolume"); }
    bool setFMVolume(unsigned int volume) override { return record("setFMVolume", {volume}); }
    bool getFMRssiLevel() override { return record("getFMRssiLevel"); }
    bool setFMRssiThreshold(unsigned int threshold) override {
        return record("setFMRssiThreshold", {threshold});
    }
    bool enableRds() override { return record("enableRds"); }
    bool disableRds() override { return record("disableRds"); }
    bool setAntenna(unsigned int antenna) override { return record("setAntenna", {antenna}); }

private:
    static uint32_t bits(int32_t value) { return static_cast<uint32_t>(value); }
    bool record(const char* name, std::vector<uint32_t> args = {});
};

struct RdsInfo {
    const char* text;  // as received; valid only during the callback
    std::string copy;  // its contents, when not null
    int length;
};

struct RdsRawData {
    std::vector<uint8_t> bytes;  // the first `length` bytes received
    int length;
};

class RecordingClient : public BnFMRadioClient {
public:
    std::vector<std::vector<int>> notifies;
    std::vector<RdsInfo> infos;
    std::vector<RdsRawData> raws;
    std::vector<Transaction> transactions;

    size_t callbacks() const { return notifies.size() + infos.size() + raws.size(); }

    status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags) override;

    void notify(int event, int arg1, int status, int value) override;
    void sendRdsInfo(const char* text, int length) override;
    void sendRdsRawData(const char* data, int length) override;
};

class ScriptedBinder : public IBinder {
public:
    status_t status = NO_ERROR;
    std::optional<int32_t> replyValue;  // written to the reply when set
    std::vector<Transaction> transactions;

    const String16& getInterfaceDescriptor() const override { return mDescriptor; }
    bool isBinderAlive() const override { return status != DEAD_OBJECT; }
    status_t pingBinder() override { return status; }
    status_t dump(int, const Vector<String16>&) override { return NO_ERROR; }
    status_t transact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags) override;
    status_t linkToDeath(const sp<DeathRecipient>&, void*, uint32_t) override { return NO_ERROR; }
    status_t unlinkToDeath(const wp<DeathRecipient>&, void*, uint32_t, wp<DeathRecipient>*) override {
        return NO_ERROR;
    }
    void attachObject(const void* objectID, void* object, void* cleanupCookie,
                      object_cleanup_func func) override {
        mObjects.attach(objectID, object, cleanupCookie, func);
    }
    void* findObject(const void* objectID) const override { return mObjects.find(objectID); }
    void detachObject(const void* objectID) override { mObjects.detach(objectID); }

private:
    String16 mDescriptor;
    BpBinder::ObjectManager mObjects;
};

// A request parcel holding `bytes` (as recorded by a Transaction), read from
// its start.
void loadRequest(Parcel& parcel, const std::vector<uint8_t>& bytes);

}  // namespace android::test
