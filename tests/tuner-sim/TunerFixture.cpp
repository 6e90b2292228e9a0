/*
 * Puts the shared simulator into a known state around each test and wraps the system calls a test
 * makes on the tuner. SetUp resets it, then applies settings and stations before enabling it;
 * TearDown closes what openTuner recorded and resets again. The ioctl helpers go through
 * request(), which pairs the return value with errno. For RDS, stepAndRead has the simulator
 * produce groups and fetches them through readOnce, which polls before it reads.
 */
#include "TunerFixture.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "ProcCounts.h"

namespace tunersim::test {

Station rdsStation(uint32_t kHz, uint16_t strength, uint16_t pi, uint8_t pty, const char* ps,
                   const char* text) {
    Station station;
    station.frequencyKHz = kHz;
    station.strength = strength;
    station.pi = pi;
    station.pty = pty;
    station.ps = ps;
    station.radioText = text;
    return station;
}

// Listed by rising frequency. MONO has RDS but no stereo, and the station at 100000 kHz has no RDS
// at all.
std::vector<Station> bandStations() {
    Station mono = rdsStation(96000, 30, 0xC203, 3, "MONO", "");
    mono.stereo = false;
    Station plain;
    plain.frequencyKHz = 100000;
    plain.strength = 25;
    plain.hasRds = false;
    return {rdsStation(88000, 40, 0xC201, 10, "FIRST", "First station"),
            rdsStation(92000, 10, 0xC202, 1, "WEAK", "A weak one"),
            mono,
            plain,
            rdsStation(104000, 60, 0xC205, 14, "LAST", "Last station, strongest"),
            rdsStation(107900, 20, 0xC206, 24, "EDGE", "At the top of the band")};
}

void TunerFixture::SetUp() {
    sim().reset();
    changeSettings([](Settings& s) {
        s.seekStepTime = std::chrono::microseconds(0);
        s.rdsGroupsPerSecond = 0;
    });
    ASSERT_TRUE(sim().setStations(bandStations()).ok());
    sim().enable();
}

void TunerFixture::TearDown() {
    for (int fd : mFds) close(fd);
    sim().reset();
}

// Works on a copy of the current settings, so those that `change` leaves alone keep their values.
void TunerFixture::changeSettings(const std::function<void(Settings&)>& change) {
    Settings settings = sim().settings();
    change(settings);
    ASSERT_TRUE(sim().setSettings(settings));
}

int TunerFixture::openTuner(int flags) {
    const int fd = ::open(kTunerPath, flags);
    EXPECT_GE(fd, 0) << "open " << kTunerPath << ": " << std::strerror(errno);
    if (fd >= 0) mFds.push_back(fd);
    return fd;
}

Result TunerFixture::request(int fd, unsigned long number, void* argument) {
    errno = 0;
    const int value = ::ioctl(fd, number, argument);
    // errno means something only after a failed call, so a success reports 0.
    return {value, value < 0 ? errno : 0};
}

Result TunerFixture::setFrequencyKHz(int fd, uint32_t kHz) {
    v4l2_frequency frequency{};
    frequency.type = V4L2_TUNER_RADIO;
    // V4L2 counts in 62.5 Hz units with CAP_LOW and in 62.5 kHz units without. The coarse unit
    // rounds down: 98100 kHz becomes 1569, which frequencyKHz turns back into 98062, while 88000
    // becomes 1408 and comes back exact.
    frequency.frequency = sim().settings().capLow ? kHz * 16 : kHz * 16 / 1000;
    return request(fd, VIDIOC_S_FREQUENCY, &frequency);
}

uint32_t TunerFixture::frequencyKHz(int fd) {
    v4l2_frequency frequency{};
    EXPECT_EQ(request(fd, VIDIOC_G_FREQUENCY, &frequency).value, 0);
    return sim().settings().capLow ? frequency.frequency / 16 : frequency.frequency * 1000 / 16;
}

v4l2_tuner TunerFixture::getTuner(int fd) {
    v4l2_tuner tuner{};
    EXPECT_EQ(request(fd, VIDIOC_G_TUNER, &tuner).value, 0);
    return tuner;
}

Result TunerFixture::setRds(int fd, bool on) {
    // Starts from what the driver reports, so the fields not changed here go back as they were.
    v4l2_tuner tuner = getTuner(fd);
    if (on) {
        tuner.rxsubchans |= V4L2_TUNER_SUB_RDS;
    } else {
        tuner.rxsubchans &= ~V4L2_TUNER_SUB_RDS;
    }
    tuner.audmode = V4L2_TUNER_MODE_STEREO;
    return request(fd, VIDIOC_S_TUNER, &tuner);
}

Result TunerFixture::seek(int fd, bool upward, bool wrap) {
    v4l2_hw_freq_seek seek{};
    seek.type = V4L2_TUNER_RADIO;
    seek.seek_upward = upward ? 1 : 0;
    seek.wrap_around = wrap ? 1 : 0;
    seek.reserved[1] = 5;
    return request(fd, VIDIOC_S_HW_FREQ_SEEK, &seek);
}

std::vector<uint8_t> TunerFixture::readOnce(int fd) {
    pollfd polled{fd, POLLIN, 0};
    const int ready = poll(&polled, 1, static_cast<int>(kBound.count()));
    EXPECT_EQ(ready, 1) << "nothing to read within the bound";
    if (ready != 1) return {};
    std::vector<uint8_t> bytes(336);
    const ssize_t n = ::read(fd, bytes.data(), bytes.size());
    EXPECT_GE(n, 0) << std::strerror(errno);
    // A failed read gives an empty vector, as a timeout does.
    bytes.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return bytes;
}

std::vector<std::array<uint8_t, 12>> TunerFixture::stepAndRead(int fd, unsigned groups) {
    // All groups are produced before the first read, so they have to wait in the device's queue.
    EXPECT_EQ(sim().stepRds(groups), groups);
    std::vector<std::array<uint8_t, 12>> read;
    for (unsigned i = 0; i < groups; ++i) {
        const std::vector<uint8_t> bytes = readOnce(fd);
        EXPECT_EQ(bytes.size(), 12u) << "group " << i;
        // A wrong size would not fit the array, and going on could wait the full kBound for each
        // group left.
        if (bytes.size() != 12) break;
        std::array<uint8_t, 12> group;
        std::copy(bytes.begin(), bytes.end(), group.begin());
        read.push_back(group);
    }
    return read;
}

bool TunerFixture::nothingToRead(int fd) {
    pollfd polled{fd, POLLIN, 0};
    // A timeout of 0 makes poll return at once.
    return poll(&polled, 1, 0) == 0;
}

uint16_t blockOf(const std::array<uint8_t, 12>& group, unsigned block) {
    // Each block takes three bytes, low byte first: block 1 is in bytes 3 and 4, and 0x01, 0xC2
    // there give 0xC201. `block` must be 0 to 3.
    return static_cast<uint16_t>(group[3 * block + 1] << 8 | group[3 * block]);
}

bool waitForNoDeviceThread() {
    // The device's thread is detached: it leaves the process a moment after
    // it has let go of the device.
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    for (;;) {
        if (proctest::threadsNamed(kDeviceThreadName).empty()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::yield();
    }
}

}  // namespace tunersim::test
