// The side of fmradio that uses a session holder (Holder.h): finding one,
// and running a command on it.
//
// A command is sent with an OutputSink of this process, whose output the
// holder writes there as it comes; the command's end brings its exit
// status. play and events stay attached until Ctrl-C or SIGTERM, which
// detach them (the session stays on) and end with 0; for another command
// they detach too and end with 128 plus the signal, the holder stopping that
// command as at a Ctrl-C. The holder's end ends the wait with a failure; a
// holder that dropped this process for leaving its output unread (a stopped
// or blocked fmradio), while the session goes on, with Status::cutOff().
#pragma once

#include <chrono>
#include <memory>

#include <binder/IBinder.h>

#include "fmradio/CommandLine.h"
#include "fmradio/Inbox.h"
#include "fmradio/Printer.h"
#include "fmradio/Status.h"

namespace fmradio {

// The holder's binder, or null when no session is on.
android::sp<android::IBinder> findHolder(std::chrono::seconds timeout);

// The command's exit status. In the interactive mode (`interactive`) an
// attached play or events also detaches at the next line or key typed,
// which stays in the inbox, and input waits there while another command
// runs.
int runOnHolder(const android::sp<android::IBinder>& holder, const Options& options,
                std::shared_ptr<Inbox> inbox, Printer& printer, bool interactive = false);

}  // namespace fmradio
