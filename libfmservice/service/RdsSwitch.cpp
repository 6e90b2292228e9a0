// The RDS switch: enableRds, disableRds, setRdsCallback, and what the other
// operations need of the RdsThread.
#define LOG_TAG "FMRadioService_native"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <utils/ThreadDefs.h>
#include <log/log.h>

#include "rds/RdsThread.h"
#include "service/FMRadioService.h"
#include "service/ScopedLock.h"

namespace android {

namespace {

constexpr char kEmptyRdsPacket[1] = {0};

}  // namespace

bool FMRadioService::enableRds() {
    {
        ScopedLock lock(deviceLock);
        if (!radioOpen) {
            ALOGE("start RDS failed, fd is not opened");
            return false;
        }
    }
    setRdsCallback(1);
    sp<RdsThread> thread;
    bool start;
    {
        // radioOpen is tested again where the flag is set: a closeFMRadio()
        // that came in meanwhile has cleared the flag, and nothing may set it
        // again on a closed radio.
        ScopedLock lock(deviceLock);
        if (!radioOpen) {
            ALOGE("start RDS failed, fd is not opened");
            return false;
        }
        if (rdsThread == nullptr) rdsThread = new RdsThread(this, false);
        thread = rdsThread;
        // A run still active sees the flag when it tests it before leaving,
        // under this lock, and goes on; only where none is, one is started.
        ScopedLock exit(rdsExitLock);
        thread->keepRunning = true;
        start = !thread->runActive;
        thread->runActive = true;
    }
    thread->ClearRdsDecoder();
    if (start) {
        // A run that has decided to leave may still be ending, and run()
        // refuses to start a thread that has not ended.
        thread->join();
        if (thread->run("RdsThread", ANDROID_PRIORITY_URGENT_AUDIO, 0) != NO_ERROR) {
            ScopedLock exit(rdsExitLock);
            thread->runActive = false;
        }
    }
    return true;
}

bool FMRadioService::disableRds() {
    if (sp<RdsThread> thread = currentRdsThread(); thread != nullptr) {
        thread->keepRunning = false;
        thread->wake();
        resetRdsState(*thread);
    }
    setRdsCallback(0);
    return true;
}

bool FMRadioService::setRdsCallback(unsigned int enable) {
    ScopedLock lock(deviceLock);
    if (!radioOpen) {
        ALOGE("The device hasn't been opened yet!");
        return true;
    }
    v4l2_tuner tuner{};
    tuner.index = 0;
    int result = ioctl(radioFd, VIDIOC_G_TUNER, &tuner);
    if (result < 0) {
        ALOGE("Getting tuner attributes - Failed; Error code: %d\n", result);
        return false;
    }
    if (enable != 0) {
        tuner.rxsubchans |= V4L2_TUNER_SUB_RDS;
    } else {
        tuner.rxsubchans &= ~V4L2_TUNER_SUB_RDS;
    }
    tuner.audmode = V4L2_TUNER_MODE_STEREO;
    result = ioctl(radioFd, VIDIOC_S_TUNER, &tuner);
    if (result < 0) {
        ALOGE("Failed to set RDS callback: %d\n", result);
        return false;
    }
    return true;
}

sp<FMRadioService::RdsThread> FMRadioService::currentRdsThread() {
    ScopedLock lock(deviceLock);
    return rdsThread;
}

void FMRadioService::resetRdsState(RdsThread& thread) {
    thread.ClearRdsDecoder();
    sendRdsRawData(kEmptyRdsPacket, sizeof(kEmptyRdsPacket));
}

// Under deviceLock, so the duplicate is of the tuner's descriptor and not of
// a number that a concurrent close has just freed for another file; closed
// on exec, as radioFd is.
int FMRadioService::duplicateRadioFdLocked() {
    return fcntl(radioFd, F_DUPFD_CLOEXEC, 0);
}

}  // namespace android
