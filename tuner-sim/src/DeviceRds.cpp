// RDS delivery and the device's thread: groups at the set rate, injected
// reads, and the hang-up of open files whose last descriptor was closed.
#include <pthread.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "Device.h"
#include "Reception.h"

namespace tunersim {

namespace {

constexpr uint16_t kVersionB = 1 << 11;  // in block B

// Whole half hours east of UTC: 5:30 is 19800 seconds and gives 11. Division truncates, so 5:45
// also gives 11. A failed conversion counts as UTC.
int hostOffsetHalfHours(std::time_t utc) {
    std::tm local;
    if (localtime_r(&utc, &local) == nullptr) return 0;
    return static_cast<int>(local.tm_gmtoff / 1800);
}

}  // namespace

// Null while RDS is off, a seek runs, or no station with RDS is tuned in. The pointer leads into
// mStations, so it must not be kept once the lock is released.
const Station* Simulator::Device::rdsStationLocked() const {
    if (!mRdsOn || mSeeksRunning > 0) return nullptr;
    const Station* station = stationAt(mStations, mFrequency);
    return station != nullptr && station->hasRds ? station : nullptr;
}

// Blocks: the time of one block, a quarter of a group's.
Simulator::Device::Clock::duration Simulator::Device::groupPeriodLocked() const {
    // Zero here stands for no timed delivery; the thread checks the rate itself before it sends.
    // At 10 groups per second the period is 100 ms for Groups and 25 ms for Blocks.
    if (mSettings.rdsGroupsPerSecond <= 0) return Clock::duration::zero();
    const double blocksPerGroup = mSettings.rdsDelivery == RdsDelivery::Blocks ? 4 : 1;
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(1.0 / (mSettings.rdsGroupsPerSecond * blocksPerGroup)));
}

// Drops the rest of a group under way and sets the first delivery one period ahead; the wake makes
// the thread work out its timeout again.
void Simulator::Device::restartRdsLocked() {
    mCycle.restart();
    mNextBlock = 0;
    mNextGroup = Clock::now() + groupPeriodLocked();
    wakeThreadLocked();
    changedLocked();
}

// The distance from the station in whole kHz serves as the percentage, capped at 50: tuned 30 kHz
// off, about 30 blocks in 100 suffer.
unsigned Simulator::Device::blockFaultPercentLocked() const {
    const Station* station = stationAt(mStations, mFrequency);
    if (station == nullptr) return 0;
    const int64_t offsetUnits =
        static_cast<int64_t>(mFrequency) - static_cast<int64_t>(kHzUnits(station->frequencyKHz));
    const uint64_t offsetKHz =
        static_cast<uint64_t>(offsetUnits < 0 ? -offsetUnits : offsetUnits) / kUnitsPerKHz;
    return static_cast<unsigned>(std::min<uint64_t>(offsetKHz, 50));
}

void Simulator::Device::makeGroupLocked(const Station& station) {
    const bool blocks = mSettings.rdsDelivery == RdsDelivery::Blocks;
    const std::time_t utc = mSettings.clockUtc.value_or(std::time(nullptr));
    RdsGroup group =
        mCycle.next(station, utc, mSettings.localOffsetHalfHours.value_or(hostOffsetHalfHours(utc)));
    // The top four bits of the second block hold the group type, so this matches type 0 only.
    if (blocks && group[1] >> 12 == 0) {
        // PS as version B (0B), as vivid sends it: block C' repeats the PI.
        group[1] = static_cast<uint16_t>(group[1] | kVersionB);
        group[2] = station.pi;
    }
    const unsigned percent = blocks ? blockFaultPercentLocked() : 0;
    for (unsigned block = 0; block < 4; ++block) {
        uint8_t number = static_cast<uint8_t>(block);
        if (blocks && block == 2 && (group[1] & kVersionB)) number = V4L2_RDS_BLOCK_C_ALT;
        // Blocks delivery repeats the block number in bits 3 to 5, so block 2 becomes 0x12; Groups
        // delivery has the plain number.
        uint8_t byte = blocks ? static_cast<uint8_t>(number | number << 3) : number;
        uint16_t bits = group[block];
        if (mMarkGroups > 0 && (mMarkMask >> block & 1)) byte |= mMarkFlags;
        // No random number is drawn while the probability is 0. The damage below draws from the
        // same generator, so a seed repeats a run only if the draws come in the same order.
        if (mRandomProbability > 0 &&
            std::uniform_real_distribution<double>(0, 1)(mRandom) < mRandomProbability) {
            byte |= mRandomFlags;
        }
        mSkipped[block] = false;
        // Of the 100 values drawn, the first percent count as a fault, which is then one of four
        // kinds with equal chance: at 40 percent, each kind has 10. Only the error case replaces
        // the data bits.
        if (percent > 0 && std::uniform_int_distribution<unsigned>(0, 99)(mRandom) < percent) {
            switch (std::uniform_int_distribution<int>(0, 3)(mRandom)) {
                case 0: byte |= V4L2_RDS_BLOCK_CORRECTED; break;
                case 1: byte |= V4L2_RDS_BLOCK_INVALID; break;
                case 2:
                    byte |= V4L2_RDS_BLOCK_ERROR;
                    bits = static_cast<uint16_t>(mRandom());
                    break;
                default: mSkipped[block] = true; break;
            }
        }
        // Each record is the low byte, the high byte, then the status byte: 0xD3C1 is stored as
        // C1, D3.
        mGroup[3 * block] = static_cast<uint8_t>(bits & 0xFF);
        mGroup[3 * block + 1] = static_cast<uint8_t>(bits >> 8);
        mGroup[3 * block + 2] = byte;
    }
    if (mMarkGroups > 0) --mMarkGroups;
}

void Simulator::Device::sendGroupLocked(const Station& station) {
    makeGroupLocked(station);
    if (mSettings.rdsDelivery == RdsDelivery::Groups) {
        writeAllLocked(mGroup, sizeof mGroup);
        return;
    }
    for (unsigned block = 0; block < 4; ++block) {
        if (!mSkipped[block]) writeBlocksLocked(mGroup + 3 * block, 3);
    }
    // The group under way was overwritten in mGroup, so timed delivery has to begin with a fresh
    // one.
    mNextBlock = 0;
}

// Builds a group at its first block and sends the other three from the same copy. A skipped block
// still uses up its turn, so the reader sees a gap in time.
void Simulator::Device::sendBlockLocked(const Station& station) {
    if (mNextBlock == 0) makeGroupLocked(station);
    if (!mSkipped[mNextBlock]) writeBlocksLocked(mGroup + 3 * mNextBlock, 3);
    mNextBlock = (mNextBlock + 1) % 4;
}

size_t Simulator::Device::writeAllLocked(const void* data, size_t size) {
    size_t written = 0;
    for (const OpenFile& file : mFiles) {
        // A full socket drops the packet, as a driver's full buffer would.
        if (send(file.peer, data, size, MSG_DONTWAIT | MSG_NOSIGNAL) == static_cast<ssize_t>(size)) {
            ++written;
        }
    }
    return written;
}

// A pipe takes a write of up to PIPE_BUF bytes whole or not at all when it does not block, so a
// full buffer never splits a 3-byte record.
bool Simulator::Device::writeBlocksLocked(const void* data, size_t size) {
    return mRdsBuffer[1] != -1 && write(mRdsBuffer[1], data, size) == static_cast<ssize_t>(size);
}

// Works at any rate, even 0, so tests can step by hand. The result counts the groups made, not
// those that found room at a reader.
size_t Simulator::Device::stepRds(unsigned groups) {
    Lock lock(mMutex);
    const Station* station = rdsStationLocked();
    if (station == nullptr) return 0;
    for (unsigned i = 0; i < groups; ++i) sendGroupLocked(*station);
    changedLocked();
    return groups;
}

void Simulator::Device::startThreadLocked() {
    if (mThreadRunning) return;
    reapThreadLocked();
    if (mWakeFd < 0) {
        mWakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (mWakeFd < 0) {
            std::fprintf(stderr, "tuner-sim: eventfd failed: %s; RDS and hang-ups stop\n",
                         std::strerror(errno));
            return;
        }
    }
    mStopThread = false;
    // Set here under the lock and not by the new thread, so another open before that thread first
    // runs does not start a second one.
    mThreadRunning = true;
    // Detached: nobody is left to join a thread that ended with the last
    // open file when the process exits. Waiting for its end is waiting for
    // mThreadRunning to drop.
    std::thread(&Device::threadLoop, this).detach();
}

void Simulator::Device::reapThreadLocked() {
    // The thread touches nothing of the device after it has cleared
    // mThreadRunning and released the lock.
    if (mThreadRunning || mWakeFd < 0) return;
    close(mWakeFd);
    mWakeFd = -1;
}

void Simulator::Device::wakeThreadLocked() {
    if (mWakeFd < 0) return;
    const uint64_t one = 1;
    // EAGAIN means the counter is full, so a wake is already pending and nothing is lost.
    if (write(mWakeFd, &one, sizeof one) < 0 && errno != EAGAIN) {
        std::fprintf(stderr, "tuner-sim: waking the device thread failed: %s\n", std::strerror(errno));
    }
}

void Simulator::Device::releaseFileLocked(size_t index, bool closePeer) {
    JournalEntry entry;
    entry.kind = JournalEntry::Kind::Release;
    entry.file = mFiles[index].id;
    // With the owner gone, the next file to read can claim RDS.
    if (mRdsOwner == entry.file) mRdsOwner = 0;
    if (closePeer) close(mFiles[index].peer);
    mFiles.erase(mFiles.begin() + static_cast<std::ptrdiff_t>(index));
    journalLocked(std::move(entry));
}

void Simulator::Device::threadLoop() {
    pthread_setname_np(pthread_self(), kDeviceThreadName);
    Lock lock(mMutex);
    std::vector<pollfd> polled;
    while (!mStopThread && !mFiles.empty()) {
        // Built anew each round, since files may be opened or released while the lock is free
        // during ppoll().
        polled.assign(1, pollfd{mWakeFd, POLLIN, 0});
        for (const OpenFile& file : mFiles) polled.push_back(pollfd{file.peer, POLLIN, 0});
        const bool rdsDue = rdsStationLocked() != nullptr && mSettings.rdsGroupsPerSecond > 0;
        timespec timeout{};
        if (rdsDue) {
            const auto wait = std::max(mNextGroup - Clock::now(), Clock::duration::zero());
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
            timeout.tv_sec = static_cast<time_t>(ns / 1000000000);
            timeout.tv_nsec = static_cast<long>(ns % 1000000000);
        }

        lock.unlock();
        const int ready = ppoll(polled.data(), polled.size(), rdsDue ? &timeout : nullptr, nullptr);
        // Saved before locking, which may change errno.
        const int pollError = errno;
        lock.lock();
        if (mStopThread) break;
        if (ready < 0 && pollError != EINTR) {
            std::fprintf(stderr, "tuner-sim: ppoll failed: %s\n", std::strerror(pollError));
            break;
        }

        uint64_t count;
        if (polled[0].revents & POLLIN) {
            // The eventfd must be emptied, or each later ppoll() would return at once.
            while (::read(mWakeFd, &count, sizeof count) > 0) {
            }
        }
        for (size_t i = 1; i < polled.size(); ++i) {
            const short events = polled[i].revents;
            if (events == 0) continue;
            // Looks the file up by descriptor, because each release shifts the entries behind it
            // in mFiles.
            size_t index = 0;
            while (index < mFiles.size() && mFiles[index].peer != polled[i].fd) ++index;
            if (index == mFiles.size()) continue;
            if (events & (POLLHUP | POLLERR | POLLNVAL)) {
                // POLLNVAL: someone closed our end behind our back; the
                // number may be another file's by now, so leave it alone.
                releaseFileLocked(index, !(events & POLLNVAL));
            } else if (events & POLLIN) {
                // Bytes written to the device are ignored.
                uint8_t discard[256];
                while (recv(mFiles[index].peer, discard, sizeof discard, MSG_DONTWAIT) > 0) {
                }
            }
        }

        // Looked up again because the stations, the frequency or RDS may have changed while the
        // lock was free.
        const Station* station = rdsStationLocked();
        if (station != nullptr && mSettings.rdsGroupsPerSecond > 0) {
            const auto now = Clock::now();
            if (now >= mNextGroup) {
                if (mSettings.rdsDelivery == RdsDelivery::Blocks) {
                    sendBlockLocked(*station);
                } else {
                    sendGroupLocked(*station);
                }
                // Adding to the planned time keeps the average rate despite late wakes: with a 100
                // ms period, a group due at 1000 and sent at 1020 is followed by 1100. If it is
                // sent at 1250, the next is set to 1350 instead of catching up in a burst.
                mNextGroup += groupPeriodLocked();
                if (mNextGroup <= now) mNextGroup = now + groupPeriodLocked();
                changedLocked();
            }
        }
    }
    // reset() waits for this flag before it closes the descriptors, so the thread must be done
    // with them by now.
    mThreadRunning = false;
    changedLocked();
}

}  // namespace tunersim
