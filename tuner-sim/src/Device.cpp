/*
 * Answers open, ioctl and read calls as a radio tuner would, and returns an empty result for calls
 * that belong to the kernel. An opened device is one end of a socket pair, which later calls
 * recognise by its device and inode numbers. A request is journaled under mMutex before it runs
 * and its entry is completed afterwards; in Blocks delivery, RDS is read without the lock from one
 * pipe shared by the open files. changedLocked() reports changes to waitUntil(), and the test
 * functions store stations, settings and faults that later calls pick up.
 */
#include "Device.h"

#include <fcntl.h>
#include <poll.h>
#include <linux/sockios.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "Reception.h"

namespace tunersim {

std::atomic<bool> gSimulatorEnabled{false};

namespace {

// Oldest entries are dropped beyond this, so a long-running host that
// nobody inspects does not grow without bound.
constexpr size_t kJournalLimit = 1 << 16;

// ioctl() copies the argument into the journal only for these requests, because only for them does
// the size encoded in the request describe memory it may read.
bool knownRequest(unsigned long request) {
    switch (request) {
        case VIDIOC_QUERYCAP:
        case VIDIOC_G_TUNER:
        case VIDIOC_S_TUNER:
        case VIDIOC_G_FREQUENCY:
        case VIDIOC_S_FREQUENCY:
        case VIDIOC_G_CTRL:
        case VIDIOC_S_CTRL:
        case VIDIOC_S_HW_FREQ_SEEK: return true;
        default: return false;
    }
}

}  // namespace

Simulator::Device::Device() {
    resetStateLocked();
    // A forked child has no device thread and may have inherited mMutex
    // locked, so it leaves every call to the kernel.
    pthread_atfork(nullptr, nullptr, [] { gSimulatorEnabled.store(false); });
}

// Shared by the constructor and reset(). It leaves mVersion and mGeneration alone, because waiters
// and requests still under way compare them with values they saved earlier.
void Simulator::Device::resetStateLocked() {
    mSettings = Settings();
    mStations.clear();
    mFrequency = kHzUnits(kBandLowKHz);
    mMuted = false;
    mAntenna = 0;
    mAudmode = V4L2_TUNER_MODE_STEREO;
    mThreshold = 0;
    mRdsOn = false;
    mSeeksRunning = 0;
    mSeeksHeld = 0;
    mHoldSeeks = false;
    mRequestFaults.clear();
    mOpenFault.reset();
    mMarkGroups = 0;
    mRandomProbability = 0;
    mCycle.restart();
    mNextBlock = 0;
    mRdsOwner = 0;
    mRefusedReads = 0;
    mRdsReader = 0;
    // The pipe outlives a reset, so blocks left in it would otherwise reach the first reader of
    // the next run.
    drainRdsBufferLocked();
    mNextFileId = 1;
    mJournal.clear();
    mNextSequence = 0;
}

void Simulator::Device::changedLocked() {
    ++mVersion;
    mChanged.notify_all();
}

// Numbers the entry even when the journal is switched off, so the caller gets a sequence number
// either way; findEntryLocked() may then return null for it.
uint64_t Simulator::Device::journalLocked(JournalEntry entry) {
    entry.sequence = mNextSequence++;
    if (!mSettings.keepJournal) {
        changedLocked();
        return entry.sequence;
    }
    mJournal.push_back(std::move(entry));
    if (mJournal.size() > kJournalLimit) mJournal.pop_front();
    changedLocked();
    return mNextSequence - 1;
}

// Subtracts the front entry's number to get the index: with 100 at the front, 103 is at index 3.
// Returns null for an entry already dropped from the front or cleared.
JournalEntry* Simulator::Device::findEntryLocked(uint64_t sequence) {
    if (mJournal.empty() || sequence < mJournal.front().sequence) return nullptr;
    const uint64_t index = sequence - mJournal.front().sequence;
    return index < mJournal.size() ? &mJournal[static_cast<size_t>(index)] : nullptr;
}

// Compares the socket's identity and not the descriptor number, because dup() gives the same open
// file further numbers.
Simulator::Device::OpenFile* Simulator::Device::findFileLocked(dev_t dev, ino_t ino) {
    for (OpenFile& file : mFiles) {
        if (file.dev == dev && file.ino == ino) return &file;
    }
    return nullptr;
}

// Returns the error to inject, if there is one. A Repeat::Once fault is used up by this call;
// otherwise it stays for the next.
std::optional<int> Simulator::Device::takeFaultLocked(std::optional<Fault>& fault) {
    if (!fault) return std::nullopt;
    const int error = fault->error;
    if (fault->repeat == Repeat::Once) fault.reset();
    return error;
}

// An empty result sends the call to the kernel. Once the path matches, the attempt is journaled
// whether it succeeds or fails; a failed one has fd -1 and file id 0 unless JournalEntry's own
// default differs.
std::optional<CallResult> Simulator::Device::open(const char* path, int flags) {
    Lock lock(mMutex);
    if (!gSimulatorEnabled.load() || mSettings.devicePath != path) return std::nullopt;
    JournalEntry entry;
    entry.kind = JournalEntry::Kind::Open;
    entry.path = path;
    entry.flags = flags;
    CallResult result{-1, 0};
    const bool blocks = mSettings.rdsDelivery == RdsDelivery::Blocks;
    int pair[2];
    struct stat st;
    // An injected fault is tested first, so a failing open creates no descriptors. The pipe comes
    // before the socket pair, so that when either fails there is no pair to close.
    if (auto error = takeFaultLocked(mOpenFault)) {
        result.error = *error;
    } else if ((blocks && !openRdsBufferLocked()) ||
               socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        result.error = errno;
    } else if ((!(flags & O_CLOEXEC) && fcntl(pair[0], F_SETFD, 0) != 0) ||
               ((flags & O_NONBLOCK) && fcntl(pair[0], F_SETFL, O_NONBLOCK) != 0) ||
               fstat(pair[0], &st) != 0 ||
               // Blocks: a byte nobody reads keeps the file readable for poll(),
               // as vivid's poll reports a radio always readable.
               (blocks && send(pair[1], "", 1, MSG_DONTWAIT | MSG_NOSIGNAL) != 1)) {
        result.error = errno;
        close(pair[0]);
        close(pair[1]);
    } else {
        OpenFile file;
        file.id = mNextFileId++;
        file.peer = pair[1];
        file.dev = st.st_dev;
        file.ino = st.st_ino;
        file.fds.insert(pair[0]);
        file.blocks = blocks;
        mFiles.push_back(file);
        startThreadLocked();
        result.value = pair[0];
        entry.file = file.id;
    }
    entry.fd = result.value;
    entry.result = result.value;
    entry.error = result.error;
    journalLocked(std::move(entry));
    return result;
}

std::optional<CallResult> Simulator::Device::ioctl(int fd, unsigned long request, void* argument) {
    struct stat st;
    // Descriptors that are not sockets leave here before mMutex is taken, so unrelated calls do
    // not wait for the device.
    if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return std::nullopt;
    Lock lock(mMutex);
    if (!gSimulatorEnabled.load()) return std::nullopt;
    OpenFile* file = findFileLocked(st.st_dev, st.st_ino);
    if (file == nullptr) return std::nullopt;
    const unsigned fileId = file->id;
    // insert() reports true only for a number not yet seen for this file, so a duplicated
    // descriptor is journaled once, at its first request.
    if (file->fds.insert(fd).second) {
        JournalEntry duplicate;
        duplicate.kind = JournalEntry::Kind::Duplicate;
        duplicate.file = fileId;
        duplicate.fd = fd;
        journalLocked(std::move(duplicate));
    }

    JournalEntry entry;
    entry.kind = JournalEntry::Kind::Request;
    entry.file = fileId;
    entry.fd = fd;
    entry.request = request;
    // The entry goes into the journal unfinished, because a seek releases the lock while it runs
    // and other threads can then see the request pending.
    entry.finished = false;
    const bool known = knownRequest(request);
    if (known && argument != nullptr) {
        const auto* bytes = static_cast<const uint8_t*>(argument);
        entry.argument.assign(bytes, bytes + _IOC_SIZE(request));
    }
    const uint64_t sequence = journalLocked(std::move(entry));
    // A reset() during a seek clears the journal and restarts the numbering at 0, so the saved
    // sequence could then name a different request. The generation tells the two apart.
    const uint64_t generation = mGeneration;

    int error = 0;
    // An injected fault wins over every check below, even for an unknown request or a null
    // argument.
    auto fault = mRequestFaults.find(request);
    if (fault != mRequestFaults.end()) {
        error = fault->second.error;
        if (fault->second.repeat == Repeat::Once) mRequestFaults.erase(fault);
    } else if (!known || (mSettings.notATuner && request != VIDIOC_QUERYCAP)) {
        error = ENOTTY;
    } else if (argument == nullptr) {
        error = EFAULT;
    } else {
        error = handleLocked(lock, fd, request, argument);
    }

    JournalEntry* done = generation == mGeneration ? findEntryLocked(sequence) : nullptr;
    if (done != nullptr) {
        done->finished = true;
        done->result = error == 0 ? 0 : -1;
        done->error = error;
    }
    changedLocked();
    return CallResult{error == 0 ? 0 : -1, error};
}

std::optional<CallResult> Simulator::Device::read(int fd, void* buffer, size_t size) {
    struct stat st;
    // As in ioctl(), this test comes before the lock. The device thread reads its eventfd while
    // holding mMutex, and an eventfd is not a socket.
    if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return std::nullopt;
    int source;
    bool interruptible;
    {
        Lock lock(mMutex);
        if (!gSimulatorEnabled.load()) return std::nullopt;
        const OpenFile* file = findFileLocked(st.st_dev, st.st_ino);
        if (file == nullptr) return std::nullopt;
        // Groups: the socket's own read, which only needs its reader noted.
        if (!file->blocks) {
            noteReaderLocked();
            return std::nullopt;
        }
        // As vivid: the first file to read owns RDS until it is released.
        if (mRdsOwner == 0) {
            mRdsOwner = file->id;
            changedLocked();
        }
        if (mRdsOwner != file->id) {
            ++mRefusedReads;
            changedLocked();
            return CallResult{-1, EBUSY};
        }
        source = mRdsBuffer[0];
        interruptible = mSettings.rdsReadsInterruptible;
        noteReaderLocked();
    }
    // Whole records only; the buffer is never closed, so it is read without
    // the lock, and a read that waits for blocks ends with EINTR at a signal
    // whose handler does not restart calls, as the driver's does (unless
    // Settings::rdsReadsInterruptible is clear).
    size -= size % 3;
    // 10 bytes were rounded down to 9 above; a request for 1 or 2 bytes becomes 0 and returns at
    // once without waiting.
    if (size == 0) return CallResult{0, 0};
    // The caller's O_NONBLOCK is on its socket, but the data comes from the pipe, whose read end
    // blocks. Polling the pipe with no timeout gives the EAGAIN the caller expects.
    const int flags = fcntl(fd, F_GETFL);
    pollfd ready = {source, POLLIN, 0};
    if (flags != -1 && (flags & O_NONBLOCK) && poll(&ready, 1, 0) == 0) {
        return CallResult{-1, EAGAIN};
    }
    ssize_t length;
    do {
        length = syscall(SYS_read, source, buffer, size);
    } while (length < 0 && errno == EINTR && !interruptible);
    if (length < 0) return CallResult{-1, errno};
    return CallResult{static_cast<int>(length), 0};
}

// Reports a change only when the thread differs from the last one, so a steady reader does not
// wake every waiter at each read.
void Simulator::Device::noteReaderLocked() {
    const pid_t reader = static_cast<pid_t>(syscall(SYS_gettid));
    if (reader == mRdsReader) return;
    mRdsReader = reader;
    changedLocked();
}

bool Simulator::Device::openRdsBufferLocked() {
    if (mRdsBuffer[0] != -1) return true;
    // Blocks go in at the device's pace and are dropped while the buffer is
    // full (a write end that never blocks), as a driver's ring buffer does.
    return pipe2(mRdsBuffer, O_CLOEXEC) == 0 && fcntl(mRdsBuffer[1], F_SETFL, O_NONBLOCK) == 0;
}

// The read end blocks, so each read is preceded by a poll that returns at once; the loop ends when
// the pipe is empty.
void Simulator::Device::drainRdsBufferLocked() {
    if (mRdsBuffer[0] == -1) return;
    pollfd ready = {mRdsBuffer[0], POLLIN, 0};
    uint8_t discard[256];
    while (poll(&ready, 1, 0) == 1 && syscall(SYS_read, mRdsBuffer[0], discard, sizeof discard) > 0) {
    }
}

void Simulator::Device::setEnabled(bool enabled) {
    Lock lock(mMutex);
    gSimulatorEnabled.store(enabled);
    changedLocked();
}

// The order matters: the thread is told to stop and woken, and the wait releases mMutex so that it
// can finish. Only then are the wake descriptor and the peers closed, since the thread may be
// polling them until that point.
void Simulator::Device::reset() {
    Lock lock(mMutex);
    gSimulatorEnabled.store(false);
    ++mGeneration;
    mStopThread = true;
    wakeThreadLocked();
    mChanged.wait(lock, [&] { return !mThreadRunning; });
    if (mWakeFd >= 0) close(mWakeFd);
    mWakeFd = -1;
    for (OpenFile& file : mFiles) close(file.peer);
    mFiles.clear();
    resetStateLocked();
    changedLocked();
}

// Refuses bad settings as a whole and leaves the current ones in force. The offset limit of 24
// half hours is 12 hours either way.
bool Simulator::Device::setSettings(const Settings& settings) {
    constexpr double kMaxRate = 100000;
    if (settings.devicePath.empty() || settings.devicePath[0] != '/' ||
        !std::isfinite(settings.rdsGroupsPerSecond) || settings.rdsGroupsPerSecond < 0 ||
        settings.rdsGroupsPerSecond > kMaxRate || settings.seekStepTime.count() < 0 ||
        settings.seekStepTime > std::chrono::seconds(10) ||
        (settings.localOffsetHalfHours &&
         (*settings.localOffsetHalfHours < -24 || *settings.localOffsetHalfHours > 24))) {
        return false;
    }
    Lock lock(mMutex);
    const bool rateChanged = settings.rdsGroupsPerSecond != mSettings.rdsGroupsPerSecond;
    mSettings = settings;
    // The time already set belongs to the old rate. Going from 0.1 to 10 groups per second in
    // Groups delivery could otherwise leave up to 10 seconds before the next group.
    if (rateChanged) mNextGroup = Clock::now() + groupPeriodLocked();
    wakeThreadLocked();
    changedLocked();
    return true;
}

Settings Simulator::Device::settings() const {
    Lock lock(mMutex);
    return mSettings;
}

StationStatus Simulator::Device::setStations(std::vector<Station> stations) {
    StationStatus status = checkStations(stations);
    if (!status.ok()) return status;
    // rdsStationLocked() and the other lookups get the list in frequency order, whatever order the
    // caller used.
    std::stable_sort(stations.begin(), stations.end(), [](const Station& a, const Station& b) {
        return a.frequencyKHz < b.frequencyKHz;
    });
    Lock lock(mMutex);
    mStations = std::move(stations);
    wakeThreadLocked();
    changedLocked();
    return status;
}

std::vector<Station> Simulator::Device::stations() const {
    Lock lock(mMutex);
    return mStations;
}

TunerState Simulator::Device::state() {
    Lock lock(mMutex);
    reapThreadLocked();
    TunerState state;
    state.frequency = toDeviceUnit(mFrequency, mSettings.capLow);
    state.frequencyKHz = mFrequency / kUnitsPerKHz;
    state.muted = mMuted;
    state.antenna = mAntenna;
    state.audmode = mAudmode;
    state.seekThreshold = mThreshold;
    state.rdsOn = mRdsOn;
    state.seeksRunning = mSeeksRunning;
    state.seeksHeld = mSeeksHeld;
    state.openFiles = mFiles.size();
    state.rdsOwner = mRdsOwner;
    state.refusedReads = mRefusedReads;
    state.rdsReader = mRdsReader;
    // The system call itself: this library's ioctl() would take mMutex.
    int queued = 0;
    for (const OpenFile& file : mFiles) {
        // Data the caller has not read yet is still charged to the sending end, so the peer is
        // asked. Files opened for Blocks are left out because their socket holds the byte that
        // keeps them readable.
        if (!file.blocks && syscall(SYS_ioctl, file.peer, SIOCOUTQ, &queued) == 0 && queued > 0) {
            state.unreadBytes += static_cast<size_t>(queued);
        }
    }
    if (mRdsBuffer[0] != -1 && syscall(SYS_ioctl, mRdsBuffer[0], FIONREAD, &queued) == 0 &&
        queued > 0) {
        state.unreadBytes += static_cast<size_t>(queued);
    }
    return state;
}

// A file counts until the device thread has noticed its hang-up, so the number can lag shortly
// behind the caller's close().
size_t Simulator::Device::openFiles() {
    Lock lock(mMutex);
    reapThreadLocked();
    return mFiles.size();
}

void Simulator::Device::failRequest(unsigned long request, int error, Repeat repeat) {
    Lock lock(mMutex);
    mRequestFaults[request] = Fault{error, repeat};
}

void Simulator::Device::failOpen(int error, Repeat repeat) {
    Lock lock(mMutex);
    mOpenFault = Fault{error, repeat};
}

void Simulator::Device::holdSeeks() {
    Lock lock(mMutex);
    mHoldSeeks = true;
}

void Simulator::Device::releaseSeeks() {
    Lock lock(mMutex);
    mHoldSeeks = false;
    changedLocked();
}

// Bit n of blockMask selects block n of a group, counting from 0, so a mask of 5 marks the first
// and third. makeGroupLocked() counts the groups down as it builds them.
void Simulator::Device::markBlocks(unsigned groups, uint8_t blockMask, uint8_t flags) {
    Lock lock(mMutex);
    mMarkGroups = groups;
    mMarkMask = blockMask;
    mMarkFlags = flags;
}

void Simulator::Device::markRandomBlocks(double probability, uint8_t flags, uint32_t seed) {
    Lock lock(mMutex);
    mRandomProbability = probability;
    mRandomFlags = flags;
    mRandom.seed(seed);
}

// Also lets held seeks go on, which is why it has to notify.
void Simulator::Device::clearFaults() {
    Lock lock(mMutex);
    mRequestFaults.clear();
    mOpenFault.reset();
    mMarkGroups = 0;
    mRandomProbability = 0;
    mHoldSeeks = false;
    changedLocked();
}

// Returns how many places took the bytes whole: 0 or 1 for the pipe, the number of open files
// otherwise. In Groups delivery an empty vector sends a zero-length packet, which a reader sees as
// a read of 0 bytes.
size_t Simulator::Device::injectRead(const std::vector<uint8_t>& bytes) {
    Lock lock(mMutex);
    if (mSettings.rdsDelivery == RdsDelivery::Blocks) {
        return !bytes.empty() && writeBlocksLocked(bytes.data(), bytes.size()) ? 1 : 0;
    }
    const uint8_t none = 0;
    return writeAllLocked(bytes.empty() ? &none : bytes.data(), bytes.size());
}

std::vector<JournalEntry> Simulator::Device::journal() const {
    Lock lock(mMutex);
    return {mJournal.begin(), mJournal.end()};
}

// The numbering goes on, so a request still running cannot mistake a later entry for its own.
void Simulator::Device::clearJournal() {
    Lock lock(mMutex);
    mJournal.clear();
    changedLocked();
}

bool Simulator::Device::waitUntil(const std::function<bool()>& condition,
                                  std::chrono::milliseconds bound) {
    const auto deadline = Clock::now() + bound;
    Lock lock(mMutex);
    for (;;) {
        // The version is taken before the condition runs, so a change made during the check ends
        // the wait at once. The condition runs unlocked because it may call functions that take
        // mMutex.
        const uint64_t seen = mVersion;
        lock.unlock();
        const bool holds = condition();
        lock.lock();
        if (holds) return true;
        if (!mChanged.wait_until(lock, deadline, [&] { return mVersion != seen; })) return false;
    }
}

}  // namespace tunersim
