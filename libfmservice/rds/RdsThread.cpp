#define LOG_TAG "FMRadioService_native"

#include "rds/RdsThread.h"

#include <linux/videodev2.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <log/log.h>

#include "service/ScopedLock.h"

namespace android {

namespace {

constexpr timespec kSearchWait = {5, 0};

uint16_t blockAt(const uint8_t* record) {
    return static_cast<uint16_t>(record[1] << 8 | record[0]);
}

}  // namespace

FMRadioService::RdsThread::RdsThread(FMRadioService* service, bool canCallJava)
    : Thread(canCallJava), service(service), rdsFd(-1), keepRunning(false) {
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

status_t FMRadioService::RdsThread::readyToRun() {
    return NO_ERROR;
}

void FMRadioService::RdsThread::onFirstRef() {}

bool FMRadioService::RdsThread::threadLoop() {
    // Made and stored under rdsExitLock: power-off closes radioFd and then
    // tests rdsFd under this lock, so it either finds the duplicate and waits
    // for the thread, or closed radioFd before the duplicate could be made.
    int fd;
    int error = 0;
    {
        ScopedLock lock(service->rdsExitLock);
        fd = service->duplicateRadioFd();
        if (fd == -1) error = errno;
        rdsFd = fd;
    }
    if (fd == -1) {
        ALOGE("RdsThread, dup fd failed: %s", strerror(error));
        return false;
    }

    uint8_t data[kReadSize];
    RDSDecoderGroup groups[kMaxGroups];
    while (keepRunning) {
        waitForSearchEnd();
        if (!keepRunning) break;
        const ssize_t length = read(fd, data, sizeof(data));
        if (length <= 0) continue;
        const size_t count = decodeRead(data, static_cast<size_t>(length), groups);
        for (size_t i = 0; i < count; ++i) sendRdsRawData(groups[i]);
    }
    quit();
    return false;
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

size_t FMRadioService::RdsThread::decodeRead(const uint8_t* data, size_t length,
                                             RDSDecoderGroup* groups) {
    ScopedLock lock(decoderLock);
    memcpy(blockBuffer, data, length);
    memset(blockBuffer + length, 0, sizeof(blockBuffer) - length);
    size_t count = 0;
    for (const uint8_t* record = blockBuffer; record + kRecordSize <= blockBuffer + length;
         record += kRecordSize) {
        if ((record[2] | record[5] | record[8] | record[11]) & V4L2_RDS_BLOCK_ERROR) continue;
        groups[count++] = {blockAt(record), blockAt(record + 3), blockAt(record + 6),
                           blockAt(record + 9)};
    }
    return count;
}

void FMRadioService::RdsThread::quit() {
    ScopedLock lock(service->rdsExitLock);
    if (rdsFd != -1) {
        close(rdsFd);
        rdsFd = -1;
    }
    pthread_cond_signal(&service->rdsExitCondition);
}

}  // namespace android
