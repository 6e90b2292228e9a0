// Construction, registration, destruction, the one-shot worker and dump().
#define LOG_TAG "FMRadioService_native"

#include "service/FMRadioService.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <binder/IServiceManager.h>
#include <cutils/properties.h>
#include <log/log.h>

#include "rds/RdsThread.h"
#include "service/ScopedLock.h"

namespace android {

void FMRadioServiceInstantiate() {
    sp<IServiceManager> serviceManager = defaultServiceManager();
    sp<IBinder> service = new FMRadioService();
    serviceManager->addService(String16("fmradioservice"), service, false);
}

FMRadioService::FMRadioService() : Thread(true) {
    pthread_mutex_init(&clientLock, nullptr);
    pthread_mutex_init(&rdsExitLock, nullptr);
    pthread_cond_init(&rdsExitCondition, nullptr);
    pthread_mutex_init(&seekDoneLock, nullptr);
    pthread_cond_init(&seekDoneCondition, nullptr);
    pthread_mutex_init(&deviceLock, nullptr);
    pthread_mutex_init(&clientLinkLock, nullptr);

    char value[PROPERTY_VALUE_MAX];
    property_get("fm.rx.seek.rssi", value, "15");
    const int rssi = atoi(value);
    if (rssi > 0) {
        seekRssiThreshold = rssi;
    } else {
        ALOGE("wrong rssi value: %s", value);
    }
}

FMRadioService::~FMRadioService() {
    if (radioFd != -1) {
        close(radioFd);
        radioFd = -1;
    }
    pthread_mutex_destroy(&clientLinkLock);
    pthread_mutex_destroy(&deviceLock);
    pthread_cond_destroy(&seekDoneCondition);
    pthread_mutex_destroy(&seekDoneLock);
    pthread_cond_destroy(&rdsExitCondition);
    pthread_mutex_destroy(&rdsExitLock);
    rdsThread.clear();
    pthread_mutex_destroy(&clientLock);
    client.clear();
}

void FMRadioService::onFirstRef() {}

status_t FMRadioService::readyToRun() {
    return NO_ERROR;
}

// pendingOperation is guarded by deviceLock. The pass takes its job and
// clears it in one step: a seekFM() that stores its job while the previous
// pass is ending and then starts a fresh worker must find that job, not a
// cleared one. A seekFM() refused while a pass runs leaves its job unrun, as
// before.
bool FMRadioService::threadLoop() {
    Operation operation;
    {
        ScopedLock lock(deviceLock);
        operation = pendingOperation;
        pendingOperation = nullptr;
    }
    if (operation != nullptr) (this->*operation)();
    return false;
}

bool FMRadioService::enableBTPower() {
    return true;
}

bool FMRadioService::disableBTPower() {
    return true;
}

bool FMRadioService::initFMRadio() {
    return true;
}

bool FMRadioService::deinitFMRadio() {
    return true;
}

status_t FMRadioService::dump(int fd, const Vector<String16>& /*args*/) {
    bool deviceOpen, powered, open;
    uint32_t units;
    int32_t mode;
    sp<RdsThread> thread;
    {
        ScopedLock lock(deviceLock);
        deviceOpen = radioFd != -1;
        powered = poweredOn;
        open = radioOpen;
        units = freqUnitsPerMHz;
        mode = audioMode;
        thread = rdsThread;
    }
    bool searching;
    {
        ScopedLock lock(seekDoneLock);
        searching = seeking;
    }
    bool registered;
    pid_t pid;
    uid_t uid;
    {
        ScopedLock lock(clientLock);
        registered = client != nullptr;
        pid = clientPid;
        uid = clientUid;
    }
    const char* rds = thread == nullptr ? "none" : thread->isRunning() ? "running" : "stopped";
    dprintf(fd,
            "device: %s\npoweredOn: %s\nradioOpen: %s\nfreqUnitsPerMHz: %u\naudioMode: %d\n"
            "seekRssiThreshold: %d\nseeking: %s\nrdsThread: %s\nclient: %s\n",
            deviceOpen ? "open" : "closed", powered ? "true" : "false", open ? "true" : "false",
            units, mode, seekRssiThreshold, searching ? "true" : "false", rds,
            registered ? "registered" : "none");
    if (registered) {
        dprintf(fd, "clientPid: %d\nclientUid: %u\n", static_cast<int>(pid),
                static_cast<unsigned>(uid));
    }
    return NO_ERROR;
}

}  // namespace android
