// Simulator::Device: the simulated tuner behind the Simulator facade and the
// libc entry points: its state, its open files, the request handlers, the
// journal, and the thread that writes RDS and notices hang-ups.
//
// Locking: mMutex guards every field. Functions named ...Locked are called
// with it held. The thread holds it except while it sits in ppoll(); a seek
// releases it while it is held or stepping (waiting on mChanged). Simulator
// ends of open files are closed only by the thread (on hang-up) or by reset()
// after the thread has ended, so the descriptors the thread polls stay valid.
//
// Threads: any caller thread (requests, opens, the test API) and the one
// internal thread, which runs while mFiles is not empty.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include <tuner-sim/Simulator.h>

#include "RdsCycle.h"

namespace tunersim {

// Read without the lock by the libc entry points, to pass calls through at
// once while the simulator is disabled.
extern std::atomic<bool> gSimulatorEnabled;

// The outcome of a call the simulator answered: its return value and errno.
struct CallResult {
    int value = 0;
    int error = 0;
};

class Simulator::Device {
public:
    Device();

    // The libc entry points; empty when the call is not the simulator's.
    std::optional<CallResult> open(const char* path, int flags);
    std::optional<CallResult> ioctl(int fd, unsigned long request, void* argument);
    // Blocks: a read of the RDS buffer by the file that owns RDS, refused
    // with EBUSY for any other; empty when the kernel reads (Groups, other files).
    std::optional<CallResult> read(int fd, void* buffer, size_t size);

    void setEnabled(bool enabled);
    void reset();
    bool setSettings(const Settings& settings);
    Settings settings() const;
    StationStatus setStations(std::vector<Station> stations);
    std::vector<Station> stations() const;
    TunerState state();
    size_t openFiles();

    void failRequest(unsigned long request, int error, Repeat repeat);
    void failOpen(int error, Repeat repeat);
    void holdSeeks();
    void releaseSeeks();
    void markBlocks(unsigned groups, uint8_t blockMask, uint8_t flags);
    void markRandomBlocks(double probability, uint8_t flags, uint32_t seed);
    void clearFaults();
    size_t injectRead(const std::vector<uint8_t>& bytes);
    size_t stepRds(unsigned groups);

    std::vector<JournalEntry> journal() const;
    void clearJournal();
    bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound);

private:
    using Clock = std::chrono::steady_clock;
    using Lock = std::unique_lock<std::mutex>;
    struct OpenFile {
        unsigned id = 0;
        int peer = -1;  // the simulator's end of the socket pair
        dev_t dev = 0;  // identity of the caller's end
        ino_t ino = 0;
        std::set<int> fds;    // descriptor numbers seen for it
        bool blocks = false;  // RdsDelivery::Blocks when it was opened
    };
    struct Fault {
        int error = 0;
        Repeat repeat = Repeat::Once;
    };

    void resetStateLocked();
    void changedLocked();
    uint64_t journalLocked(JournalEntry entry);
    JournalEntry* findEntryLocked(uint64_t sequence);
    OpenFile* findFileLocked(dev_t dev, ino_t ino);
    std::optional<int> takeFaultLocked(std::optional<Fault>& fault);

    // Requests: each returns 0 or the errno to fail with.
    int handleLocked(Lock& lock, int fd, unsigned long request, void* argument);
    int queryCapLocked(void* argument);
    int getTunerLocked(void* argument);
    int setTunerLocked(void* argument);
    int getFrequencyLocked(void* argument);
    int setFrequencyLocked(void* argument);
    int getControlLocked(void* argument);
    int setControlLocked(void* argument);
    int seekLocked(Lock& lock, int fd, void* argument);

    // RDS and the thread.
    const Station* rdsStationLocked() const;
    Clock::duration groupPeriodLocked() const;
    void restartRdsLocked();
    void sendGroupLocked(const Station& station);
    // Blocks: the next block of the group under way, to the owner of RDS.
    void sendBlockLocked(const Station& station);
    // Fills mGroup with the station's next group as the delivery lays it out.
    void makeGroupLocked(const Station& station);
    // Blocks: the chance in percent that a block arrives damaged or not at all.
    unsigned blockFaultPercentLocked() const;
    // Blocks: appends records to the RDS buffer; false when it is full.
    bool writeBlocksLocked(const void* data, size_t size);
    // Records the calling thread as the latest RDS reader.
    void noteReaderLocked();
    // Blocks: makes the RDS buffer (once; it lives as long as the process).
    bool openRdsBufferLocked();
    void drainRdsBufferLocked();
    size_t writeAllLocked(const void* data, size_t size);
    void startThreadLocked();
    void reapThreadLocked();
    void wakeThreadLocked();
    void threadLoop();
    void releaseFileLocked(size_t index, bool closePeer);

    mutable std::mutex mMutex;
    std::condition_variable mChanged;
    uint64_t mVersion = 0;     // bumped at every change, for waitUntil()
    uint64_t mGeneration = 0;  // bumped by reset(): ends held and stepping seeks

    Settings mSettings;
    std::vector<Station> mStations;

    uint32_t mFrequency = 0;  // 62.5 Hz units
    bool mMuted = false;
    uint32_t mAntenna = 0;
    uint32_t mAudmode = 0;
    int32_t mThreshold = 0;
    bool mRdsOn = false;
    unsigned mSeeksRunning = 0;
    unsigned mSeeksHeld = 0;
    bool mHoldSeeks = false;

    std::map<unsigned long, Fault> mRequestFaults;
    std::optional<Fault> mOpenFault;
    unsigned mMarkGroups = 0;
    uint8_t mMarkMask = 0;
    uint8_t mMarkFlags = 0;
    double mRandomProbability = 0;
    uint8_t mRandomFlags = 0;
    std::mt19937 mRandom;

    RdsCycle mCycle;
    Clock::time_point mNextGroup;  // Blocks: the next block's time
    uint8_t mGroup[12] = {};       // records of the group under way
    bool mSkipped[4] = {};         // Blocks: blocks that never arrive
    unsigned mNextBlock = 0;       // Blocks: the next block of mGroup to send
    unsigned mRdsOwner = 0;        // Blocks: file id that owns RDS
    // Blocks: the device's RDS buffer, a pipe its owner reads from.
    int mRdsBuffer[2] = {-1, -1};
    size_t mRefusedReads = 0;
    pid_t mRdsReader = 0;  // the thread of the latest RDS read (Blocks: the owner's)

    std::vector<OpenFile> mFiles;
    unsigned mNextFileId = 1;

    bool mThreadRunning = false;
    bool mStopThread = false;
    int mWakeFd = -1;

    std::deque<JournalEntry> mJournal;
    uint64_t mNextSequence = 0;
};

}  // namespace tunersim
