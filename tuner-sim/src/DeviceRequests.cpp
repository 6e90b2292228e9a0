// The V4L2 requests the simulated tuner answers.
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Device.h"
#include "Reception.h"

namespace tunersim {

namespace {

// This is the KERNEL_VERSION form V4L2 expects in the version field: major, minor and patch in one
// number, so 6.1.0 becomes 0x060100.
constexpr uint32_t kKernelVersion = 6 << 16 | 1 << 8;

// The copy stops at N - 1 bytes and never writes the last one, so the field must be zeroed
// beforehand or a long name could end up without a terminator. The callers here pass fields of
// records that were value-initialized.
template <size_t N>
void copyName(uint8_t (&field)[N], const char* name) {
    std::strncpy(reinterpret_cast<char*>(field), name, N - 1);
}

template <size_t N>
void copyName(char (&field)[N], const char* name) {
    std::strncpy(field, name, N - 1);
}

uint32_t seekCapability(SeekModes modes) {
    switch (modes) {
        case SeekModes::Both: return V4L2_TUNER_CAP_HWSEEK_BOUNDED | V4L2_TUNER_CAP_HWSEEK_WRAP;
        case SeekModes::Bounded: return V4L2_TUNER_CAP_HWSEEK_BOUNDED;
        case SeekModes::Wrap: return V4L2_TUNER_CAP_HWSEEK_WRAP;
        case SeekModes::None: return 0;
    }
    // Reached only by a value outside the enumerators, which then reports no seek mode.
    return 0;
}

// As vivid refuses a wrap_around its seek mode cannot do. A tuner that
// reports neither mode is taken to do both, as older drivers did.
bool seekModeRefused(SeekModes modes, bool wrap) {
    return (modes == SeekModes::Bounded && wrap) || (modes == SeekModes::Wrap && !wrap);
}

}  // namespace

// Returns 0 or a positive errno value, not -1 with errno set. The lock has to be held on entry; it
// is handed on only to the seek, which gives it up while it waits. Requests outside the list get
// ENOTTY, the usual answer for an ioctl a device does not know.
int Simulator::Device::handleLocked(Lock& lock, int fd, unsigned long request, void* argument) {
    switch (request) {
        case VIDIOC_QUERYCAP: return queryCapLocked(argument);
        case VIDIOC_G_TUNER: return getTunerLocked(argument);
        case VIDIOC_S_TUNER: return setTunerLocked(argument);
        case VIDIOC_G_FREQUENCY: return getFrequencyLocked(argument);
        case VIDIOC_S_FREQUENCY: return setFrequencyLocked(argument);
        case VIDIOC_G_CTRL: return getControlLocked(argument);
        case VIDIOC_S_CTRL: return setControlLocked(argument);
        case VIDIOC_S_HW_FREQ_SEEK: return seekLocked(lock, fd, argument);
        default: return ENOTTY;
    }
}

int Simulator::Device::queryCapLocked(void* argument) {
    v4l2_capability cap{};
    copyName(cap.driver, "tuner-sim");
    copyName(cap.bus_info, "platform:tuner-sim");
    cap.version = kKernelVersion;
    // Without V4L2_CAP_TUNER and V4L2_CAP_RADIO, a caller that checks capabilities sees a plain
    // capture device.
    if (mSettings.notATuner) {
        copyName(cap.card, "Simulated capture device");
        cap.device_caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING | V4L2_CAP_READWRITE;
    } else {
        copyName(cap.card, "Simulated FM tuner");
        cap.device_caps = V4L2_CAP_TUNER | V4L2_CAP_RADIO | V4L2_CAP_READWRITE | V4L2_CAP_RDS_CAPTURE |
                          V4L2_CAP_HW_FREQ_SEEK;
    }
    // V4L2_CAP_DEVICE_CAPS tells the caller that device_caps is filled in; it belongs in
    // capabilities only, not in device_caps itself.
    cap.capabilities = cap.device_caps | V4L2_CAP_DEVICE_CAPS;
    std::memcpy(argument, &cap, sizeof cap);
    return 0;
}

int Simulator::Device::getTunerLocked(void* argument) {
    v4l2_tuner tuner;
    std::memcpy(&tuner, argument, sizeof tuner);
    if (tuner.index != 0) return EINVAL;
    // Only the index is taken from the caller. Clearing the record afterwards keeps stale caller
    // data out of the answer and gives copyName the zeroed field it needs.
    tuner = v4l2_tuner{};
    copyName(tuner.name, "FM");
    tuner.type = V4L2_TUNER_RADIO;
    tuner.capability = V4L2_TUNER_CAP_STEREO | V4L2_TUNER_CAP_RDS | V4L2_TUNER_CAP_RDS_BLOCK_IO |
                       seekCapability(mSettings.seekModes) |
                       (mSettings.capLow ? V4L2_TUNER_CAP_LOW : 0);
    // The limits are in the unit that V4L2_TUNER_CAP_LOW announces above, so the flag and both
    // limits have to follow the same setting.
    tuner.rangelow = toDeviceUnit(kHzUnits(kBandLowKHz), mSettings.capLow);
    tuner.rangehigh = toDeviceUnit(kHzUnits(kBandHighKHz), mSettings.capLow);
    const Station* station = stationAt(mStations, mFrequency);
    // One of the two bits is set even with no station on the frequency. setTunerLocked depends on
    // that: a zero rxsubchans is how it recognizes a record that did not come from here.
    tuner.rxsubchans =
        station != nullptr && station->stereo ? V4L2_TUNER_SUB_STEREO : V4L2_TUNER_SUB_MONO;
    // This bit says whether the station carries RDS, not whether mRdsOn is set. A caller that
    // returns the record unchanged while on a station without RDS therefore switches RDS off.
    if (station != nullptr && station->hasRds) tuner.rxsubchans |= V4L2_TUNER_SUB_RDS;
    tuner.audmode = mAudmode;
    // V4L2 reports signal strength on a scale that ends at 65535, so stronger values are capped.
    tuner.signal = std::min<int32_t>(signalAt(mStations, mFrequency), 0xFFFF);
    std::memcpy(argument, &tuner, sizeof tuner);
    return 0;
}

int Simulator::Device::setTunerLocked(void* argument) {
    v4l2_tuner tuner;
    std::memcpy(&tuner, argument, sizeof tuner);
    if (tuner.index != 0) return EINVAL;
    // Every mode other than mono is stored as stereo, including the language modes. This applies
    // to both forms of the request.
    mAudmode = tuner.audmode == V4L2_TUNER_MODE_MONO ? V4L2_TUNER_MODE_MONO : V4L2_TUNER_MODE_STEREO;
    // The request comes in two forms. A settings set is zero-filled but for
    // audmode and signal: its signal is the seek threshold, and it leaves RDS
    // as it is. A reception switch sends back the record VIDIOC_G_TUNER gave,
    // whose rxsubchans always holds mono or stereo: its RDS bit switches RDS,
    // and its signal is the strength measured, not a threshold.
    if (tuner.rxsubchans == 0) {
        mThreshold = tuner.signal;
        return 0;
    }
    const bool rds = (tuner.rxsubchans & V4L2_TUNER_SUB_RDS) != 0;
    // Sending the same RDS state again changes nothing, so groups already under way are not
    // restarted.
    if (rds != mRdsOn) {
        mRdsOn = rds;
        if (rds) {
            restartRdsLocked();
        } else if (mSettings.rdsDelivery == RdsDelivery::Groups) {
            // Wakes a reader blocked in read() with a zero-length read.
            const uint8_t none = 0;
            writeAllLocked(&none, 0);
        }
        wakeThreadLocked();
    }
    return 0;
}

int Simulator::Device::getFrequencyLocked(void* argument) {
    v4l2_frequency frequency;
    std::memcpy(&frequency, argument, sizeof frequency);
    if (frequency.tuner != 0) return EINVAL;
    frequency.type = V4L2_TUNER_RADIO;
    // The caller's tuner index stays in the record, while type, frequency and the reserved words
    // are overwritten.
    frequency.frequency = toDeviceUnit(mFrequency, mSettings.capLow);
    std::memset(frequency.reserved, 0, sizeof frequency.reserved);
    std::memcpy(argument, &frequency, sizeof frequency);
    return 0;
}

int Simulator::Device::setFrequencyLocked(void* argument) {
    v4l2_frequency frequency;
    std::memcpy(&frequency, argument, sizeof frequency);
    if (frequency.tuner != 0 || frequency.type != V4L2_TUNER_RADIO) return EINVAL;
    // The limits are compared in the caller's unit, so they are exactly the numbers getTunerLocked
    // reports, both ends included. A value out of range is refused before it is converted or
    // stored.
    if (frequency.frequency < toDeviceUnit(kHzUnits(kBandLowKHz), mSettings.capLow) ||
        frequency.frequency > toDeviceUnit(kHzUnits(kBandHighKHz), mSettings.capLow)) {
        return EINVAL;
    }
    mFrequency = fromDeviceUnit(frequency.frequency, mSettings.capLow);
    // RDS restarts on every accepted request, even one that names the current frequency.
    restartRdsLocked();
    return 0;
}

int Simulator::Device::getControlLocked(void* argument) {
    v4l2_control control;
    std::memcpy(&control, argument, sizeof control);
    if (control.id == V4L2_CID_AUDIO_MUTE) {
        control.value = mMuted ? 1 : 0;
    } else if (control.id == kAntennaControl) {
        control.value = static_cast<int32_t>(mAntenna);
    } else {
        // An unknown control leaves the caller's record untouched.
        return EINVAL;
    }
    std::memcpy(argument, &control, sizeof control);
    return 0;
}

int Simulator::Device::setControlLocked(void* argument) {
    v4l2_control control;
    std::memcpy(&control, argument, sizeof control);
    if (control.id == V4L2_CID_AUDIO_MUTE) {
        // Any nonzero value mutes and is read back as 1, so setting 5 and then getting the control
        // gives 1.
        mMuted = control.value != 0;
        return 0;
    }
    // Only 0 and 2 are accepted for the antenna. A value of 1 falls through to EINVAL and keeps
    // the previous antenna.
    if (control.id == kAntennaControl && (control.value == 0 || control.value == 2)) {
        mAntenna = static_cast<uint32_t>(control.value);
        return 0;
    }
    return EINVAL;
}

// Works out the result at once, then blocks for as long as the seek would take. Both waits release
// the lock, so other requests can run in the meantime; the stations, starting frequency and
// threshold used are those from before the waits.
int Simulator::Device::seekLocked(Lock& lock, int fd, void* argument) {
    v4l2_hw_freq_seek seek;
    std::memcpy(&seek, argument, sizeof seek);
    if (seek.tuner != 0 || seek.type != V4L2_TUNER_RADIO || seek.rangelow != 0 || seek.rangehigh != 0 ||
        seekModeRefused(mSettings.seekModes, seek.wrap_around != 0)) {
        return EINVAL;
    }
    const int flags = fcntl(fd, F_GETFL);
    // A seek blocks, so V4L2 answers EAGAIN on a non-blocking descriptor. The sign check matters
    // because a failed fcntl returns -1, which has every flag bit set.
    if (flags >= 0 && (flags & O_NONBLOCK)) return EAGAIN;

    const SeekOutcome outcome =
        seekFrom(mStations, mFrequency, seek.seek_upward != 0, seek.wrap_around != 0, mThreshold);
    // A changed mGeneration means the seek was aborted. It then returns EINTR without lowering
    // mSeeksRunning or mSeeksHeld, so whatever changes mGeneration must also reset both counters,
    // or they stay too high.
    const uint64_t generation = mGeneration;
    ++mSeeksRunning;
    wakeThreadLocked();
    changedLocked();
    if (mHoldSeeks) {
        ++mSeeksHeld;
        changedLocked();
        mChanged.wait(lock, [&] { return !mHoldSeeks || mGeneration != generation; });
        if (mGeneration != generation) return EINTR;
        --mSeeksHeld;
    }
    // The end is computed after any hold, so time spent held does not shorten the seek. With a
    // step time of 50 ms and 3 steps it lasts 150 ms.
    const auto end = Clock::now() + mSettings.seekStepTime * outcome.steps;
    // The predicate looks at the generation alone, so notifications about other changes do not end
    // the seek early.
    mChanged.wait_until(lock, end, [&] { return mGeneration != generation; });
    if (mGeneration != generation) return EINTR;
    --mSeeksRunning;
    if (outcome.found && mSettings.seekTunes) {
        // Converting to the device unit and back leaves the frequency as the device can express
        // it, the same as one stored by setFrequencyLocked.
        mFrequency = fromDeviceUnit(toDeviceUnit(outcome.units, mSettings.capLow), mSettings.capLow);
    }
    // RDS restarts even when nothing was found or seekTunes is off and the frequency has not
    // moved.
    restartRdsLocked();
    return outcome.found ? 0 : ENODATA;
}

}  // namespace tunersim
