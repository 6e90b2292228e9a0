// The interactive mode: commands read line by line from standard input, all
// on one open radio: its own, or, while a session is on, the session's, each
// line going to it as a command of its own would. A prompt is shown when standard input is a terminal.
// Ends at quit, at the end of input or at a Ctrl-C at the prompt (a Ctrl-C
// during a command stops only that command), then lets go of the radio, which
// the service closes. A SIGTERM, and a Ctrl-C while standard input is not a
// terminal, end it at once, also during a command. Lines are read only as
// they are run (Background.h), so input that comes faster waits in its pipe.
#pragma once

#include <memory>

#include <binder/IBinder.h>

#include "fmradio/Session.h"
#include "fmradio/Status.h"

namespace fmradio {

// Fails when the radio could not be opened, or, with an empty
// message (each was reported as it happened), when a command failed;
// interrupted, with an empty message, when a signal ended it but a Ctrl-C
// at the prompt.
Status runInteractive(Session& session);
Status runInteractiveOnSession(const android::sp<android::IBinder>& holder, const Options& options,
                               const std::shared_ptr<Inbox>& inbox, Printer& printer);

}  // namespace fmradio
