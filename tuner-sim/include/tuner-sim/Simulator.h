// Simulator: the simulated V4L2 FM tuner that answers for "/dev/radio0".
//
// libtunersim.so replaces the kernel driver at the system-call boundary. It
// defines libc's open, open64, openat, openat64, __open_2, __open64_2,
// __openat_2, __openat64_2, ioctl, read and __read_chk. While the simulator is enabled, an open
// of the tuner's path (an exact match of the absolute path in Settings)
// returns one end of a fresh socketpair(AF_UNIX, SOCK_SEQPACKET): a real
// descriptor, so dup, close, poll and fork are the kernel's own; read is the
// kernel's for RdsDelivery::Groups, the simulator's for Blocks. Each
// open is its own open file. An ioctl on any descriptor that refers to one of
// them (found by the socket's inode, so duplicates work) is answered here;
// every other call goes on to libc untouched, and so does everything while
// the simulator is disabled.
//
// The device. One tuner for the whole process, shared by all open files, as
// the hardware is. Band 87.5-108 MHz; frequencies in 62.5 Hz units while
// Settings::capLow is set (V4L2_TUNER_CAP_LOW), in 62.5 kHz units otherwise;
// the tuner starts at 87.5 MHz. Requests answered:
//   VIDIOC_QUERYCAP        radio, tuner, read/write, RDS capture, hardware seek
//   VIDIOC_G_TUNER         tuner 0: capability, rangelow/rangehigh in the current
//                          unit, rxsubchans (mono or stereo, RDS as received),
//                          signal of the tuned frequency, audmode
//   VIDIOC_S_TUNER         tuner 0: audmode (0 mono, any other value stereo);
//                          with rxsubchans 0 (a settings set) signal becomes
//                          the seek threshold and RDS stays as it is; with
//                          rxsubchans as G_TUNER reports it (a reception
//                          switch, always holding mono or stereo)
//                          V4L2_TUNER_SUB_RDS switches RDS on or off and the
//                          threshold stays
//   VIDIOC_G_FREQUENCY     tuner 0, type V4L2_TUNER_RADIO
//   VIDIOC_S_FREQUENCY     tuner 0, type V4L2_TUNER_RADIO, within the band in the
//                          current unit, else EINVAL
//   VIDIOC_G_CTRL          V4L2_CID_AUDIO_MUTE (boolean) and the antenna control
//                          kAntennaControl; other ids EINVAL
//   VIDIOC_S_CTRL          V4L2_CID_AUDIO_MUTE (boolean) and the antenna control
//                          kAntennaControl (0 or 2); other ids or values EINVAL
//   VIDIOC_S_HW_FREQ_SEEK  the 48-byte form, tuner 0, type V4L2_TUNER_RADIO,
//                          rangelow and rangehigh 0 (no programmable limits,
//                          else EINVAL), spacing ignored; a wrap_around the
//                          tuner's SeekModes cannot do, EINVAL (as vivid
//                          checks it); EAGAIN on a
//                          non-blocking descriptor. Finds the first station
//                          beyond the one tuned, in the asked direction,
//                          wrapping at the band's edge when asked, whose
//                          strength is at or above the threshold, and rests on
//                          it; ENODATA after a full turn (or at the band's edge
//                          without wrap) with none. Without
//                          Settings::seekTunes a seek that finds a station
//                          returns 0 but stays where it was. It blocks for
//                          Settings::seekStepTime per 100 kHz travelled. The
//                          answer is decided when the seek starts and applied
//                          when it ends; other requests answer meanwhile.
//   anything else          ENOTTY (so does every request but QUERYCAP while
//                          Settings::notATuner)
// A missing argument pointer is EFAULT.
//
// RDS. While RDS is on, no seek runs and the tuner is on a station with RDS,
// the station's groups (0A or 0B PS, 2A RadioText, 4A clock time once a
// minute and once after each start) go out at Settings::rdsGroupsPerSecond,
// as Settings::rdsDelivery says (see RdsDelivery), with any injected
// V4L2_RDS_BLOCK_CORRECTED / V4L2_RDS_BLOCK_ERROR bits on the block bytes. A
// rate of 0 sends nothing on its own: stepRds() sends groups on demand.
// Switching RDS on, a retune and a seek start the station's cycle again.
// Data a reader does not take waits in the socket until its buffer is full;
// later data is dropped.
//
// Open files. When the last descriptor of an open file is closed (the kernel
// hangs up the simulator's end), the simulator journals a Release and frees
// everything of it. One internal thread, which writes RDS and watches for
// hang-ups, runs while at least one open file exists and is joined once none
// is left (see openFiles()).
//
// Preloading. Loaded with LD_PRELOAD (say into fmradiod), the library enables
// itself at load when TUNER_SIM_STATIONS names a station file (see
// Station.h); a bad file or setting ends the process with a message. Settings
// from the environment:
//   TUNER_SIM_STATIONS=FILE        station list (required to enable)
//   TUNER_SIM_DEVICE=PATH          tuner path (default /dev/radio0)
//   TUNER_SIM_CAP_LOW=1|0          frequency unit 62.5 Hz or 62.5 kHz (default 1)
//   TUNER_SIM_SEEK_STEP_MS=N       seek time per 100 kHz step (default 20)
//   TUNER_SIM_RDS_RATE=R           RDS groups per second (default 11.4)
//   TUNER_SIM_RDS_DELIVERY=blocks|groups  RdsDelivery (default blocks, as a driver)
//   TUNER_SIM_SEEK_MODES=both|bounded|wrap|none  SeekModes (default both)
//   TUNER_SIM_SEEK_TUNES=1|0       Settings::seekTunes (default 1)
//   TUNER_SIM_RDS_READS_INTERRUPTIBLE=1|0  Settings::rdsReadsInterruptible (default 1)
// A preloaded host keeps no journal.
// Merely linked (tests), it stays disabled until enable() is called.
//
// Fork. A child process starts with the simulator disabled: its opens and
// requests, also on descriptors it inherited, go to the kernel.
//
// Locking and threads. Every member function may be called from any thread,
// at the same time as the tuner is used through descriptors. One mutex guards
// all state; no call holds it while it blocks (a held or stepping seek waits
// on a condition that releases it), so requests from other threads answer at
// once during a seek. The waiting helpers wait on a condition signalled at
// every change; they never sleep a fixed time.
#pragma once

#include <linux/videodev2.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <tuner-sim/JournalEntry.h>
#include <tuner-sim/Station.h>

namespace tunersim {

// The antenna control: value 0 or 2.
constexpr uint32_t kAntennaControl = V4L2_CID_PRIVATE_BASE + 3;

// The name the simulator gives its own thread (the one that stands for the
// driver's work), as /proc shows it.
constexpr const char* kDeviceThreadName = "tuner-sim";

// How RDS reaches the readers.
//   Groups  each group one packet of four records (block bytes 0..3) to every
//           open file, so every read returns whole groups; switching RDS off
//           writes an empty packet (a blocked reader reads 0).
//   Blocks  as a real driver (vivid) delivers it: block by block at the RDS
//           rate, a byte stream, so a blocking read returns whatever blocks
//           have arrived, starting at any block. Block bytes carry the block
//           number twice (bits 0-2 and 3-5), C' (4) in version B groups; the
//           PS goes in 0B groups. Off a station's centre blocks arrive
//           corrected, uncorrectable (V4L2_RDS_BLOCK_ERROR, random data),
//           invalid (number 7) or not at all, each with a chance of one
//           percent per kHz off (at most 50). Blocks wait in one buffer of
//           the device's; RDS goes to one open file: the first to read owns
//           it until it is released, and reads of any other fail with EBUSY
//           at once. An owner's read returns the whole records that have
//           arrived, up to its size rounded down to a multiple of 3; with
//           none it waits until one arrives (EAGAIN for O_NONBLOCK) or a
//           signal ends it (EINTR without SA_RESTART). Switching RDS off
//           writes nothing. poll() reports every such file readable at all
//           times, as vivid's does.
enum class RdsDelivery { Groups, Blocks };

// The hardware seek's modes, as VIDIOC_G_TUNER reports them in `capability`
// and VIDIOC_S_HW_FREQ_SEEK accepts them:
//   Both     V4L2_TUNER_CAP_HWSEEK_BOUNDED and _WRAP; either wrap_around
//   Bounded  _BOUNDED only (vivid's default mode); wrap_around 1 is EINVAL
//   Wrap     _WRAP only; wrap_around 0 is EINVAL
//   None     neither bit, as older drivers report; either wrap_around
enum class SeekModes { Both, Bounded, Wrap, None };

struct Settings {
    std::string devicePath = "/dev/radio0";
    bool capLow = true;                             // V4L2_TUNER_CAP_LOW
    std::chrono::microseconds seekStepTime{20000};  // per 100 kHz a seek travels
    double rdsGroupsPerSecond = 11.4;               // 0: only stepRds() sends groups
    RdsDelivery rdsDelivery = RdsDelivery::Groups;
    SeekModes seekModes = SeekModes::Both;
    // False: a seek that finds a station returns 0 but leaves the frequency
    // where it was, as vivid's does in every mode (it computes the next
    // station and never tunes to it); one that finds none is still ENODATA.
    bool seekTunes = true;
    // False: a Blocks read that waits for blocks goes on through signals, as
    // a driver that waits uninterruptibly; only a block ends it.
    bool rdsReadsInterruptible = true;
    // Whether the journal records anything (a host that nobody asks keeps none).
    bool keepJournal = true;
    bool notATuner = false;  // QUERYCAP without V4L2_CAP_TUNER
    // Clock sent in 4A groups: the real UTC time when empty, else this
    // fixed time. Local offset in half hours (-24..24); empty: the host's.
    std::optional<std::time_t> clockUtc;
    std::optional<int> localOffsetHalfHours;
};

enum class Repeat { Once, UntilCleared };

// What the tuner is doing now, for assertions.
struct TunerState {
    uint32_t frequency = 0;     // in the current unit
    uint32_t frequencyKHz = 0;  // the same, in kHz (rounded down)
    bool muted = false;
    uint32_t antenna = 0;
    uint32_t audmode = V4L2_TUNER_MODE_STEREO;
    int32_t seekThreshold = 0;  // the signal last written by VIDIOC_S_TUNER
    bool rdsOn = false;
    unsigned seeksRunning = 0;
    unsigned seeksHeld = 0;  // seeks waiting in holdSeeks()
    size_t openFiles = 0;
    unsigned rdsOwner = 0;    // Blocks: the open file that owns RDS, 0 for none
    size_t refusedReads = 0;  // Blocks: reads refused with EBUSY since reset
    pid_t rdsReader = 0;      // the thread (kernel id) of the latest RDS read of an
                              // open file (Blocks: of its owner's)
    size_t unreadBytes = 0;   // 0 once readers took everything written to them
                              // (otherwise the kernel's count of what waits)
};

class Simulator {
public:
    // The process's one simulator (created on first use, never destroyed).
    static Simulator& instance();

    void enable();
    void disable();  // new opens and requests pass through; open files stay
    bool enabled() const;
    // Back to the state at load, disabled: default settings, no stations, no
    // faults, empty journal, tuner at 87.5 MHz with RDS off. Open files are cut
    // off (their readers see end of file, their requests pass through to the
    // kernel) and the internal thread is joined. Held seeks end with EINTR.
    void reset();

    [[nodiscard]] bool setSettings(const Settings& settings);  // false: out of range
    Settings settings() const;

    [[nodiscard]] StationStatus setStations(std::vector<Station> stations);
    [[nodiscard]] StationStatus loadStations(const std::string& path);
    std::vector<Station> stations() const;

    TunerState state() const;
    // Number of open files. When it is 0 the internal thread has ended.
    size_t openFiles() const;

    // Faults. A request fault makes the next (Once) or every (UntilCleared)
    // ioctl with that request number fail with `error`, journalled as such;
    // an open fault does the same for opens of the tuner's path.
    void failRequest(unsigned long request, int error, Repeat repeat = Repeat::Once);
    void failOpen(int error, Repeat repeat = Repeat::Once);
    // Seeks that start from now on wait, before they step, until releaseSeeks().
    void holdSeeks();
    void releaseSeeks();
    // The next `groups` groups generated carry `flags` (V4L2_RDS_BLOCK_ERROR,
    // V4L2_RDS_BLOCK_CORRECTED) on the blocks in `blockMask` (bit 0 block A ..
    // bit 3 block D).
    void markBlocks(unsigned groups, uint8_t blockMask, uint8_t flags);
    // Every generated block carries `flags` with `probability` (0 turns it
    // off), drawn from a generator seeded with `seed`.
    void markRandomBlocks(double probability, uint8_t flags, uint32_t seed);
    // Clears request, open, seek-hold and block faults.
    void clearFaults();

    // Writes `bytes` as one packet to every open file: the next read of each
    // returns exactly these bytes (at most as many as it asked for); no bytes:
    // the read returns 0. Returns the number of open files written to.
    size_t injectRead(const std::vector<uint8_t>& bytes);
    // Generates and writes `groups` RDS groups now, as the rate would; returns
    // how many were generated (0 when RDS is off, a seek runs or the tuned
    // frequency has no RDS).
    size_t stepRds(unsigned groups);

    std::vector<JournalEntry> journal() const;
    // The Request entries with this request number, in order.
    std::vector<JournalEntry> requests(unsigned long request) const;
    void clearJournal();

    // Waits until `condition` holds, re-testing it after every change of the
    // simulator, at most `bound`; returns whether it holds. `condition` may
    // call any member function.
    bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound);
    bool waitForJournal(size_t entries, std::chrono::milliseconds bound);
    bool waitForRds(bool on, std::chrono::milliseconds bound);
    bool waitForOpenFiles(size_t count, std::chrono::milliseconds bound);
    bool waitForHeldSeek(std::chrono::milliseconds bound);

    // Used by the libc entry points; not for tests.
    class Device;
    Device& device();

private:
    Simulator();
    ~Simulator() = delete;

    std::unique_ptr<Device> mDevice;
};

}  // namespace tunersim
