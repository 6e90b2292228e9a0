// The two helper threads of fmradio, both feeding the session's Inbox.
//
// Interrupts: SIGINT and SIGTERM become Interrupt items, so that a command
// stops where it waits and the radio is still closed properly. The signals
// are blocked in the calling thread and so in every thread started after it
// (binder threads included); call startInterrupts() first thing in main,
// before any thread exists.
//
// Input: the lines of standard input become Line items, then EndOfInput.
// Lines longer than kMaxLineLength are cut there.
//
// Both threads run until the process ends.
#pragma once

#include <cstddef>
#include <memory>

#include "fmradio/Inbox.h"

namespace fmradio {

constexpr size_t kMaxLineLength = 4096;

void startInterrupts(std::shared_ptr<Inbox> inbox);
void startReadingLines(std::shared_ptr<Inbox> inbox, int fd);

}  // namespace fmradio
