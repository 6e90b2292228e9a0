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

int hostOffsetHalfHours(std::time_t utc) {
    std::tm local;
    if (localtime_r(&utc, &local) == nullptr) return 0;
    return static_cast<int>(local.tm_gmtoff / 1800);
}

}  // namespace

const Station* Simulator::Device::rdsStationLocked() const {
    if (!rdsOn_ || seeksRunning_ > 0) return nullptr;
    const Station* station = stationAt(stations_, frequency_);
    return station != nullptr && station->hasRds ? station : nullptr;
}

// Blocks: the time of one block, a quarter of a group's.
Simulator::Device::Clock::duration Simulator::Device::groupPeriodLocked() const {
    if (settings_.rdsGroupsPerSecond <= 0) return Clock::duration::zero();
    const double blocksPerGroup = settings_.rdsDelivery == RdsDelivery::Blocks ? 4 : 1;
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(1.0 / (settings_.rdsGroupsPerSecond * blocksPerGroup)));
}

void Simulator::Device::restartRdsLocked() {
    cycle_.restart();
    nextBlock_ = 0;
    nextGroup_ = Clock::now() + groupPeriodLocked();
    wakeThreadLocked();
    changedLocked();
}

unsigned Simulator::Device::blockFaultPercentLocked() const {
    const Station* station = stationAt(stations_, frequency_);
    if (station == nullptr) return 0;
    const int64_t offsetUnits =
        static_cast<int64_t>(frequency_) - static_cast<int64_t>(kHzUnits(station->frequencyKHz));
    const uint64_t offsetKHz = static_cast<uint64_t>(offsetUnits < 0 ? -offsetUnits : offsetUnits) /
                               kUnitsPerKHz;
    return static_cast<unsigned>(std::min<uint64_t>(offsetKHz, 50));
}

void Simulator::Device::makeGroupLocked(const Station& station) {
    const bool blocks = settings_.rdsDelivery == RdsDelivery::Blocks;
    const std::time_t utc = settings_.clockUtc.value_or(std::time(nullptr));
    RdsGroup group =
        cycle_.next(station, utc, settings_.localOffsetHalfHours.value_or(hostOffsetHalfHours(utc)));
    if (blocks && group[1] >> 12 == 0) {
        // PS as version B (0B), as vivid sends it: block C' repeats the PI.
        group[1] = static_cast<uint16_t>(group[1] | kVersionB);
        group[2] = station.pi;
    }
    const unsigned percent = blocks ? blockFaultPercentLocked() : 0;
    for (unsigned block = 0; block < 4; ++block) {
        uint8_t number = static_cast<uint8_t>(block);
        if (blocks && block == 2 && (group[1] & kVersionB)) number = V4L2_RDS_BLOCK_C_ALT;
        uint8_t byte = blocks ? static_cast<uint8_t>(number | number << 3) : number;
        uint16_t bits = group[block];
        if (markGroups_ > 0 && (markMask_ >> block & 1)) byte |= markFlags_;
        if (randomProbability_ > 0 &&
            std::uniform_real_distribution<double>(0, 1)(random_) < randomProbability_) {
            byte |= randomFlags_;
        }
        skipped_[block] = false;
        if (percent > 0 && std::uniform_int_distribution<unsigned>(0, 99)(random_) < percent) {
            switch (std::uniform_int_distribution<int>(0, 3)(random_)) {
                case 0:
                    byte |= V4L2_RDS_BLOCK_CORRECTED;
                    break;
                case 1:
                    byte |= V4L2_RDS_BLOCK_INVALID;
                    break;
                case 2:
                    byte |= V4L2_RDS_BLOCK_ERROR;
                    bits = static_cast<uint16_t>(random_());
                    break;
                default:
                    skipped_[block] = true;
                    break;
            }
        }
        group_[3 * block] = static_cast<uint8_t>(bits & 0xFF);
        group_[3 * block + 1] = static_cast<uint8_t>(bits >> 8);
        group_[3 * block + 2] = byte;
    }
    if (markGroups_ > 0) --markGroups_;
}

void Simulator::Device::sendGroupLocked(const Station& station) {
    makeGroupLocked(station);
    if (settings_.rdsDelivery == RdsDelivery::Groups) {
        writeAllLocked(group_, sizeof group_);
        return;
    }
    for (unsigned block = 0; block < 4; ++block) {
        if (!skipped_[block]) writeBlocksLocked(group_ + 3 * block, 3);
    }
    nextBlock_ = 0;
}

void Simulator::Device::sendBlockLocked(const Station& station) {
    if (nextBlock_ == 0) makeGroupLocked(station);
    if (!skipped_[nextBlock_]) writeBlocksLocked(group_ + 3 * nextBlock_, 3);
    nextBlock_ = (nextBlock_ + 1) % 4;
}

size_t Simulator::Device::writeAllLocked(const void* data, size_t size) {
    size_t written = 0;
    for (const OpenFile& file : files_) {
        // A full socket drops the packet, as a driver's full buffer would.
        if (send(file.peer, data, size, MSG_DONTWAIT | MSG_NOSIGNAL) == static_cast<ssize_t>(size)) {
            ++written;
        }
    }
    return written;
}

bool Simulator::Device::writeBlocksLocked(const void* data, size_t size) {
    return rdsBuffer_[1] != -1 && write(rdsBuffer_[1], data, size) == static_cast<ssize_t>(size);
}

size_t Simulator::Device::stepRds(unsigned groups) {
    Lock lock(mutex_);
    const Station* station = rdsStationLocked();
    if (station == nullptr) return 0;
    for (unsigned i = 0; i < groups; ++i) sendGroupLocked(*station);
    changedLocked();
    return groups;
}

void Simulator::Device::startThreadLocked() {
    if (threadRunning_) return;
    reapThreadLocked();
    if (wakeFd_ < 0) {
        wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wakeFd_ < 0) {
            std::fprintf(stderr, "tuner-sim: eventfd failed: %s; RDS and hang-ups stop\n",
                         std::strerror(errno));
            return;
        }
    }
    stopThread_ = false;
    threadRunning_ = true;
    // Detached: nobody is left to join a thread that ended with the last
    // open file when the process exits. Waiting for its end is waiting for
    // threadRunning_ to drop.
    std::thread(&Device::threadLoop, this).detach();
}

void Simulator::Device::reapThreadLocked() {
    // The thread touches nothing of the device after it has cleared
    // threadRunning_ and released the lock.
    if (threadRunning_ || wakeFd_ < 0) return;
    close(wakeFd_);
    wakeFd_ = -1;
}

void Simulator::Device::wakeThreadLocked() {
    if (wakeFd_ < 0) return;
    const uint64_t one = 1;
    if (write(wakeFd_, &one, sizeof one) < 0 && errno != EAGAIN) {
        std::fprintf(stderr, "tuner-sim: waking the device thread failed: %s\n",
                     std::strerror(errno));
    }
}

void Simulator::Device::releaseFileLocked(size_t index, bool closePeer) {
    JournalEntry entry;
    entry.kind = JournalEntry::Kind::Release;
    entry.file = files_[index].id;
    if (rdsOwner_ == entry.file) rdsOwner_ = 0;
    if (closePeer) close(files_[index].peer);
    files_.erase(files_.begin() + static_cast<std::ptrdiff_t>(index));
    journalLocked(std::move(entry));
}

void Simulator::Device::threadLoop() {
    pthread_setname_np(pthread_self(), kDeviceThreadName);
    Lock lock(mutex_);
    std::vector<pollfd> polled;
    while (!stopThread_ && !files_.empty()) {
        polled.assign(1, pollfd{wakeFd_, POLLIN, 0});
        for (const OpenFile& file : files_) polled.push_back(pollfd{file.peer, POLLIN, 0});
        const bool rdsDue = rdsStationLocked() != nullptr && settings_.rdsGroupsPerSecond > 0;
        timespec timeout{};
        if (rdsDue) {
            const auto wait = std::max(nextGroup_ - Clock::now(), Clock::duration::zero());
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
            timeout.tv_sec = static_cast<time_t>(ns / 1000000000);
            timeout.tv_nsec = static_cast<long>(ns % 1000000000);
        }

        lock.unlock();
        const int ready = ppoll(polled.data(), polled.size(), rdsDue ? &timeout : nullptr, nullptr);
        const int pollError = errno;
        lock.lock();
        if (stopThread_) break;
        if (ready < 0 && pollError != EINTR) {
            std::fprintf(stderr, "tuner-sim: ppoll failed: %s\n", std::strerror(pollError));
            break;
        }

        uint64_t count;
        if (polled[0].revents & POLLIN) {
            while (::read(wakeFd_, &count, sizeof count) > 0) {
            }
        }
        for (size_t i = 1; i < polled.size(); ++i) {
            const short events = polled[i].revents;
            if (events == 0) continue;
            size_t index = 0;
            while (index < files_.size() && files_[index].peer != polled[i].fd) ++index;
            if (index == files_.size()) continue;
            if (events & (POLLHUP | POLLERR | POLLNVAL)) {
                // POLLNVAL: someone closed our end behind our back; the
                // number may be another file's by now, so leave it alone.
                releaseFileLocked(index, !(events & POLLNVAL));
            } else if (events & POLLIN) {
                // Bytes written to the device are ignored.
                uint8_t discard[256];
                while (recv(files_[index].peer, discard, sizeof discard, MSG_DONTWAIT) > 0) {
                }
            }
        }

        const Station* station = rdsStationLocked();
        if (station != nullptr && settings_.rdsGroupsPerSecond > 0) {
            const auto now = Clock::now();
            if (now >= nextGroup_) {
                if (settings_.rdsDelivery == RdsDelivery::Blocks) {
                    sendBlockLocked(*station);
                } else {
                    sendGroupLocked(*station);
                }
                nextGroup_ += groupPeriodLocked();
                if (nextGroup_ <= now) nextGroup_ = now + groupPeriodLocked();
                changedLocked();
            }
        }
    }
    threadRunning_ = false;
    changedLocked();
}

}  // namespace tunersim
