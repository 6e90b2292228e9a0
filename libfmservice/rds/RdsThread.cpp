#define LOG_TAG "FMRadioService_native"

#include "rds/RdsThread.h"

#include <signal.h>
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

void ignoreWakeSignal(int) {}

// strerror()'s text without its buffer that every thread shares. strerror_r()
// is the GNU function (returns the text) or the XSI one (fills the buffer).
[[maybe_unused]] const char* errorText(const char* gnu, const char* /*buffer*/) {
    return gnu;
}
[[maybe_unused]] const char* errorText(int xsi, const char* buffer) {
    return xsi == 0 ? buffer : "Unknown error";
}

// Once per process: a host's own handler of the signal is left alone. An
// ignore is no handler of the host's: a parent's SIG_IGN survives exec, and
// an ignored signal would end no read. (SIGURG's default is to ignore it, so
// the programs the host starts see no difference: exec resets a handler to
// that default.)
void installWakeHandler(int signal) {
    static const bool installed = [signal] {
        struct sigaction current = {};
        if (sigaction(signal, nullptr, &current) != 0 ||
            (current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN)) {
            return false;
        }
        struct sigaction action = {};
        action.sa_handler = ignoreWakeSignal;  // no SA_RESTART: the read ends with EINTR
        sigemptyset(&action.sa_mask);
        return sigaction(signal, &action, nullptr) == 0;
    }();
    (void)installed;
}

}  // namespace

FMRadioService::RdsThread::RdsThread(FMRadioService* service, bool canCallJava)
    : Thread(canCallJava), service(service), rdsFd(-1), keepRunning(false), reader() {
    installWakeHandler(kWakeSignal);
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
        interruptLocked();
    }
    // The wait for a search's end is on the service's condition.
    ScopedLock lock(service->seekDoneLock);
    pthread_cond_broadcast(&service->seekDoneCondition);
}

void FMRadioService::RdsThread::interruptLocked() {
    // The thread cannot end before leave() has cleared rdsFd under the same lock.
    if (rdsFd != -1) pthread_kill(reader, kWakeSignal);
}

// In the new thread, before each run: a host that blocks signals in its
// threads does not block this one's wake-up.
status_t FMRadioService::RdsThread::readyToRun() {
    sigset_t wakeSignal;
    sigemptyset(&wakeSignal);
    sigaddset(&wakeSignal, kWakeSignal);
    pthread_sigmask(SIG_UNBLOCK, &wakeSignal, nullptr);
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
// closed radioFd before the duplicate could be made.
int FMRadioService::RdsThread::startReading() {
    int fd;
    int error = 0;
    {
        ScopedLock device(service->deviceLock);
        fd = service->duplicateRadioFdLocked();
        if (fd == -1) error = errno;
        ScopedLock exit(service->rdsExitLock);
        rdsFd = fd;
        reader = pthread_self();
        if (fd == -1) runActive = false;
    }
    if (fd == -1) {
        char buffer[256] = "";
        ALOGE("RdsThread, dup fd failed: %s",
              errorText(strerror_r(error, buffer, sizeof buffer), buffer));
    }
    return fd;
}

void FMRadioService::RdsThread::relay(int fd) {
    uint8_t data[kReadSize];
    RDSDecoderGroup groups[kMaxGroups];
    int pauseMs = kFirstPauseMs;
    while (keepRunning) {
        waitForSearchEnd();
        if (!keepRunning) break;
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

void FMRadioService::RdsThread::pause(int milliseconds) {
    // Ended early, with EINTR, by the wake-up signal.
    const timespec wait = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    nanosleep(&wait, nullptr);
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
    pthread_cond_signal(&service->rdsExitCondition);
    return true;
}

}  // namespace android
