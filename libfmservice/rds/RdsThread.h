// FMRadioService::RdsThread: reads RDS from the tuner and relays every clean
// group to the service's client.
//
// Each run (enableRds() starts it with run("RdsThread", -19, 0)) duplicates
// the service's radioFd into rdsFd and loops while keepRunning is set:
// - while a search runs, it waits for its end, at most 5 s per pass;
// - one blocking read of up to 336 bytes, whatever blocks have arrived (a
//   driver's poll() may report the device readable when it is not, so the
//   read itself is the wait); its records go to the RdsGroupAssembler, which
//   carries a partial group over to the next read and completes a group only
//   from blocks A, B, C or C', D in order, none of them uncorrectable;
// - every completed group goes to the client as 8 bytes, blocks A to D, each
//   low byte first;
// - a read that returns nothing or fails (but for EINTR) is followed by a
//   pause, 10 ms doubling up to 640 ms and reset by the next data, which a
//   wake-up ends early: a device that keeps failing (EBUSY while another
//   open file takes the RDS) costs no spinning.
//
// Waking: wake() sends the thread kWakeSignal (SIGURG) with pthread_kill(),
// which ends its read or pause with EINTR: the library installs a handler
// that does nothing, without SA_RESTART, where the signal still has its
// default disposition or is ignored (as a parent's ignore, inherited across
// exec, leaves it: an ignored signal ends no read). A host that handles
// SIGURG itself must not restart calls in that handler, or a close with RDS
// on waits its 2 s. Each run unblocks the signal in its own thread. SIGURG is ignored by default and
// raised by the kernel only for a socket's out-of-band data to the socket's
// owner, so no host expects it otherwise. A signal that lands between the
// thread's test of keepRunning and its read is lost; power-off, which waits
// for the thread after closeFMRadio(), therefore sends it again every 10 ms
// while keepRunning is clear. disableRds() sends it once: a thread that missed
// it leaves at its next block or at the close.
//
// Before it leaves, it tests keepRunning once more under rdsExitLock and goes
// on if enableRds() set it again. Leaving, it closes rdsFd, sets it to -1 and
// signals the service's rdsExitCondition, all under rdsExitLock.
// threadLoop() returns false, so a later run() starts a fresh pass over a
// fresh duplicate.
//
// Threads and locks: keepRunning is atomic, set by enableRds() and cleared by
// disableRds() and closeFMRadio(), which then call wake(), and by whatever
// closes the service's radioFd (power-off, a refused open after a transmit
// open, a new open), which interrupts the thread: its duplicate would
// otherwise outlive the radio's descriptor. It is tested before
// every pass, after each wait and before every group sent. decoderLock guards
// blockBuffer and the assembler; the service's rdsExitLock guards rdsFd,
// reader and runActive. None is held during a wait, the read, or while the
// client is called, and the loop allocates nothing.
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
    static constexpr size_t kMaxGroups =
        (3 + kReadSize / RdsGroupAssembler::kRecordSize) / 4;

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
