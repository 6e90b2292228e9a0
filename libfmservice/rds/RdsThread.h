// FMRadioService::RdsThread: reads RDS from the tuner and relays every clean
// group to the service's client.
//
// Each run (enableRds() starts it with run("RdsThread", -19, 0)) duplicates
// the service's radioFd into rdsFd and loops while keepRunning is set:
// - while a search runs, it waits for its end, at most 5 s per pass;
// - one blocking read of up to 336 bytes, taken as 12-byte group records of
//   four v4l2_rds_data (lsb, msb, block byte), blocks A to D by position;
//   bytes after the last whole record are ignored;
// - a group with V4L2_RDS_BLOCK_ERROR on any block is dropped; every other
//   goes to the client as 8 bytes, blocks A to D, each low byte first.
// Leaving the loop, it closes rdsFd, sets it to -1 and signals the service's
// rdsExitCondition, all under rdsExitLock. threadLoop() returns false, so a
// later run() starts a fresh pass over a fresh duplicate.
//
// Threads and locks: keepRunning is atomic, set and cleared by binder threads
// and tested before every pass, after the wait for a search and before every
// group sent. decoderLock guards blockBuffer; the service's rdsExitLock
// guards rdsFd. Neither is held during the read or while the client is
// called, and the loop allocates nothing.
//
// The thread object holds its service strongly, as the service holds it.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include <utils/Thread.h>

#include "rds/RDSDecoderGroup.h"
#include "service/FMRadioService.h"

namespace android {

class FMRadioService::RdsThread : public Thread {
public:
    RdsThread(FMRadioService* service, bool canCallJava);
    ~RdsThread() override;

    // Forgets the data of the latest read.
    void ClearRdsDecoder();
    // Sends one group to the client, unless keepRunning is clear.
    void sendRdsRawData(const RDSDecoderGroup& group);

    status_t readyToRun() override;

private:
    friend class FMRadioService;

    static constexpr size_t kReadSize = 336;
    static constexpr size_t kRecordSize = 12;
    static constexpr size_t kMaxGroups = kReadSize / kRecordSize;

    bool threadLoop() override;
    void onFirstRef() override;

    // Waits while a search runs; logs a wait that failed or timed out.
    void waitForSearchEnd();
    // Copies a read into blockBuffer and takes out its clean groups.
    size_t decodeRead(const uint8_t* data, size_t length, RDSDecoderGroup* groups);
    void quit();

    pthread_mutex_t decoderLock;
    sp<FMRadioService> service;
    int rdsFd;
    uint8_t blockBuffer[kReadSize];
    std::atomic<bool> keepRunning;
};

}  // namespace android
