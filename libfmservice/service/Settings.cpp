// Audio and reception settings: mute, antenna, output mode, and the
// placeholders that reach no device and always report failure.
#define LOG_TAG "FMRadioService_native"

#include <linux/videodev2.h>
#include <sys/ioctl.h>

#include <log/log.h>

#include "service/FMRadioService.h"
#include "service/ScopedLock.h"

namespace android {

namespace {

// Turns setting requests into V4L2 calls on radioFd, made under deviceLock so that a concurrent
// power-off cannot close the descriptor midway. Outcomes travel as events sent through
// notifyClient() once the lock is released, with status 0 for success and 1 for failure;
// setAntenna() sends none and answers through its return value alone. The output mode is also kept
// in audioMode, which openFMRadio() sends to the tuner later.
constexpr uint32_t kAntennaControl = V4L2_CID_PRIVATE_BASE + 3;

}  // namespace

// Returns true even when the device is closed or refuses the control: status starts at 1, and only
// a successful ioctl clears it for the event.
bool FMRadioService::setFMMute(MUTE_MODE mode) {
    int status = 1;
    {
        ScopedLock lock(deviceLock);
        if (!radioOpen) {
            ALOGE("The device hasn't been opened yet!");
        } else {
            v4l2_control control{};
            control.id = V4L2_CID_AUDIO_MUTE;
            // The control is 1 for muted, so mode 0 mutes and any other mode restores the sound.
            control.value = mode == 0 ? 1 : 0;
            if (ioctl(radioFd, VIDIOC_S_CTRL, &control) == -1) {
                ALOGE("Failed to mute the device");
            } else {
                status = 0;
            }
        }
    }
    notifyClient(NOTIFY_SET_FM_MUTE, 0, status, 0);
    return true;
}

bool FMRadioService::setAntenna(unsigned int antenna) {
    ScopedLock lock(deviceLock);
    if (!radioOpen) {
        ALOGE("The device hasn't been opened yet!");
        return false;
    }
    v4l2_control control{};
    control.id = kAntennaControl;
    // Antenna 1 becomes control value 2; every other number, 0 or 4 alike, becomes 0.
    control.value = antenna == 1 ? 2 : 0;
    ALOGI("setAntenna ctrl value: %d", control.value);
    if (ioctl(radioFd, VIDIOC_S_CTRL, &control) != 0) {
        ALOGE("Failed to set antenna");
        return false;
    }
    return true;
}

// No radioOpen test: with the device closed the request fails, but the mode
// is kept for the next openFMRadio().
bool FMRadioService::setFMOutputMode(unsigned int mode) {
    int result;
    {
        ScopedLock lock(deviceLock);
        audioMode = mode == 1 ? V4L2_TUNER_MODE_MONO : V4L2_TUNER_MODE_STEREO;
        v4l2_tuner tuner{};
        tuner.index = 0;
        tuner.audmode = audioMode;
        // VIDIOC_S_TUNER takes the whole struct, so the seek threshold goes along with the mode;
        // left out, the driver would be handed a signal of 0.
        tuner.signal = seekRssiThreshold;
        result = ioctl(radioFd, VIDIOC_S_TUNER, &tuner);
    }
    if (result < 0) {
        ALOGE("setFMOutputMode error %d", static_cast<int>(mode));
        notifyClient(NOTIFY_SET_FM_OUTPUT_MODE, 0, 1, 0);
        return false;
    }
    notifyClient(NOTIFY_SET_FM_OUTPUT_MODE, 0, 0, 0);
    return true;
}

// True means only that the request was answered; the failure is the event's status 1.
bool FMRadioService::getFMBand() {
    notifyClient(NOTIFY_GET_FM_BAND, 0, 1, 0);
    return true;
}

bool FMRadioService::setFMBand(RADIO_BAND /*band*/) {
    notifyClient(NOTIFY_SET_FM_BAND, 0, 1, 0);
    return true;
}

bool FMRadioService::getFMAudioMode() {
    notifyClient(NOTIFY_GET_FM_AUDIO_MODE, 0, 1, 0);
    return true;
}

bool FMRadioService::setFMAudioMode(AUDIO_MODE /*mode*/) {
    notifyClient(NOTIFY_SET_FM_AUDIO_MODE, 0, 1, 0);
    return true;
}

bool FMRadioService::isMuteFM() {
    notifyClient(NOTIFY_IS_MUTE_FM, 0, 1, 0);
    return true;
}

bool FMRadioService::getFMVolume() {
    notifyClient(NOTIFY_GET_FM_VOLUME, 0, 1, 0);
    return true;
}

bool FMRadioService::setFMVolume(unsigned int /*volume*/) {
    notifyClient(NOTIFY_SET_FM_VOLUME, 0, 1, 0);
    return true;
}

// The filter is dropped, and the client learns this only from status 1.
bool FMRadioService::setEmphasisFilter(EMPHASIS_FILTER /*filter*/) {
    notifyClient(NOTIFY_SET_EMPHASIS_FILTER, 0, 1, 0);
    return true;
}

}  // namespace android
