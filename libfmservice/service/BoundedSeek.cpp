#include "service/BoundedSeek.h"

#include <linux/videodev2.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <optional>

namespace android {

namespace {

// `request`, its reserved[1] too (Seek.cpp says why), with wrap_around 0, in
// the direction given.
int seekOnce(int fd, const v4l2_hw_freq_seek& request, bool upward) {
    v4l2_hw_freq_seek seek = request;
    seek.seek_upward = upward ? 1 : 0;
    seek.wrap_around = 0;
    return ioctl(fd, VIDIOC_S_HW_FREQ_SEEK, &seek) == 0 ? 0 : errno;
}

// 0 or the errno.
int readFrequency(int fd, uint32_t* units) {
    v4l2_frequency frequency{};
    if (ioctl(fd, VIDIOC_G_FREQUENCY, &frequency) == -1) return errno;
    *units = frequency.frequency;
    return 0;
}

int tune(int fd, uint32_t units) {
    v4l2_frequency frequency{};
    frequency.tuner = 0;
    frequency.type = V4L2_TUNER_RADIO;
    frequency.frequency = units;
    return ioctl(fd, VIDIOC_S_FREQUENCY, &frequency) == -1 ? errno : 0;
}

}  // namespace

bool seeksOnlyBounded(uint32_t capability) {
    return (capability & (V4L2_TUNER_CAP_HWSEEK_BOUNDED | V4L2_TUNER_CAP_HWSEEK_WRAP)) ==
           V4L2_TUNER_CAP_HWSEEK_BOUNDED;
}

int boundedSeek(int fd, const v4l2_hw_freq_seek& request, uint32_t lowestUnits, uint32_t highestUnits) {
    const bool upward = request.seek_upward != 0;
    uint32_t start = 0;
    if (int error = readFrequency(fd, &start); error != 0) return error;
    int result = seekOnce(fd, request, upward);
    if (result != ENODATA) return result;

    // `a` lies beyond `b` in the direction of the search.
    const auto beyond = [upward](uint32_t a, uint32_t b) { return upward ? a > b : a < b; };
    const uint32_t opposite = upward ? lowestUnits : highestUnits;
    const uint32_t near = upward ? highestUnits : lowestUnits;
    if (int error = tune(fd, opposite); error != 0) return error;

    std::optional<uint32_t> found;
    uint32_t at = opposite;
    result = seekOnce(fd, request, upward);
    if (result == 0) {
        if (int error = readFrequency(fd, &at); error != 0) return error;
        if (at == opposite) return tune(fd, start);  // accepted, did not move
        found = at;
    } else if (result != ENODATA) {
        return result;
    } else if (int error = tune(fd, near); error != 0) {
        return error;
    } else {
        at = near;
    }

    // Nothing lies between the opposite edge and `at` but, perhaps, a
    // station on the edge frequency: only it can answer this seek.
    // Where it ends is read back either way: a driver may leave the tuner
    // elsewhere when it finds nothing.
    result = seekOnce(fd, request, !upward);
    if (result != 0 && result != ENODATA) return result;
    uint32_t back = at;
    if (int error = readFrequency(fd, &back); error != 0) return error;
    if (result == 0 && beyond(at, back)) {
        found = back;
    } else if (found && back != *found) {
        if (int error = tune(fd, *found); error != 0) return error;
    }

    if (!found || !beyond(start, *found)) {
        const int error = tune(fd, start);
        return error != 0 ? error : ENODATA;
    }
    return 0;
}

}  // namespace android
