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

namespace {

// The services whose client this thread is calling, each under its
// clientLock: the innermost first, then the one whose listener called it (a
// listener may call another service of this process, which delivers an
// event of its own on this thread).
struct Delivering {
    const FMRadioService* service;
    const Delivering* outer;
};
thread_local const Delivering* tDelivering = nullptr;

bool delivering(const FMRadioService* service) {
    for (const Delivering* d = tDelivering; d != nullptr; d = d->outer) {
        if (d->service == service) return true;
    }
    return false;
}

}  // namespace

void FMRadioService::notifyClient(int event, int arg1, int status, int value) {
    deliverEvent({nullptr, true, event, arg1, status, value});
}

void FMRadioService::notifyClientIfStill(const sp<IFMRadioClient>& expected, int event, int arg1,
                                         int status, int value) {
    if (expected != nullptr) deliverEvent({expected, false, event, arg1, status, value});
}

// A listener in this process that calls back from an event (seekFM() from
// event 12 may) runs on this thread, inside clientLock: an event its call
// raises, such as a search that fails at once because no worker can start,
// would take that lock again and deadlock, or call the listener from inside
// itself. It waits instead, and follows the event under way, in order.
void FMRadioService::deliverEvent(PendingEvent pending) {
    if (delivering(this)) {
        clientLockHeldByDelivery();
        deferredEvents.push_back(std::move(pending));
        return;
    }
    ScopedLock lock(clientLock);
    const Delivering here{this, tDelivering};
    tDelivering = &here;
    for (;;) {
        if (client != nullptr && (pending.anyClient || client == pending.expected)) {
            client->notify(pending.event, pending.arg1, pending.status, pending.value);
        }
        if (deferredEvents.empty()) break;
        pending = std::move(deferredEvents.front());
        deferredEvents.erase(deferredEvents.begin());
    }
    tDelivering = here.outer;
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
