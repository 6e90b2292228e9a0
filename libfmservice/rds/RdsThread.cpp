#define LOG_TAG "FMRadioService_native"

#include "rds/RdsThread.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <log/log.h>

#include "service/ScopedLock.h"

namespace android {

namespace {

constexpr timespec kSearchWait = {5, 0};
constexpr int kFirstPauseMs = 10;
constexpr int kLongestPauseMs = 640;

// Empties the wake-up counter, so the next wait blocks again.
void drain(int wakeFd) {
    uint64_t count;
    while (read(wakeFd, &count, sizeof(count)) > 0) {
    }
}

}  // namespace

FMRadioService::RdsThread::RdsThread(FMRadioService* service, bool canCallJava)
    : Thread(canCallJava),
      service(service),
      rdsFd(-1),
      keepRunning(false),
      wakeFd(-1) {
    pthread_mutex_init(&decoderLock, nullptr);
    ClearRdsDecoder();
}

FMRadioService::RdsThread::~RdsThread() {
    {
        ScopedLock lock(decoderLock);
        service.clear();
        rdsFd = -1;
    }
    pthread_mutex_destroy(&decoderLock);
}

void FMRadioService::RdsThread::ClearRdsDecoder() {
    ScopedLock lock(decoderLock);
    memset(blockBuffer, 0, sizeof(blockBuffer));
    assembler.clear();
}

void FMRadioService::RdsThread::sendRdsRawData(const RDSDecoderGroup& group) {
    const char data[8] = {
        static_cast<char>(group.blockA), static_cast<char>(group.blockA >> 8),
        static_cast<char>(group.blockB), static_cast<char>(group.blockB >> 8),
        static_cast<char>(group.blockC), static_cast<char>(group.blockC >> 8),
        static_cast<char>(group.blockD), static_cast<char>(group.blockD >> 8),
    };
    if (keepRunning && service != nullptr) service->sendRdsRawData(data, sizeof(data));
}

void FMRadioService::RdsThread::wake() {
    {
        ScopedLock lock(service->rdsExitLock);
        if (wakeFd != -1) {
            const uint64_t one = 1;
            // A full counter (EAGAIN) has a wake-up pending already.
            (void)!write(wakeFd, &one, sizeof(one));
        }
    }
    // The wait for a search's end is on the service's condition.
    ScopedLock lock(service->seekDoneLock);
    pthread_cond_broadcast(&service->seekDoneCondition);
}

status_t FMRadioService::RdsThread::readyToRun() {
    return NO_ERROR;
}

void FMRadioService::RdsThread::onFirstRef() {}

bool FMRadioService::RdsThread::threadLoop() {
    const int fd = startReading();
    if (fd == -1) return false;
    do {
        relay(fd);
    } while (!leave());
    return false;
}

// The duplicate is made under deviceLock and stored under rdsExitLock inside
// it: power-off closes radioFd under deviceLock and then tests rdsFd under
// rdsExitLock, so it either finds the duplicate and waits for the thread, or
// closed radioFd before the duplicate could be made. The wake-up descriptor
// lives as long as the run, so a service that once had RDS on holds no
// descriptor for it while RDS is off; without one the thread still reads,
// only wake() cannot end its waits.
int FMRadioService::RdsThread::startReading() {
    int fd;
    int error = 0;
    {
        ScopedLock device(service->deviceLock);
        fd = service->duplicateRadioFdLocked();
        if (fd == -1) error = errno;
        ScopedLock exit(service->rdsExitLock);
        rdsFd = fd;
        if (fd == -1) {
            runActive = false;
        } else {
            wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        }
    }
    if (fd == -1) ALOGE("RdsThread, dup fd failed: %s", strerror(error));
    return fd;
}

void FMRadioService::RdsThread::relay(int fd) {
    uint8_t data[kReadSize];
    RDSDecoderGroup groups[kMaxGroups];
    int pauseMs = kFirstPauseMs;
    while (keepRunning) {
        waitForSearchEnd();
        if (!keepRunning) break;
        if (!waitForData(fd)) continue;
        const ssize_t length = read(fd, data, sizeof(data));
        if (length < 0 && errno == EINTR) continue;
        if (length <= 0) {
            pause(pauseMs);
            pauseMs = std::min(2 * pauseMs, kLongestPauseMs);
            continue;
        }
        pauseMs = kFirstPauseMs;
        const size_t count = decodeRead(data, static_cast<size_t>(length), groups);
        for (size_t i = 0; i < count; ++i) sendRdsRawData(groups[i]);
    }
}

void FMRadioService::RdsThread::waitForSearchEnd() {
    int error = 0;
    {
        ScopedLock lock(service->seekDoneLock);
        if (service->seeking) {
            error = pthread_cond_timedwait_relative_np(&service->seekDoneCondition,
                                                       &service->seekDoneLock, &kSearchWait);
        }
    }
    if (error != 0) ALOGE("RdsThread, waiting for seeking, error: %d", -error);
}

bool FMRadioService::RdsThread::waitForData(int fd) {
    pollfd polled[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    // A failed poll lets the read report what is wrong with the device.
    if (poll(polled, 2, -1) < 0) return errno != EINTR;
    if (polled[1].revents != 0) {
        drain(wakeFd);
        return false;
    }
    return true;
}

void FMRadioService::RdsThread::pause(int milliseconds) {
    pollfd polled = {wakeFd, POLLIN, 0};
    if (poll(&polled, 1, milliseconds) > 0) drain(wakeFd);
}

size_t FMRadioService::RdsThread::decodeRead(const uint8_t* data, size_t length,
                                             RDSDecoderGroup* groups) {
    ScopedLock lock(decoderLock);
    memcpy(blockBuffer, data, length);
    memset(blockBuffer + length, 0, sizeof(blockBuffer) - length);
    return assembler.add(blockBuffer, length, groups);
}

bool FMRadioService::RdsThread::leave() {
    ScopedLock lock(service->rdsExitLock);
    if (keepRunning) return false;
    runActive = false;
    if (rdsFd != -1) {
        close(rdsFd);
        rdsFd = -1;
    }
    if (wakeFd != -1) {
        close(wakeFd);
        wakeFd = -1;
    }
    pthread_cond_signal(&service->rdsExitCondition);
    return true;
}

}  // namespace android
