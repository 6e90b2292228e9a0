/*
 * Reads and sets a V4L2 radio through ioctls and counts a process's descriptors through /proc. The
 * functions that query or change the radio build a Device on the stack, so its descriptor is
 * closed on each way out and no state passes from one call to the next. Apart from isVivid(), they
 * don't ask whether the open worked: io() fails on a bad descriptor, and that becomes their own
 * failure value. The seek mode goes through findControl() first, since its id has to be found at
 * run time. The descriptor counts share countDescriptors() and differ only in the test they hand
 * it.
 */
#include "VividDevice.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace vivid {
namespace {

// One open file of the device for the length of a call.
class Device {
public:
    Device() : mFd(open(kRadioPath, O_RDWR | O_CLOEXEC)) {}
    ~Device() {
        if (mFd >= 0) close(mFd);
    }
    // A copy would close the same descriptor a second time, perhaps after the number has been
    // given to another file.
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    bool ok() const { return mFd >= 0; }
    template <typename T>
    bool io(unsigned long request, T* argument) const {
        return mFd >= 0 && ioctl(mFd, request, argument) == 0;
    }

private:
    const int mFd;
};

// vivid's controls of its own have no fixed ids: look them up by name.
bool findControl(const Device& device, const char* name, uint32_t* id) {
    // With the NEXT_CTRL flag the driver answers with the first control whose id is above the
    // given one, so starting from the bare flag walks them all in rising order. The ioctl fails
    // after the last, which ends the loop.
    v4l2_queryctrl query{};
    query.id = V4L2_CTRL_FLAG_NEXT_CTRL;
    while (device.io(VIDIOC_QUERYCTRL, &query)) {
        if (strcmp(reinterpret_cast<const char*>(query.name), name) == 0) {
            *id = query.id;
            return true;
        }
        // The driver has replaced the id with that of the control it found. Without the flag the
        // next query would ask for that same control again, and the loop would not end.
        query.id |= V4L2_CTRL_FLAG_NEXT_CTRL;
    }
    return false;
}

}  // namespace

bool isVivid(std::string* why) {
    Device device;
    if (!device.ok()) {
        *why = std::string("cannot open ") + kRadioPath + ": " + strerror(errno);
        return false;
    }
    v4l2_capability caps{};
    if (!device.io(VIDIOC_QUERYCAP, &caps)) {
        *why = std::string("VIDIOC_QUERYCAP failed: ") + strerror(errno);
        return false;
    }
    const std::string driver = reinterpret_cast<const char*>(caps.driver);
    if (driver != "vivid") {
        *why = std::string(kRadioPath) + " is driven by " + driver + ", not vivid";
        return false;
    }
    return true;
}

int seekMode() {
    Device device;
    v4l2_control control{};
    if (!findControl(device, "Radio HW Seek Mode", &control.id)) return -1;
    return device.io(VIDIOC_G_CTRL, &control) ? control.value : -1;
}

bool setSeekMode(int mode) {
    Device device;
    v4l2_control control{};
    if (!findControl(device, "Radio HW Seek Mode", &control.id)) return false;
    control.value = mode;
    return device.io(VIDIOC_S_CTRL, &control);
}

unsigned frequencyKHz() {
    Device device;
    v4l2_frequency frequency{};
    frequency.tuner = 0;
    frequency.type = V4L2_TUNER_RADIO;
    if (!device.io(VIDIOC_G_FREQUENCY, &frequency)) return 0;
    // 1 kHz is 16 units: 1520000 gives 95000, and a fraction of a kHz is cut off.
    return frequency.frequency / 16;  // 62.5 Hz units
}

bool tuneKHz(unsigned kHz) {
    Device device;
    v4l2_frequency frequency{};
    frequency.tuner = 0;
    frequency.type = V4L2_TUNER_RADIO;
    frequency.frequency = kHz * 16;
    return device.io(VIDIOC_S_FREQUENCY, &frequency);
}

int muted() {
    Device device;
    v4l2_control control{};
    control.id = V4L2_CID_AUDIO_MUTE;
    return device.io(VIDIOC_G_CTRL, &control) ? control.value : -1;
}

int audioMode() {
    Device device;
    // Zeroed, so the request asks for tuner index 0.
    v4l2_tuner tuner{};
    return device.io(VIDIOC_G_TUNER, &tuner) ? static_cast<int>(tuner.audmode) : -1;
}

namespace {

// Counts the descriptors of `pid` that `counts` picks, or -1.
template <typename Picks>
int countDescriptors(pid_t pid, Picks counts) {
    const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
    DIR* fds = opendir(dir.c_str());
    if (fds == nullptr) return -1;
    int count = 0;
    while (dirent* entry = readdir(fds)) {
        // The names are descriptor numbers, except "." and "..", which the dot test drops. For the
        // calling process the count includes the descriptor that opendir() itself holds.
        if (entry->d_name[0] != '.' && counts(dir + "/" + entry->d_name)) ++count;
    }
    closedir(fds);
    return count;
}

}  // namespace

int descriptorsOnRadio(pid_t pid) {
    struct stat radio {};
    if (stat(kRadioPath, &radio) != 0) return -1;
    return countDescriptors(pid, [&](const std::string& path) {
        struct stat target {};
        // stat() follows the /proc link to the open file, so comparing device numbers finds the
        // radio whatever path it was opened by. A descriptor closed since it was listed fails here
        // and is not counted.
        return stat(path.c_str(), &target) == 0 && S_ISCHR(target.st_mode) &&
               target.st_rdev == radio.st_rdev;
    });
}

int openDescriptors(pid_t pid) {
    return countDescriptors(pid, [](const std::string&) { return true; });
}

}  // namespace vivid
