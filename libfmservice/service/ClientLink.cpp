// The client link: registration with its death watch, and the one path for
// every call on the client.
#define LOG_TAG "FMRadioService_native"

#include <binder/IPCThreadState.h>
#include <log/log.h>

#include "service/FMRadioService.h"
#include "service/ScopedLock.h"

namespace android {

// The death link follows the last non-null client registered. Unregistering
// (a null client) keeps it, so the death of the client dropped still closes
// the radio; a different client moves it, so a replaced client's death no
// longer closes a radio it does not own; the same client again leaves it.
// linkedClient holds the linked binder strongly: a proxy dropped by its last
// holder takes its death link with it, and the dropped client's death must
// still be heard. A binder that refuses the link (a client in this process)
// is not kept. One that refuses it because it has already died will never
// report that death: it is taken as reported now, once the link lock is
// released, since closing the radio may wait for the RdsThread.
void FMRadioService::setFMRadioClient(const sp<IFMRadioClient>& newClient) {
    if (newClient == nullptr) ALOGW("client is NULL!");
    sp<IBinder> binder;
    status_t linked = NO_ERROR;
    {
        ScopedLock linkLock(clientLinkLock);
        {
            ScopedLock lock(clientLock);
            client = newClient;
            clientPid = IPCThreadState::self()->getCallingPid();
            clientUid = IPCThreadState::self()->getCallingUid();
        }
        if (newClient == nullptr) return;

        ALOGW("client linkToDeath to native server");
        binder = IInterface::asBinder(newClient);
        if (binder == linkedClient) return;
        if (linkedClient != nullptr) linkedClient->unlinkToDeath(this);
        linked = binder->linkToDeath(this, nullptr, 0);
        linkedClient = linked == NO_ERROR ? binder : nullptr;
    }
    if (linked == DEAD_OBJECT) binderDied(binder);
}

void FMRadioService::binderDied(const wp<IBinder>& /*who*/) {
    closeFMRadio();
}

void FMRadioService::notifyClient(int event, int arg1, int status, int value) {
    ScopedLock lock(clientLock);
    if (client != nullptr) client->notify(event, arg1, status, value);
}

void FMRadioService::notifyClientIfStill(const sp<IFMRadioClient>& expected, int event, int arg1,
                                         int status, int value) {
    ScopedLock lock(clientLock);
    if (client != nullptr && client == expected) client->notify(event, arg1, status, value);
}

sp<IFMRadioClient> FMRadioService::currentClient() {
    ScopedLock lock(clientLock);
    return client;
}

void FMRadioService::sendRdsRawData(const char* data, int length) {
    ScopedLock lock(clientLock);
    if (client != nullptr) client->sendRdsRawData(data, length);
}

}  // namespace android
