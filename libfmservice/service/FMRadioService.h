// FMRadioService: the FM radio service, one per host process, registered as
// "fmradioservice" by FMRadioServiceInstantiate().
//
// It drives the tuner behind "/dev/radio0" through V4L2 requests and reports
// to its one registered client. Every operation answers its binder call at
// once with a bool; the outcome, and any value read, reach the client as one
// event (notify(event, 0, status, value), status 0 success, 1 failure). RDS
// groups read by the RdsThread reach it as 8 raw bytes; the one-byte packet
// {0} ("empty RDS packet") tells it the RDS state was reset.
//
// Threads:
// - binder threads call the operations, and binderDied() when the client dies;
// - the object is its own worker thread ("FMRadioService", priority -19):
//   seekFM() queues a searchStation(), the blocking seek, and starts the
//   worker unless it runs; the worker takes queued jobs until none is left;
// - the RdsThread ("RdsThread", priority -19), started by enableRds().
//
// Locks (pthread mutexes). Where one is taken under another, the order is:
//   clientLinkLock -> clientLock       (a registration swaps the client)
//   clientLock -> workerLock           (a listener in this process calls
//                                       seekFM() from event 12)
//   deviceLock -> rdsExitLock          (the RdsThread stores its duplicate
//                                       of radioFd; enableRds() sets the
//                                       run flag; closing radioFd wakes the
//                                       RdsThread)
//   deviceLock -> decoderLock          (enableRds() creates the RdsThread,
//                                       which clears its block buffer)
// No other lock is taken while one is held.
// - deviceLock guards the device state (radioFd, poweredOn, radioOpen,
//   freqUnitsPerMHz, boundedSeekOnly, audioMode) and rdsThread; the operations make their
//   device requests under it, so radioFd names the tuner for as long as a
//   request uses it. It is never held while calling the client, during the
//   blocking seek, or while powerOffChip() waits for the RdsThread.
// - workerLock guards the worker's job (pendingOperation, workerStarted) and
//   the search asked for (searchRequested, seekUpward).
// - clientLock guards every call on `client` and its replacement. A client in
//   this process is called synchronously under it, so it must not call back
//   in; seekFM() from event 12, which only queues the next search, may (an
//   event that call raises follows the one under way).
// - clientLinkLock serialises registrations and the death link that goes with
//   them (linkedClient).
// - seekDoneLock guards `seeking`; seekDoneCondition is signalled when a search ends.
// - rdsExitLock guards the RdsThread's rdsFd; rdsExitCondition is signalled
//   when the RdsThread quits.
// - the RdsThread's decoderLock guards its block buffer.
//
// Ownership: the service holds its client and its RdsThread strongly, and the
// RdsThread holds the service, so once RDS was enabled the two keep each
// other alive. The descriptor in radioFd belongs to the device state: it is
// closed by power-off, by a failed opening, when a transmit-open radio is
// closed or refused, before a new open replaces it, and in the destructor;
// each close but the destructor's also tells the RdsThread to stop.
#pragma once

#include <pthread.h>
#include <sys/types.h>

#include <cstdint>
#include <vector>

#include <binder/IBinder.h>
#include <utils/Thread.h>

#include "interfaces/Export.h"
#include "interfaces/IFMRadioService.h"
#include "service/ThreadSafety.h"

namespace android {

// Creates the service and adds it to the service manager as "fmradioservice".
FM_EXPORT void FMRadioServiceInstantiate();

class FMRadioService : public BnFMRadioService, public Thread, public IBinder::DeathRecipient {
public:
    class RdsThread;

    FMRadioService();
    ~FMRadioService() override;

    // IFMRadioService.
    void setFMRadioClient(const sp<IFMRadioClient>& client) override;
    bool powerOnChip() override;
    bool powerOffChip() override;
    bool openFMRadio() override;
    bool closeFMRadio() override;
    bool openFMRadioTx() override;
    bool getFMBand() override;
    bool setFMBand(RADIO_BAND band) override;
    bool setEmphasisFilter(EMPHASIS_FILTER filter) override;
    bool getFMAudioMode() override;
    bool setFMAudioMode(AUDIO_MODE mode) override;
    bool isMuteFM() override;
    bool setFMMute(MUTE_MODE mode) override;
    bool setRdsCallback(unsigned int enable) override;
    bool getFMFreq() override;
    bool setFMFreq(unsigned int freq) override;
    bool setFMOutputMode(unsigned int mode) override;
    bool seekFM(int arg, SEEK_DIRECTION direction) override;
    bool stopSeekFM() override;
    bool getFMVolume() override;
    bool setFMVolume(unsigned int volume) override;
    bool getFMRssiLevel() override;
    bool setFMRssiThreshold(unsigned int threshold) override;
    bool enableRds() override;
    bool disableRds() override;
    bool setAntenna(unsigned int antenna) override;

    // Writes the state as "key: value" lines: device (open/closed), poweredOn,
    // radioOpen, freqUnitsPerMHz, audioMode, seekRssiThreshold, seeking,
    // rdsThread (none/stopped/running), client (registered/none; a client
    // that has died is none). To a caller of the host's own uid or root it
    // also names the process that registered a live client: clientPid and
    // clientUid. While the radio is open it adds what the tuner answers:
    // frequencyKHz, signal, rxsubchans (mono, stereo, rds or none) and mute
    // (true/false); a line whose request the driver refuses is left out.
    status_t dump(int fd, const Vector<String16>& args) override;

    // The client's death: closes the radio as closeFMRadio() does.
    void binderDied(const wp<IBinder>& who) override;

    // The worker's job for seekFM(): seeks, reports event 12, resets RDS.
    void searchStation();
    // The one path for events and raw data to the client; dropped without one.
    void notifyClient(int event, int arg1, int status, int value);
    // The same, only while `expected` is still the registered client.
    void notifyClientIfStill(const sp<IFMRadioClient>& expected, int event, int arg1, int status,
                             int value);
    void sendRdsRawData(const char* data, int length);

    // Not on the binder interface and called by nothing here; each returns true.
    bool enableBTPower();
    bool disableBTPower();
    bool initFMRadio();
    bool deinitFMRadio();

protected:
    status_t readyToRun() override;
    // Runs the queued job; returns false once none is left, and then the
    // worker ends.
    bool threadLoop() override;

private:
    // Tests hold the service's locks through it to stop a thread where an
    // interleaving needs it.
    friend class FMRadioServiceLocks;

    using Operation = void (FMRadioService::*)();

    // The outcome of opening the tuner; every failure leaves radioFd at -1.
    enum class DeviceOpen { Opened, OpenFailed, CapabilityFailed, NotATuner, TunerFailed };

    void onFirstRef() override;

    DeviceOpen openDeviceLocked() FM_REQUIRES(deviceLock);
    // Closes radioFd and tells the RdsThread, which reads a duplicate, to stop.
    void closeRadioFdLocked() FM_REQUIRES(deviceLock);
    sp<IFMRadioClient> currentClient();

    // An event for the client: any client registered, or only `expected`.
    struct PendingEvent {
        sp<IFMRadioClient> expected;
        bool anyClient;
        int event, arg1, status, value;
    };
    void deliverEvent(PendingEvent pending);
    // Tells the analysis what it cannot see: this thread holds clientLock,
    // taken further up its stack by the deliverEvent() it is inside.
    void clientLockHeldByDelivery() const FM_ASSERT_CAPABILITY(clientLock) {}
    void waitForRdsThreadExit(RdsThread& thread);
    sp<RdsThread> currentRdsThread();
    // Clears the RdsThread's decoding state and sends the empty RDS packet.
    void resetRdsState(RdsThread& thread);
    // For the RdsThread: a duplicate of radioFd, or -1 with errno set.
    int duplicateRadioFdLocked() FM_REQUIRES(deviceLock);
    // Clears `seeking` and wakes the RdsThread waiting for the search's end.
    void searchEnded();
    // Sends event 12, the search's outcome; from then on a seekFM() asks for
    // the next search, also one made by the listener of that event.
    void reportSearch(int status, int value);

    // Queues `job`; true when the caller must then start the worker, false
    // when a running worker takes it before it ends.
    bool queueJobLocked(Operation job) FM_REQUIRES(workerLock);
    // Starts the worker, first waiting for the end of one that has taken its
    // last job; false when no thread can be made (the job is then dropped).
    bool startWorker();

    static uint32_t toTunerUnits(uint32_t kHz, uint32_t unitsPerMHz);
    static uint32_t toKHz(uint32_t tunerUnits, uint32_t unitsPerMHz);

    sp<IFMRadioClient> client FM_GUARDED_BY(clientLock);
    fm_mutex_t clientLock FM_ACQUIRED_BEFORE(workerLock);
    sp<RdsThread> rdsThread FM_GUARDED_BY(deviceLock);
    Operation pendingOperation FM_GUARDED_BY(workerLock) = nullptr;
    uint32_t freqUnitsPerMHz FM_GUARDED_BY(deviceLock) = 0;
    // The tuner's hardware seek stops at the band's edge and cannot wrap.
    bool boundedSeekOnly FM_GUARDED_BY(deviceLock) = false;
    int radioFd FM_GUARDED_BY(deviceLock) = -1;
    bool poweredOn FM_GUARDED_BY(deviceLock) = false;
    bool radioOpen FM_GUARDED_BY(deviceLock) = false;
    bool seekUpward FM_GUARDED_BY(workerLock) = false;
    int32_t audioMode FM_GUARDED_BY(deviceLock) = 1;
    int32_t seekRssiThreshold = 0;
    fm_mutex_t rdsExitLock;
    pthread_cond_t rdsExitCondition;
    bool seeking FM_GUARDED_BY(seekDoneLock) = false;
    fm_mutex_t seekDoneLock;
    pthread_cond_t seekDoneCondition;

    // Events raised by a listener in this process while it is being called
    // (see deliverEvent); guarded by clientLock.
    std::vector<PendingEvent> deferredEvents FM_GUARDED_BY(clientLock);

    // Who registered `client`, for dump(); guarded by clientLock.
    pid_t clientPid FM_GUARDED_BY(clientLock) = 0;
    uid_t clientUid FM_GUARDED_BY(clientLock) = 0;

    fm_mutex_t deviceLock FM_ACQUIRED_BEFORE(rdsExitLock);
    fm_mutex_t clientLinkLock FM_ACQUIRED_BEFORE(clientLock);
    // The binder whose death link is in place: the last non-null client.
    sp<IBinder> linkedClient FM_GUARDED_BY(clientLinkLock);

    fm_mutex_t workerLock;
    // A worker was started and has not yet found its queue empty.
    bool workerStarted FM_GUARDED_BY(workerLock) = false;
    // A search was asked for and has not yet reported its outcome.
    bool searchRequested FM_GUARDED_BY(workerLock) = false;
};

}  // namespace android
