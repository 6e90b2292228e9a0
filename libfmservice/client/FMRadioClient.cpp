#include "client/FMRadioClient.h"

namespace android {

FMRadioClient::FMRadioClient() {}

FMRadioClient::~FMRadioClient() {}

void FMRadioClient::setListener(const sp<FMRadioListener>& newListener) {
    sp<FMRadioListener> previous;
    {
        std::lock_guard<std::mutex> lock(mListenerLock);
        previous = listener;
        listener = newListener;
    }
    // `previous` is released here, outside the lock: the last reference to
    // the old listener may destroy it, and its destructor may call back in.
}

sp<FMRadioListener> FMRadioClient::currentListener() {
    std::lock_guard<std::mutex> lock(mListenerLock);
    return listener;
}

void FMRadioClient::notify(int event, int arg1, int status, int value) {
    if (sp<FMRadioListener> target = currentListener(); target != nullptr) {
        target->notify(event, arg1, status, value);
    }
}

void FMRadioClient::sendRdsInfo(const char* text, int length) {
    if (sp<FMRadioListener> target = currentListener(); target != nullptr) {
        target->sendRdsInfo(text, length);
    }
}

void FMRadioClient::sendRdsRawData(const char* data, int length) {
    if (sp<FMRadioListener> target = currentListener(); target != nullptr) {
        target->sendRdsRawData(data, length);
    }
}

void FMRadioClient::binderDied(const wp<IBinder>& /*who*/) {}

}  // namespace android
