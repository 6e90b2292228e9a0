// Chip power and device opening: powerOnChip, powerOffChip, openFMRadio,
// openFMRadioTx, closeFMRadio.
#define LOG_TAG "FMRadioService_native"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include <log/log.h>

#include "rds/RdsThread.h"
#include "service/BoundedSeek.h"
#include "service/FMRadioService.h"
#include "service/ScopedLock.h"

namespace android {

namespace {

constexpr const char* kDevicePath = "/dev/radio0";
constexpr std::chrono::milliseconds kRdsExitWait{2000};
// How often a thread told to stop is signalled again while power-off waits.
constexpr std::chrono::milliseconds kRdsWakeRepeat{10};

timespec toTimespec(std::chrono::nanoseconds wait) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
    return {static_cast<time_t>(seconds.count()), static_cast<long>((wait - seconds).count())};
}

}  // namespace

FMRadioService::DeviceOpen FMRadioService::openDeviceLocked() {
    closeRadioFdLocked();
    // Close-on-exec: a program the host starts must not inherit the tuner.
    radioFd = open(kDevicePath, O_RDONLY | O_CLOEXEC);
    if (radioFd == -1) return DeviceOpen::OpenFailed;

    DeviceOpen result = DeviceOpen::Opened;
    v4l2_capability capability{};
    v4l2_tuner tuner{};
    if (ioctl(radioFd, VIDIOC_QUERYCAP, &capability) < 0) {
        result = DeviceOpen::CapabilityFailed;
    } else if ((capability.capabilities & V4L2_CAP_TUNER) == 0) {
        result = DeviceOpen::NotATuner;
    } else if (ioctl(radioFd, VIDIOC_G_TUNER, &tuner) < 0) {
        result = DeviceOpen::TunerFailed;
    }
    if (result != DeviceOpen::Opened) {
        closeRadioFdLocked();
        return result;
    }
    freqUnitsPerMHz = (tuner.capability & V4L2_TUNER_CAP_LOW) ? 16000 : 16;
    boundedSeekOnly = seeksOnlyBounded(tuner.capability);
    return result;
}

// The RdsThread reads a duplicate of its own, which closing radioFd leaves
// open: whatever closes the radio's descriptor also tells the thread to stop.
void FMRadioService::closeRadioFdLocked() {
    if (radioFd == -1) return;
    close(radioFd);
    radioFd = -1;
    if (rdsThread != nullptr) {
        rdsThread->keepRunning = false;
        ScopedLock exit(rdsExitLock);
        rdsThread->interruptLocked();
    }
}

bool FMRadioService::powerOnChip() {
    int status = 0;
    {
        ScopedLock lock(deviceLock);
        if (!poweredOn) {
            const DeviceOpen result = openDeviceLocked();
            if (result == DeviceOpen::NotATuner) ALOGE("Not a radio tuner");
            poweredOn = result == DeviceOpen::Opened;
            status = poweredOn ? 0 : 1;
        }
    }
    notifyClient(NOTIFY_POWER_ON_CHIP, 0, status, 0);
    return true;
}

bool FMRadioService::powerOffChip() {
    ALOGI("powerOffChip");
    // The wait for the RdsThread may outlast the client that asked: the event
    // is for that client only, never for one registered meanwhile.
    const sp<IFMRadioClient> caller = currentClient();
    sp<RdsThread> thread;
    bool wasOn;
    {
        ScopedLock lock(deviceLock);
        wasOn = poweredOn;
        if (wasOn) {
            poweredOn = false;
            closeRadioFdLocked();
            thread = rdsThread;
        }
    }
    if (!wasOn) {
        ALOGE("powerOffChip, already power off");
    } else if (thread != nullptr) {
        // Closing the descriptor told the thread to stop; this also ends its
        // wait for a search.
        thread->wake();
        waitForRdsThreadExit(*thread);
    }
    ALOGI("powerOffChip done!");
    notifyClientIfStill(caller, NOTIFY_POWER_OFF_CHIP, 0, 0, 0);
    return true;
}

void FMRadioService::waitForRdsThreadExit(RdsThread& thread) {
    ScopedLock lock(rdsExitLock);
    if (thread.rdsFd == -1) return;
    ALOGI("powerOffChip, waiting for quit of RDS thread ...");
    // The wake-up signal of a close may have reached the thread just before
    // its read: while keepRunning stays clear it is sent again, slice by slice.
    const auto deadline = std::chrono::steady_clock::now() + kRdsExitWait;
    while (thread.rdsFd != -1) {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::nanoseconds::zero()) {
            ALOGW("powerOffChip, wait timeout!");
            break;
        }
        const bool stopping = !thread.keepRunning;
        if (stopping) thread.interruptLocked();
        const timespec slice =
            toTimespec(stopping ? std::min<std::chrono::nanoseconds>(left, kRdsWakeRepeat) : left);
        pthread_cond_timedwait_relative_np(&rdsExitCondition, &rdsExitLock, &slice);
    }
    ALOGI("powerOffChip, waiting for quit of RDS thread, done!");
}

bool FMRadioService::openFMRadio() {
    ALOGI("openFMRadio");
    int status = 0;
    {
        ScopedLock lock(deviceLock);
        if (!poweredOn) {
            ALOGE("The device file is not power on yet!");
            status = 1;
            radioOpen = false;
            // Without power the radio is not open, so a descriptor left from
            // a transmit open belongs to nothing any more.
            closeRadioFdLocked();
        } else if (radioOpen) {
            ALOGW("The device has been opened yet!");
        } else {
            v4l2_tuner tuner{};
            tuner.index = 0;
            tuner.audmode = audioMode;
            tuner.signal = seekRssiThreshold;
            ALOGD("v4l2tuner.signal= %d", seekRssiThreshold);
            if (ioctl(radioFd, VIDIOC_S_TUNER, &tuner) < 0) {
                ALOGE("Failed to set RSSI to device. But still going on.");
            }
            radioOpen = true;
        }
    }
    notifyClient(NOTIFY_OPEN_FM_RADIO, 0, status, 0);
    if (status == 0) ALOGI("openFMRadio Out");
    return true;
}

bool FMRadioService::openFMRadioTx() {
    int status = 1;
    {
        ScopedLock lock(deviceLock);
        if (poweredOn || radioOpen) {
            ALOGE("The device file has been opened for RX yet!");
        } else {
            switch (openDeviceLocked()) {
                case DeviceOpen::Opened:
                    radioOpen = true;
                    status = 0;
                    break;
                case DeviceOpen::OpenFailed: ALOGE("Can not open device file"); break;
                case DeviceOpen::CapabilityFailed: ALOGE("Failed to query device capability"); break;
                case DeviceOpen::NotATuner: ALOGE("Not a radio tuner"); break;
                case DeviceOpen::TunerFailed: ALOGI("Failed to get tuner"); break;
            }
        }
    }
    notifyClient(NOTIFY_OPEN_FM_RADIO_TX, 0, status, 0);
    return true;
}

bool FMRadioService::closeFMRadio() {
    ALOGI("closeFMRadio");
    sp<RdsThread> thread;
    {
        ScopedLock lock(deviceLock);
        if (radioOpen) {
            thread = rdsThread;
            if (thread != nullptr) thread->keepRunning = false;
            radioOpen = false;
            // A transmit-open radio owns its descriptor alone; power-off
            // closes only a powered chip's.
            if (!poweredOn) closeRadioFdLocked();
        } else {
            ALOGW("The device has already been closed!");
        }
    }
    // Ends the thread's wait for data, so power-off finds it gone.
    if (thread != nullptr) thread->wake();
    notifyClient(NOTIFY_CLOSE_FM_RADIO, 0, 0, 0);
    ALOGI("closeFMRadio Out");
    powerOffChip();
    return true;
}

}  // namespace android
