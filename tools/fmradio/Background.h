// The helper threads of fmradio, feeding the session's Inbox.
//
// Interrupts: SIGINT and SIGTERM become Interrupt items (their `value` the
// signal), so that a command stops where it waits and keeps what it has
// printed. The signals are blocked in the calling thread and so in
// every thread started after it (binder threads included); call
// startInterrupts() in main before any thread exists.
//
// A binder call cannot be abandoned once made, and a write to standard
// output or error blocks for as long as its reader reads nothing; so while
// one of them is under way (a PendingCall or a PendingWrite exists, on any
// thread) the signal thread ends the process instead: once a call has
// outlasted its bound, with status 1 and a message naming what did not
// answer, and once a call or write goes on for kGrace after a signal, with
// 128 plus the signal's number. A signal counts from its arrival until the
// command it stopped has ended and the process carries on
// (carryOnAfterInterrupt()); a process that ends after a signal ends within
// kGrace whatever its output does. Either way the process ends with the
// exit_group system call (a sanitizer's _exit() would flush stdio first):
// the peer sees the connection close, and the service closes the radio of a
// client that has gone. `json` says whether those last words also go to
// standard output as an error object; they are written from a thread of
// their own and given up where the output does not take them.
//
// Input: the lines of standard input become Line items, then EndOfInput.
// Lines longer than kMaxLineLength are cut there. Or, for a LineEditor,
// each byte becomes a Key item, then EndOfInput. Input is read only as it
// is taken: the reader waits while kMaxQueuedLines lines (kMaxQueuedKeys
// keys) wait in the inbox, so that input that comes faster than its
// commands run stays in its pipe.
//
// The threads run until the process ends.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fmradio/Inbox.h"

namespace fmradio {

constexpr size_t kMaxLineLength = 4096;
constexpr size_t kMaxQueuedLines = 4;
constexpr size_t kMaxQueuedKeys = 4096;

void startInterrupts(std::shared_ptr<Inbox> inbox, bool json);
// The signal (SIGINT or SIGTERM) that came since startInterrupts() or the
// last carryOnAfterInterrupt(); 0 for none.
int interruptSignal();
// The command that a signal stopped has ended, and the process goes on
// (the interactive mode's prompt): later calls and writes may take their
// time again.
void carryOnAfterInterrupt();
void startReadingLines(std::shared_ptr<Inbox> inbox, int fd);
void startReadingKeys(std::shared_ptr<Inbox> inbox, int fd);

// A step the process may be ended in while it lasts (see above).
class PendingStep {
public:
    ~PendingStep();
    PendingStep(const PendingStep&) = delete;
    PendingStep& operator=(const PendingStep&) = delete;

protected:
    // `bound` zero: no bound of its own, only the signals'.
    PendingStep(std::string peer, std::chrono::seconds bound);

private:
    const uint64_t mId;
};

// Marks the binder call made in its scope, to `peer` ("the FM radio service
// (fmradioservice)").
class PendingCall : public PendingStep {
public:
    PendingCall(std::string peer, std::chrono::seconds bound) : PendingStep(std::move(peer), bound) {}
};

// Marks a write to this process's standard output or error made in its scope.
class PendingWrite : public PendingStep {
public:
    PendingWrite() : PendingStep({}, std::chrono::seconds(0)) {}
};

}  // namespace fmradio
