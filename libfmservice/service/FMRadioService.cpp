// Construction, registration, destruction and the worker.
#define LOG_TAG "FMRadioService_native"

#include "service/FMRadioService.h"

#include <unistd.h>

#include <cstdlib>

#include <binder/IServiceManager.h>
#include <cutils/properties.h>
#include <log/log.h>
#include <utils/ThreadDefs.h>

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
    pthread_mutex_init(&workerLock, nullptr);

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
    pthread_mutex_destroy(&workerLock);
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

// The worker's last look at its queue and the end of workerStarted are one
// locked section: a job queued before it is run by this worker, one queued
// after it finds workerStarted clear and starts a new worker. None is left.
bool FMRadioService::threadLoop() {
    Operation job;
    {
        ScopedLock lock(workerLock);
        job = pendingOperation;
        pendingOperation = nullptr;
        if (job == nullptr) workerStarted = false;
    }
    if (job == nullptr) return false;
    (this->*job)();
    return true;
}

bool FMRadioService::queueJobLocked(Operation job) {
    pendingOperation = job;
    if (workerStarted) return false;
    workerStarted = true;
    return true;
}

bool FMRadioService::startWorker() {
    // run() refuses while the last worker, which has found its queue empty,
    // has not yet ended: that end is near, so wait for it and start anew.
    if (run("FMRadioService", ANDROID_PRIORITY_URGENT_AUDIO, 0) == NO_ERROR) return true;
    join();
    if (run("FMRadioService", ANDROID_PRIORITY_URGENT_AUDIO, 0) == NO_ERROR) return true;
    ScopedLock lock(workerLock);
    pendingOperation = nullptr;
    workerStarted = false;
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

}  // namespace android
