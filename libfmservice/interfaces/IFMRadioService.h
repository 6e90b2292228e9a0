// IFMRadioService: the binder interface of the FM radio service,
// "olvane.IFMRadioService", registered as "fmradioservice".
//
// Every operation but setFMRadioClient answers with a bool, the only thing a
// reply carries; outcomes and values reach the registered client as events
// (IFMRadioClient::notify). The operations are declared in their slot order;
// their transaction codes follow a different order (see the stub).
#pragma once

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
    status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply,
                        uint32_t flags = 0) override;
};

}  // namespace android
