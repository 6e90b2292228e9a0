// dump(): the service's state, and while the radio is open what the tuner
// reports, as "key: value" lines.
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <binder/IPCThreadState.h>

#include "rds/RdsThread.h"
#include "service/FMRadioService.h"
#include "service/ScopedLock.h"

namespace android {

namespace {

// What the tuner answers; a request that fails leaves its part unset.
struct TunerReport {
    bool haveFrequency = false;
    uint32_t frequencyKHz = 0;
    bool haveTuner = false;
    uint32_t signal = 0;
    uint32_t rxsubchans = 0;
    bool haveMute = false;
    bool muted = false;
};

std::string subchannelWords(uint32_t rxsubchans) {
    std::string words;
    const auto add = [&](uint32_t bit, const char* word) {
        if ((rxsubchans & bit) == 0) return;
        if (!words.empty()) words += ' ';
        words += word;
    };
    add(V4L2_TUNER_SUB_MONO, "mono");
    add(V4L2_TUNER_SUB_STEREO, "stereo");
    add(V4L2_TUNER_SUB_RDS, "rds");
    return words.empty() ? "none" : words;
}

const char* yesNo(bool value) {
    return value ? "true" : "false";
}

}  // namespace

status_t FMRadioService::dump(int fd, const Vector<String16>& /*args*/) {
    bool deviceOpen, powered, open;
    uint32_t units;
    int32_t mode;
    sp<RdsThread> thread;
    TunerReport tuner;
    {
        ScopedLock lock(deviceLock);
        deviceOpen = radioFd != -1;
        powered = poweredOn;
        open = radioOpen;
        units = freqUnitsPerMHz;
        mode = audioMode;
        thread = rdsThread;
        // A state report, not an operation: requests that fail (a control the
        // driver lacks, an unpowered radio) only leave their lines out.
        if (open) {
            v4l2_frequency frequency{};
            if (ioctl(radioFd, VIDIOC_G_FREQUENCY, &frequency) == 0 && units != 0) {
                tuner.haveFrequency = true;
                tuner.frequencyKHz = toKHz(frequency.frequency, units);
            }
            v4l2_tuner reception{};
            if (ioctl(radioFd, VIDIOC_G_TUNER, &reception) == 0) {
                tuner.haveTuner = true;
                tuner.signal = reception.signal;
                tuner.rxsubchans = reception.rxsubchans;
            }
            v4l2_control mute{};
            mute.id = V4L2_CID_AUDIO_MUTE;
            if (ioctl(radioFd, VIDIOC_G_CTRL, &mute) == 0) {
                tuner.haveMute = true;
                tuner.muted = mute.value != 0;
            }
        }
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
        // A dead client is kept only for its death link; it is not a client.
        registered = client != nullptr && IInterface::asBinder(client)->isBinderAlive();
        pid = clientPid;
        uid = clientUid;
    }
    // Which process uses the radio is for the host's own user and root.
    const uid_t caller = IPCThreadState::self()->getCallingUid();
    const bool mayNameClient = caller == 0 || caller == getuid();

    const char* rds = thread == nullptr ? "none" : thread->isRunning() ? "running" : "stopped";
    dprintf(fd,
            "device: %s\npoweredOn: %s\nradioOpen: %s\nfreqUnitsPerMHz: %u\naudioMode: %d\n"
            "seekRssiThreshold: %d\nseeking: %s\nrdsThread: %s\nclient: %s\n",
            deviceOpen ? "open" : "closed", yesNo(powered), yesNo(open), units, mode, seekRssiThreshold,
            yesNo(searching), rds, registered ? "registered" : "none");
    if (registered && mayNameClient) {
        dprintf(fd, "clientPid: %d\nclientUid: %u\n", static_cast<int>(pid),
                static_cast<unsigned>(uid));
    }
    if (tuner.haveFrequency) dprintf(fd, "frequencyKHz: %u\n", tuner.frequencyKHz);
    if (tuner.haveTuner) {
        dprintf(fd, "signal: %u\nrxsubchans: %s\n", tuner.signal,
                subchannelWords(tuner.rxsubchans).c_str());
    }
    if (tuner.haveMute) dprintf(fd, "mute: %s\n", yesNo(tuner.muted));
    return NO_ERROR;
}

}  // namespace android
