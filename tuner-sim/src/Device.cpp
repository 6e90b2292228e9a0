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

bool knownRequest(unsigned long request) {
    switch (request) {
    case VIDIOC_QUERYCAP:
    case VIDIOC_G_TUNER:
    case VIDIOC_S_TUNER:
    case VIDIOC_G_FREQUENCY:
    case VIDIOC_S_FREQUENCY:
    case VIDIOC_G_CTRL:
    case VIDIOC_S_CTRL:
    case VIDIOC_S_HW_FREQ_SEEK:
        return true;
    default:
        return false;
    }
}

}  // namespace

Simulator::Device::Device() {
    resetStateLocked();
    // A forked child has no device thread and may have inherited mutex_
    // locked, so it leaves every call to the kernel.
    pthread_atfork(nullptr, nullptr, [] { gSimulatorEnabled.store(false); });
}

void Simulator::Device::resetStateLocked() {
    settings_ = Settings();
    stations_.clear();
    frequency_ = kHzUnits(kBandLowKHz);
    muted_ = false;
    antenna_ = 0;
    audmode_ = V4L2_TUNER_MODE_STEREO;
    threshold_ = 0;
    rdsOn_ = false;
    seeksRunning_ = 0;
    seeksHeld_ = 0;
    holdSeeks_ = false;
    requestFaults_.clear();
    openFault_.reset();
    markGroups_ = 0;
    randomProbability_ = 0;
    cycle_.restart();
    nextBlock_ = 0;
    rdsOwner_ = 0;
    refusedReads_ = 0;
    rdsReader_ = 0;
    drainRdsBufferLocked();
    nextFileId_ = 1;
    journal_.clear();
    nextSequence_ = 0;
}

void Simulator::Device::changedLocked() {
    ++version_;
    changed_.notify_all();
}

uint64_t Simulator::Device::journalLocked(JournalEntry entry) {
    entry.sequence = nextSequence_++;
    if (!settings_.keepJournal) {
        changedLocked();
        return entry.sequence;
    }
    journal_.push_back(std::move(entry));
    if (journal_.size() > kJournalLimit) journal_.pop_front();
    changedLocked();
    return nextSequence_ - 1;
}

JournalEntry* Simulator::Device::findEntryLocked(uint64_t sequence) {
    if (journal_.empty() || sequence < journal_.front().sequence) return nullptr;
    const uint64_t index = sequence - journal_.front().sequence;
    return index < journal_.size() ? &journal_[static_cast<size_t>(index)] : nullptr;
}

Simulator::Device::OpenFile* Simulator::Device::findFileLocked(dev_t dev, ino_t ino) {
    for (OpenFile& file : files_) {
        if (file.dev == dev && file.ino == ino) return &file;
    }
    return nullptr;
}

std::optional<int> Simulator::Device::takeFaultLocked(std::optional<Fault>& fault) {
    if (!fault) return std::nullopt;
    const int error = fault->error;
    if (fault->repeat == Repeat::Once) fault.reset();
    return error;
}

std::optional<CallResult> Simulator::Device::open(const char* path, int flags) {
    Lock lock(mutex_);
    if (!gSimulatorEnabled.load() || settings_.devicePath != path) return std::nullopt;
    JournalEntry entry;
    entry.kind = JournalEntry::Kind::Open;
    entry.path = path;
    entry.flags = flags;
    CallResult result{-1, 0};
    const bool blocks = settings_.rdsDelivery == RdsDelivery::Blocks;
    int pair[2];
    struct stat st;
    if (auto error = takeFaultLocked(openFault_)) {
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
        file.id = nextFileId_++;
        file.peer = pair[1];
        file.dev = st.st_dev;
        file.ino = st.st_ino;
        file.fds.insert(pair[0]);
        file.blocks = blocks;
        files_.push_back(file);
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
    if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return std::nullopt;
    Lock lock(mutex_);
    if (!gSimulatorEnabled.load()) return std::nullopt;
    OpenFile* file = findFileLocked(st.st_dev, st.st_ino);
    if (file == nullptr) return std::nullopt;
    const unsigned fileId = file->id;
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
    entry.finished = false;
    const bool known = knownRequest(request);
    if (known && argument != nullptr) {
        const auto* bytes = static_cast<const uint8_t*>(argument);
        entry.argument.assign(bytes, bytes + _IOC_SIZE(request));
    }
    const uint64_t sequence = journalLocked(std::move(entry));
    const uint64_t generation = generation_;

    int error = 0;
    auto fault = requestFaults_.find(request);
    if (fault != requestFaults_.end()) {
        error = fault->second.error;
        if (fault->second.repeat == Repeat::Once) requestFaults_.erase(fault);
    } else if (!known || (settings_.notATuner && request != VIDIOC_QUERYCAP)) {
        error = ENOTTY;
    } else if (argument == nullptr) {
        error = EFAULT;
    } else {
        error = handleLocked(lock, fd, request, argument);
    }

    JournalEntry* done = generation == generation_ ? findEntryLocked(sequence) : nullptr;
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
    if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return std::nullopt;
    int source;
    bool interruptible;
    {
        Lock lock(mutex_);
        if (!gSimulatorEnabled.load()) return std::nullopt;
        const OpenFile* file = findFileLocked(st.st_dev, st.st_ino);
        if (file == nullptr) return std::nullopt;
        // Groups: the socket's own read, which only needs its reader noted.
        if (!file->blocks) {
            noteReaderLocked();
            return std::nullopt;
        }
        // As vivid: the first file to read owns RDS until it is released.
        if (rdsOwner_ == 0) {
            rdsOwner_ = file->id;
            changedLocked();
        }
        if (rdsOwner_ != file->id) {
            ++refusedReads_;
            changedLocked();
            return CallResult{-1, EBUSY};
        }
        source = rdsBuffer_[0];
        interruptible = settings_.rdsReadsInterruptible;
        noteReaderLocked();
    }
    // Whole records only; the buffer is never closed, so it is read without
    // the lock, and a read that waits for blocks ends with EINTR at a signal
    // whose handler does not restart calls, as the driver's does (unless
    // Settings::rdsReadsInterruptible is clear).
    size -= size % 3;
    if (size == 0) return CallResult{0, 0};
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

void Simulator::Device::noteReaderLocked() {
    const pid_t reader = static_cast<pid_t>(syscall(SYS_gettid));
    if (reader == rdsReader_) return;
    rdsReader_ = reader;
    changedLocked();
}

bool Simulator::Device::openRdsBufferLocked() {
    if (rdsBuffer_[0] != -1) return true;
    // Blocks go in at the device's pace and are dropped while the buffer is
    // full (a write end that never blocks), as a driver's ring buffer does.
    return pipe2(rdsBuffer_, O_CLOEXEC) == 0 && fcntl(rdsBuffer_[1], F_SETFL, O_NONBLOCK) == 0;
}

void Simulator::Device::drainRdsBufferLocked() {
    if (rdsBuffer_[0] == -1) return;
    pollfd ready = {rdsBuffer_[0], POLLIN, 0};
    uint8_t discard[256];
    while (poll(&ready, 1, 0) == 1 && syscall(SYS_read, rdsBuffer_[0], discard, sizeof discard) > 0) {
    }
}

void Simulator::Device::setEnabled(bool enabled) {
    Lock lock(mutex_);
    gSimulatorEnabled.store(enabled);
    changedLocked();
}

void Simulator::Device::reset() {
    Lock lock(mutex_);
    gSimulatorEnabled.store(false);
    ++generation_;
    stopThread_ = true;
    wakeThreadLocked();
    changed_.wait(lock, [&] { return !threadRunning_; });
    if (wakeFd_ >= 0) close(wakeFd_);
    wakeFd_ = -1;
    for (OpenFile& file : files_) close(file.peer);
    files_.clear();
    resetStateLocked();
    changedLocked();
}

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
    Lock lock(mutex_);
    const bool rateChanged = settings.rdsGroupsPerSecond != settings_.rdsGroupsPerSecond;
    settings_ = settings;
    if (rateChanged) nextGroup_ = Clock::now() + groupPeriodLocked();
    wakeThreadLocked();
    changedLocked();
    return true;
}

Settings Simulator::Device::settings() const {
    Lock lock(mutex_);
    return settings_;
}

StationStatus Simulator::Device::setStations(std::vector<Station> stations) {
    StationStatus status = checkStations(stations);
    if (!status.ok()) return status;
    std::stable_sort(stations.begin(), stations.end(), [](const Station& a, const Station& b) {
        return a.frequencyKHz < b.frequencyKHz;
    });
    Lock lock(mutex_);
    stations_ = std::move(stations);
    wakeThreadLocked();
    changedLocked();
    return status;
}

std::vector<Station> Simulator::Device::stations() const {
    Lock lock(mutex_);
    return stations_;
}

TunerState Simulator::Device::state() {
    Lock lock(mutex_);
    reapThreadLocked();
    TunerState state;
    state.frequency = toDeviceUnit(frequency_, settings_.capLow);
    state.frequencyKHz = frequency_ / kUnitsPerKHz;
    state.muted = muted_;
    state.antenna = antenna_;
    state.audmode = audmode_;
    state.seekThreshold = threshold_;
    state.rdsOn = rdsOn_;
    state.seeksRunning = seeksRunning_;
    state.seeksHeld = seeksHeld_;
    state.openFiles = files_.size();
    state.rdsOwner = rdsOwner_;
    state.refusedReads = refusedReads_;
    state.rdsReader = rdsReader_;
    // The system call itself: this library's ioctl() would take mutex_.
    int queued = 0;
    for (const OpenFile& file : files_) {
        if (!file.blocks && syscall(SYS_ioctl, file.peer, SIOCOUTQ, &queued) == 0 && queued > 0) {
            state.unreadBytes += static_cast<size_t>(queued);
        }
    }
    if (rdsBuffer_[0] != -1 && syscall(SYS_ioctl, rdsBuffer_[0], FIONREAD, &queued) == 0 &&
        queued > 0) {
        state.unreadBytes += static_cast<size_t>(queued);
    }
    return state;
}

size_t Simulator::Device::openFiles() {
    Lock lock(mutex_);
    reapThreadLocked();
    return files_.size();
}

void Simulator::Device::failRequest(unsigned long request, int error, Repeat repeat) {
    Lock lock(mutex_);
    requestFaults_[request] = Fault{error, repeat};
}

void Simulator::Device::failOpen(int error, Repeat repeat) {
    Lock lock(mutex_);
    openFault_ = Fault{error, repeat};
}

void Simulator::Device::holdSeeks() {
    Lock lock(mutex_);
    holdSeeks_ = true;
}

void Simulator::Device::releaseSeeks() {
    Lock lock(mutex_);
    holdSeeks_ = false;
    changedLocked();
}

void Simulator::Device::markBlocks(unsigned groups, uint8_t blockMask, uint8_t flags) {
    Lock lock(mutex_);
    markGroups_ = groups;
    markMask_ = blockMask;
    markFlags_ = flags;
}

void Simulator::Device::markRandomBlocks(double probability, uint8_t flags, uint32_t seed) {
    Lock lock(mutex_);
    randomProbability_ = probability;
    randomFlags_ = flags;
    random_.seed(seed);
}

void Simulator::Device::clearFaults() {
    Lock lock(mutex_);
    requestFaults_.clear();
    openFault_.reset();
    markGroups_ = 0;
    randomProbability_ = 0;
    holdSeeks_ = false;
    changedLocked();
}

size_t Simulator::Device::injectRead(const std::vector<uint8_t>& bytes) {
    Lock lock(mutex_);
    if (settings_.rdsDelivery == RdsDelivery::Blocks) {
        return !bytes.empty() && writeBlocksLocked(bytes.data(), bytes.size()) ? 1 : 0;
    }
    const uint8_t none = 0;
    return writeAllLocked(bytes.empty() ? &none : bytes.data(), bytes.size());
}

std::vector<JournalEntry> Simulator::Device::journal() const {
    Lock lock(mutex_);
    return {journal_.begin(), journal_.end()};
}

void Simulator::Device::clearJournal() {
    Lock lock(mutex_);
    journal_.clear();
    changedLocked();
}

bool Simulator::Device::waitUntil(const std::function<bool()>& condition,
                                  std::chrono::milliseconds bound) {
    const auto deadline = Clock::now() + bound;
    Lock lock(mutex_);
    for (;;) {
        const uint64_t seen = version_;
        lock.unlock();
        const bool holds = condition();
        lock.lock();
        if (holds) return true;
        if (!changed_.wait_until(lock, deadline, [&] { return version_ != seen; })) return false;
    }
}

}  // namespace tunersim
