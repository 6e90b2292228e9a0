// The helper threads of fmradio, feeding the session's Inbox.
//
// Interrupts: SIGINT and SIGTERM become Interrupt items (their `value` the
// signal), so that a command stops where it waits and keeps what it has
// printed. The signals are blocked in the calling thread and so in
// every thread started after it (binder threads included); call
// startInterrupts() in main before any thread exists.
//
// A binder call cannot be abandoned once made, so while one is under way
// (a PendingCall exists) the same thread ends the process instead: once the
// call has outlasted its bound, with status 1 and a message naming what did
// not answer, and once it goes on for kGrace after a signal (also one that
// came just before the call and waits in the inbox untaken), with 128 plus
// the signal's number. Either way the process ends with _exit(): the peer
// sees the connection close, and the service closes the radio of a client
// that has gone. `json` says whether those last words also go to standard
// output as an error object.
//
// Input: the lines of standard input become Line items, then EndOfInput.
// Lines longer than kMaxLineLength are cut there. Or, for a LineEditor,
// each byte becomes a Key item, then EndOfInput.
//
// The threads run until the process ends.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "fmradio/Inbox.h"

namespace fmradio {

constexpr size_t kMaxLineLength = 4096;

void startInterrupts(std::shared_ptr<Inbox> inbox, bool json);
// Whether SIGINT or SIGTERM has come since startInterrupts().
bool interruptRequested();
void startReadingLines(std::shared_ptr<Inbox> inbox, int fd);
void startReadingKeys(std::shared_ptr<Inbox> inbox, int fd);

// Marks the binder call made in its scope, to `peer` ("the FM radio service
// (fmradioservice)"), as one the process may be ended in.
class PendingCall {
public:
    PendingCall(std::string peer, std::chrono::seconds bound);
    ~PendingCall();
    PendingCall(const PendingCall&) = delete;
    PendingCall& operator=(const PendingCall&) = delete;
};

}  // namespace fmradio
