// Seek and station search: seekFM starts the worker, searchStation runs on
// it; stopSeekFM, getFMRssiLevel and setFMRssiThreshold are placeholders.
#define LOG_TAG "FMRadioService_native"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include <log/log.h>

#include "rds/RdsThread.h"
#include "service/Band.h"
#include "service/BoundedSeek.h"
#include "service/FMRadioService.h"
#include "service/ScopedLock.h"

namespace android {

namespace {

// 0 or the errno of the request that failed. A tuner that reports a bounded
// seek and no wrapping one refuses wrap_around 1; one that reports neither,
// as older drivers do, is asked as before. The band's edges in tuner units.
int seekOnTuner(int fd, const v4l2_hw_freq_seek& seek, bool bounded, uint32_t lowest,
                uint32_t highest) {
    if (bounded) return boundedSeek(fd, seek, lowest, highest);
    return ioctl(fd, VIDIOC_S_HW_FREQ_SEEK, &seek) == 0 ? 0 : errno;
}

}  // namespace

bool FMRadioService::seekFM(int /*arg*/, SEEK_DIRECTION direction) {
    {
        ScopedLock lock(workerLock);
        // One search at a time: a request while one is under way is not
        // carried out and changes nothing, not even the direction.
        if (searchRequested) return true;
        searchRequested = true;
        seekUpward = direction != 0;
        if (!queueJobLocked(&FMRadioService::searchStation)) return true;
    }
    if (!startWorker()) reportSearch(1, 0);
    return true;
}

// The seek blocks until the driver ends it, so it runs without deviceLock, on
// a duplicate of radioFd: requests from binder threads go to the driver
// meanwhile, and closing the radio cannot hand the search another file that
// took the same descriptor number.
void FMRadioService::searchStation() {
    {
        ScopedLock lock(seekDoneLock);
        seeking = true;
    }
    bool upward;
    {
        ScopedLock lock(workerLock);
        upward = seekUpward;
    }
    bool open;
    uint32_t units;
    bool bounded;
    int fd = -1;
    {
        ScopedLock lock(deviceLock);
        open = radioOpen;
        units = freqUnitsPerMHz;
        bounded = boundedSeekOnly;
        if (open) fd = fcntl(radioFd, F_DUPFD_CLOEXEC, 0);
    }

    const char* failure = nullptr;
    v4l2_frequency frequency{};
    if (!open) {
        failure = "The device hasn't been opened yet!";
    } else {
        v4l2_hw_freq_seek seek{};
        seek.tuner = 0;
        seek.type = V4L2_TUNER_RADIO;
        seek.seek_upward = upward ? 1 : 0;
        seek.wrap_around = 1;
        seek.spacing = 0;
        // reserved[1] = 5 is for the device's own tuner driver, not for
        // V4L2: V4L2 reserves the field (applications are to zero it), but
        // its core hands reserved[] to the driver as sent, neither checked
        // nor cleared, from 32-bit callers too. So vivid takes this request
        // as it is (tests/vivid), and it and the simulator make nothing of
        // the value; what a vendor's driver makes of it is that driver's.
        // Sent, at byte 32 of the 48-byte form, and logged on every search.
        seek.reserved[1] = 5;
        ALOGE("v_seek.reserved[1] = 5");
        const uint32_t lowest = toTunerUnits(kBandLowestKHz, units);
        const uint32_t highest = toTunerUnits(kBandHighestKHz, units);
        int result = seekOnTuner(fd, seek, bounded, lowest, highest);
        // A tuner may change its seek modes after the open (vivid's follow
        // its seek mode control): a seek refused is asked again as the
        // tuner now reports them, where they changed.
        v4l2_tuner tuner{};
        if (result == EINVAL && ioctl(fd, VIDIOC_G_TUNER, &tuner) == 0 &&
            seeksOnlyBounded(tuner.capability) != bounded) {
            bounded = !bounded;
            {
                ScopedLock lock(deviceLock);
                boundedSeekOnly = bounded;
            }
            result = seekOnTuner(fd, seek, bounded, lowest, highest);
        }
        if (result != 0) {
            failure = "Failed to seek station";
        } else if (ioctl(fd, VIDIOC_G_FREQUENCY, &frequency) == -1) {
            failure = "Failed to get frequency";
        }
    }
    if (fd != -1) close(fd);

    if (failure != nullptr) {
        ALOGE("%s", failure);
        searchEnded();
        reportSearch(1, 0);
        return;
    }
    reportSearch(0, static_cast<int>(toKHz(frequency.frequency, units)));
    if (sp<RdsThread> thread = currentRdsThread(); thread != nullptr) resetRdsState(*thread);
    searchEnded();
}

void FMRadioService::searchEnded() {
    ScopedLock lock(seekDoneLock);
    seeking = false;
    pthread_cond_signal(&seekDoneCondition);
}

void FMRadioService::reportSearch(int status, int value) {
    {
        ScopedLock lock(workerLock);
        searchRequested = false;
    }
    notifyClient(NOTIFY_SEEK_FM, 0, status, value);
}

bool FMRadioService::stopSeekFM() {
    notifyClient(NOTIFY_STOP_SEEK_FM, 0, 1, 0);
    return true;
}

bool FMRadioService::getFMRssiLevel() {
    return true;
}

bool FMRadioService::setFMRssiThreshold(unsigned int /*threshold*/) {
    return true;
}

}  // namespace android
