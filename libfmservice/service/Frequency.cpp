// Frequency: setFMFreq, getFMFreq, and the conversion between kHz and tuner units.
#define LOG_TAG "FMRadioService_native"

#include <linux/videodev2.h>
#include <sys/ioctl.h>

#include <log/log.h>

#include "rds/RdsThread.h"
#include "service/Band.h"
#include "service/FMRadioService.h"
#include "service/ScopedLock.h"

namespace android {

uint32_t FMRadioService::toTunerUnits(uint32_t kHz, uint32_t unitsPerMHz) {
    return kHz * unitsPerMHz / 1000;
}

uint32_t FMRadioService::toKHz(uint32_t tunerUnits, uint32_t unitsPerMHz) {
    return tunerUnits * 1000 / unitsPerMHz;
}

bool FMRadioService::setFMFreq(unsigned int freq) {
    const char* failure = nullptr;
    sp<RdsThread> thread;
    {
        ScopedLock lock(deviceLock);
        if (!radioOpen) {
            failure = "The device hasn't been opened yet!";
        } else if (freq < kBandLowestKHz) {
            failure = "frequency too low";
        } else if (freq > kBandHighestKHz) {
            failure = "frequency too high";
        } else {
            v4l2_frequency frequency{};
            frequency.tuner = 0;
            frequency.type = V4L2_TUNER_RADIO;
            frequency.frequency = toTunerUnits(freq, freqUnitsPerMHz);
            if (ioctl(radioFd, VIDIOC_S_FREQUENCY, &frequency) == -1) {
                failure = "Failed to set frequency";
            }
        }
        thread = rdsThread;
    }
    if (failure != nullptr) {
        ALOGE("%s", failure);
        notifyClient(NOTIFY_SET_FM_FREQ, 0, 1, 0);
        return true;
    }
    if (thread != nullptr) resetRdsState(*thread);
    notifyClient(NOTIFY_SET_FM_FREQ, 0, 0, static_cast<int>(freq));
    return true;
}

bool FMRadioService::getFMFreq() {
    const char* failure = nullptr;
    uint32_t kHz = 0;
    {
        ScopedLock lock(deviceLock);
        v4l2_frequency frequency{};
        if (!radioOpen) {
            failure = "The device hasn't been opened yet!";
        } else if (ioctl(radioFd, VIDIOC_G_FREQUENCY, &frequency) == -1) {
            failure = "Failed to get the freqency";
        } else {
            kHz = toKHz(frequency.frequency, freqUnitsPerMHz);
        }
    }
    if (failure != nullptr) {
        ALOGE("%s", failure);
        notifyClient(NOTIFY_GET_FM_FREQ, 0, 1, 0);
    } else {
        notifyClient(NOTIFY_GET_FM_FREQ, 0, 0, static_cast<int>(kHz));
    }
    return true;
}

}  // namespace android
