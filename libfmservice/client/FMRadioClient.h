// FMRadioClient: the ready-made IFMRadioClient for applications. Register it
// with IFMRadioService::setFMRadioClient and give it a listener; it passes
// every callback, unchanged and at once, to that listener on the delivering
// thread, and drops callbacks while it has none.
//
// Locking: setListener() may race callbacks on other threads. A callback
// takes its own strong reference to the listener under mListenerLock and
// calls the listener outside that lock, so a listener swapped out during a
// callback lives until that callback has returned.
#pragma once

#include <mutex>

#include "client/FMRadioListener.h"
#include "interfaces/Export.h"
#include "interfaces/IFMRadioClient.h"

namespace android {

class FM_EXPORT FMRadioClient : public BnFMRadioClient, public IBinder::DeathRecipient {
public:
    FMRadioClient();
    ~FMRadioClient() override;

    void notify(int event, int arg1, int status, int value) override;
    void sendRdsInfo(const char* text, int length) override;
    void sendRdsRawData(const char* data, int length) override;

    void binderDied(const wp<IBinder>& who) override;

    void setListener(const sp<FMRadioListener>& listener);

private:
    sp<FMRadioListener> currentListener();

    std::mutex mListenerLock;
    sp<FMRadioListener> listener;
};

}  // namespace android
