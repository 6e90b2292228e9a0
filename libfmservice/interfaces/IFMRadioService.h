// IFMRadioService: the binder interface of the FM radio service,
// "olvane.IFMRadioService", registered as "fmradioservice".
//
// Every operation but setFMRadioClient answers with a bool, the only thing a
// reply carries (int32 1 or 0); outcomes and values reach the registered
// client as events (IFMRadioClient::notify). The operations are declared in
// their slot order, which callers built against this header rely on.
//
// Transactions, all synchronous (flags 0), each request starting with the
// interface token; their codes do not follow the slot order:
//    1 powerOnChip          10 isMuteFM            19 setFMRssiThreshold int32
//    2 powerOffChip         11 setFMMute int32     20 setEmphasisFilter int32
//    3 setFMRadioClient     12 getFMFreq           21 openFMRadioTx
//      (strong binder,      13 setFMFreq int32     22 enableRds
//       empty reply)        14 seekFM int32 arg,   23 disableRds
//    4 openFMRadio             then int32 dir      24 setAntenna int32
//    5 closeFMRadio         15 stopSeekFM          25 setFMOutputMode int32
//    6 getFMBand            16 getFMVolume         26 setRdsCallback int32
//    7 setFMBand int32      17 setFMVolume int32
//    8 getFMAudioMode       18 getFMRssiLevel
//    9 setFMAudioMode int32
// Enumerations and unsigned values travel as one int32 with the same bits.
//
// BpFMRadioService sends them and never looks at the transaction's status:
// a failed call (dead service, refused token) leaves no result in the reply,
// which reads as false. BnFMRadioService checks the token (PERMISSION_DENIED
// with nothing called when it is wrong), reads missing int32 arguments as 0,
// tests no range and passes codes outside 1..26 to BBinder. It takes no lock
// and keeps no state; several binder threads may be in it at once.
#pragma once

#include <initializer_list>

#include <binder/IInterface.h>
#include <binder/Parcel.h>

#include "interfaces/Export.h"
#include "interfaces/IFMRadioClient.h"

namespace android {

// 32-bit values carried as one int32 each; no stub tests their range.
enum RADIO_BAND : int32_t {};
enum EMPHASIS_FILTER : int32_t {};
enum AUDIO_MODE : int32_t {};
// 0 mutes; any other value turns the sound on.
enum MUTE_MODE : int32_t { FM_MUTE = 0, FM_UNMUTE = 1 };
// 0 seeks down; any other value up.
enum SEEK_DIRECTION : int32_t { SEEK_DOWN = 0, SEEK_UP = 1 };

class FM_EXPORT IFMRadioService : public IInterface {
public:
    static const String16 descriptor;
    static sp<IFMRadioService> asInterface(const sp<IBinder>& obj);
    virtual const String16& getInterfaceDescriptor() const;

    IFMRadioService();
    ~IFMRadioService() override;

    virtual void setFMRadioClient(const sp<IFMRadioClient>& client) = 0;
    virtual bool powerOnChip() = 0;
    virtual bool powerOffChip() = 0;
    virtual bool openFMRadio() = 0;
    virtual bool closeFMRadio() = 0;
    virtual bool openFMRadioTx() = 0;
    virtual bool getFMBand() = 0;
    virtual bool setFMBand(RADIO_BAND band) = 0;
    virtual bool setEmphasisFilter(EMPHASIS_FILTER filter) = 0;
    virtual bool getFMAudioMode() = 0;
    virtual bool setFMAudioMode(AUDIO_MODE mode) = 0;
    virtual bool isMuteFM() = 0;
    virtual bool setFMMute(MUTE_MODE mode) = 0;
    virtual bool setRdsCallback(unsigned int value) = 0;
    virtual bool getFMFreq() = 0;
    virtual bool setFMFreq(unsigned int frequency) = 0;
    virtual bool setFMOutputMode(unsigned int mode) = 0;
    virtual bool seekFM(int arg, SEEK_DIRECTION direction) = 0;
    virtual bool stopSeekFM() = 0;
    virtual bool getFMVolume() = 0;
    virtual bool setFMVolume(unsigned int volume) = 0;
    virtual bool getFMRssiLevel() = 0;
    virtual bool setFMRssiThreshold(unsigned int threshold) = 0;
    virtual bool enableRds() = 0;
    virtual bool disableRds() = 0;
    virtual bool setAntenna(unsigned int antenna) = 0;
};

class FM_EXPORT BnFMRadioService : public BnInterface<IFMRadioService> {
public:
    status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags = 0) override;
};

// The proxy for a service in another process; asInterface() makes it.
class FM_EXPORT BpFMRadioService : public BpInterface<IFMRadioService> {
public:
    explicit BpFMRadioService(const sp<IBinder>& impl);

    void setFMRadioClient(const sp<IFMRadioClient>& client) override;
    bool powerOnChip() override;
    bool powerOffChip() override;
    bool openFMRadio() override;
    bool closeFMRadio() override;
    bool openFMRadioTx() override;
    bool getFMBand() override;
    bool setFMBand(RADIO_BAND band) override;
    bool setEmphasisFilter(EMPHASIS_FILTER filter) override;
    bool getFMAudioMode() override;
    bool setFMAudioMode(AUDIO_MODE mode) override;
    bool isMuteFM() override;
    bool setFMMute(MUTE_MODE mode) override;
    bool setRdsCallback(unsigned int value) override;
    bool getFMFreq() override;
    bool setFMFreq(unsigned int frequency) override;
    bool setFMOutputMode(unsigned int mode) override;
    bool seekFM(int arg, SEEK_DIRECTION direction) override;
    bool stopSeekFM() override;
    bool getFMVolume() override;
    bool setFMVolume(unsigned int volume) override;
    bool getFMRssiLevel() override;
    bool setFMRssiThreshold(unsigned int threshold) override;
    bool enableRds() override;
    bool disableRds() override;
    bool setAntenna(unsigned int antenna) override;

private:
    // Sends `args` as int32 values after the token; true when the reply's
    // int32 is non-zero.
    bool call(uint32_t code, std::initializer_list<int32_t> args);
};

}  // namespace android
