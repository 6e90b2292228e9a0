// TunerFixture: a freshly reset, enabled simulator with a small band of
// stations, driven as the service drives the tuner: open, ioctl, read, dup
// and close on "/dev/radio0". Seeks take no time and RDS is sent only when a
// test steps it, unless a test changes the settings.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>

#include <array>
#include <cstring>
#include <functional>
#include <chrono>
#include <cstdint>
#include <vector>

#include <tuner-sim/Simulator.h>

namespace tunersim::test {

constexpr std::chrono::milliseconds kBound{5000};
constexpr const char* kTunerPath = "/dev/radio0";

// The stations every fixture starts with (kHz, strength, PI, PTY, PS, text).
std::vector<Station> bandStations();

// A station with RDS, for tables.
Station rdsStation(uint32_t kHz, uint16_t strength, uint16_t pi, uint8_t pty, const char* ps,
                   const char* text);

struct Result {
    int value;
    int error;  // errno when value is -1, else 0
};

class TunerFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    Simulator& sim() { return Simulator::instance(); }
    void changeSettings(const std::function<void(Settings&)>& change);

    // Opens the tuner; fails the test when it cannot.
    int openTuner(int flags = O_RDONLY);
    Result request(int fd, unsigned long request, void* argument);

    Result setFrequencyKHz(int fd, uint32_t kHz);  // converted with the current CAP_LOW
    uint32_t frequencyKHz(int fd);                 // through VIDIOC_G_FREQUENCY
    v4l2_tuner getTuner(int fd);
    Result setRds(int fd, bool on);  // G_TUNER, then S_TUNER as the service does
    Result seek(int fd, bool upward, bool wrap = true);

    // One read of up to 336 bytes, waiting at most kBound for data; fails the
    // test when nothing arrives.
    std::vector<uint8_t> readOnce(int fd);
    // Steps `groups` groups and reads them back, one read each.
    std::vector<std::array<uint8_t, 12>> stepAndRead(int fd, unsigned groups);
    // True when nothing is waiting to be read.
    bool nothingToRead(int fd);

    std::vector<int> mFds;
};

uint16_t blockOf(const std::array<uint8_t, 12>& group, unsigned block);
// Waits (bounded) until the simulator's own thread has left the process.
bool waitForNoDeviceThread();

}  // namespace tunersim::test
