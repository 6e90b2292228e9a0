/*
 * Runs a child process through its setup in order and reports ready last, so a parent that has
 * read kDoomedReady can kill it with the client already registered and the radio open.
 */
#include "host/DoomedClient.h"

#include <binder/IServiceManager.h>
#include <binder/ProcessState.h>

#include "client/FMRadioClient.h"
#include "common/Children.h"
#include "common/Control.h"
#include "interfaces/IFMRadioService.h"

namespace fmbench {

namespace {

int doomedClientRole() {
    android::ProcessState::self()->startThreadPool();
    android::sp<android::IFMRadioService> service = android::IFMRadioService::asInterface(
        android::defaultServiceManager()->getService(android::String16("fmradioservice")));
    if (service == nullptr) return 1;
    android::sp<android::FMRadioClient> client = new android::FMRadioClient();
    service->setFMRadioClient(client);
    if (!service->powerOnChip() || !service->openFMRadio()) return 1;
    if (!sendMessage(kControlFd, Message{kDoomedReady, 0, 0, 0})) return 1;
    Message never;
    // Blocks here while the local references keep the client and service alive; if a message or a
    // failed read ends the wait, the role returns 0.
    receiveMessage(kControlFd, &never);
    return 0;
}

}  // namespace

const Role kDoomedClientRole{"doomed-client", doomedClientRole};

}  // namespace fmbench
