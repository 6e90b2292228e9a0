// FMRadioService::RdsThread: reads RDS from the tuner and relays every clean
// group (blocks A, B, C or C', D in order, none of them uncorrectable) to the
// service's client, as 8 bytes: blocks A to D, each low byte first.
// libfmservice/rds/README.md tells how a run reads, pauses, is woken and ends.
//
// enableRds() starts a run with run("RdsThread", -19, 0). A run reads a
// duplicate of the service's radioFd (rdsFd), waits while a search runs, and
// allocates nothing. wake() ends its wait with kWakeSignal (SIGURG); a host
// that handles SIGURG itself must not restart calls in that handler, or a
// close with RDS on waits its 2 s.
//
// Threads and locks: keepRunning is atomic, set by enableRds() and cleared by
// disableRds(), closeFMRadio() and whatever closes the service's radioFd;
// it is tested before every pass, after each wait and before every group
// sent. decoderLock guards blockBuffer and the assembler; the service's
// rdsExitLock guards rdsFd, reader and runActive, and a run that leaves
// closes rdsFd, sets it to -1 and signals rdsExitCondition under it. None is
// held during a wait, the read, or while the client is called.
//
// The thread object holds its service strongly, as the service holds it.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include <utils/Thread.h>

#include "rds/RDSDecoderGroup.h"
#include "rds/RdsGroupAssembler.h"
#include "service/FMRadioService.h"

namespace android {

class FMRadioService::RdsThread : public Thread {
public:
    RdsThread(FMRadioService* service, bool canCallJava);
    ~RdsThread() override;

    // Forgets the data of the latest read and the group being put together.
    void ClearRdsDecoder();
    // Sends one group to the client, unless keepRunning is clear.
    void sendRdsRawData(const RDSDecoderGroup& group);
    // Ends the thread's current wait (for data, for a pause or for a search)
    // so that it tests keepRunning again.
    void wake();
    // Under rdsExitLock: sends kWakeSignal to the thread while a run reads.
    void interruptLocked();

    status_t readyToRun() override;

private:
    friend class FMRadioService;

    static constexpr int kWakeSignal = SIGURG;
    static constexpr size_t kReadSize = 336;
    static constexpr size_t kMaxGroups = (3 + kReadSize / RdsGroupAssembler::kRecordSize) / 4;

    bool threadLoop() override;
    void onFirstRef() override;

    // Stores a duplicate of the service's radioFd in rdsFd; -1 with the error
    // logged when there is none.
    int startReading();
    // Reads while keepRunning is set.
    void relay(int fd);
    // Waits while a search runs; logs a wait that failed or timed out.
    void waitForSearchEnd();
    // Waits `milliseconds` or until wake() was called.
    void pause(int milliseconds);
    // Copies a read into blockBuffer and takes out the groups it completes.
    size_t decodeRead(const uint8_t* data, size_t length, RDSDecoderGroup* groups);
    // Under rdsExitLock: false when keepRunning was set again (go on); else
    // ends the run: closes rdsFd and signals rdsExitCondition.
    bool leave();

    fm_mutex_t decoderLock FM_ACQUIRED_AFTER(FMRadioService::deviceLock);
    sp<FMRadioService> service;
    int rdsFd;
    uint8_t blockBuffer[kReadSize] FM_GUARDED_BY(decoderLock);
    std::atomic<bool> keepRunning;
    RdsGroupAssembler assembler FM_GUARDED_BY(decoderLock);
    // The thread of the run, for interruptLocked(); valid while rdsFd is set.
    pthread_t reader;
    // A run was started and has not yet decided to leave (rdsExitLock):
    // enableRds() starts a run only where none is active.
    bool runActive = false;
};

}  // namespace android
