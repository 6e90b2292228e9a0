// fmradiod as a device runs it (Android.bp, fmradiod.rc): init starts it with
// the rights to open /dev/radio0, the property store is the device's own, and
// it serves until it is stopped. main.cpp is the workstation's host, which
// adds properties from its command line, the tuner simulator and a clean stop
// on a signal, over this tree's stand-in platform.
#define LOG_TAG "fmradiod"

#include <binder/IPCThreadState.h>
#include <binder/ProcessState.h>
#include <log/log.h>

#include "service/FMRadioService.h"

int main() {
    android::sp<android::ProcessState> process(android::ProcessState::self());
    android::FMRadioServiceInstantiate();
    ALOGI("serving fmradioservice");
    process->startThreadPool();
    android::IPCThreadState::self()->joinThreadPool();
    return 0;
}
