// RDS delivery and the device's thread: groups at the set rate, injected
// reads, and the hang-up of open files whose last descriptor was closed.
#include <pthread.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "Device.h"
#include "Reception.h"

namespace tunersim {

namespace {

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

Simulator::Device::Clock::duration Simulator::Device::groupPeriodLocked() const {
    if (settings_.rdsGroupsPerSecond <= 0) return Clock::duration::zero();
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(1.0 / settings_.rdsGroupsPerSecond));
}

void Simulator::Device::restartRdsLocked() {
    cycle_.restart();
    nextGroup_ = Clock::now() + groupPeriodLocked();
    wakeThreadLocked();
    changedLocked();
}

void Simulator::Device::sendGroupLocked(const Station& station) {
    const std::time_t utc = settings_.clockUtc.value_or(std::time(nullptr));
    const RdsGroup group =
        cycle_.next(station, utc, settings_.localOffsetHalfHours.value_or(hostOffsetHalfHours(utc)));
    uint8_t record[12];
    for (unsigned block = 0; block < 4; ++block) {
        uint8_t flags = 0;
        if (markGroups_ > 0 && (markMask_ >> block & 1)) flags |= markFlags_;
        if (randomProbability_ > 0 &&
            std::uniform_real_distribution<double>(0, 1)(random_) < randomProbability_) {
            flags |= randomFlags_;
        }
        record[3 * block] = static_cast<uint8_t>(group[block] & 0xFF);
        record[3 * block + 1] = static_cast<uint8_t>(group[block] >> 8);
        record[3 * block + 2] = static_cast<uint8_t>(block | flags);
    }
    if (markGroups_ > 0) --markGroups_;
    writeAllLocked(record, sizeof record);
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
    if (closePeer) close(files_[index].peer);
    files_.erase(files_.begin() + static_cast<std::ptrdiff_t>(index));
    journalLocked(std::move(entry));
}

void Simulator::Device::threadLoop() {
    pthread_setname_np(pthread_self(), kThreadName);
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
            while (read(wakeFd_, &count, sizeof count) > 0) {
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
                sendGroupLocked(*station);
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
