// The session holder: `fmradio on [FREQ]`.
//
// startHolder() forks the holder and waits for it to say whether the session
// is on; the parent prints nothing of its own and exits with the holder's
// verdict. The holder leaves the terminal's session (setsid, SIGHUP ignored,
// standard streams on /dev/null once it is on), so that closing the terminal
// does not end it, and becomes the service's one client: it powers the
// tuner on, opens the radio, switches RDS on, tunes to FREQ, and publishes "fmradio.session"
// (ControlService.h) for the commands of other fmradio processes, which it
// runs one at a time on its one open radio, keeping every setting and the
// latest RDS.
//
// It ends at `fmradio off` and at SIGTERM or SIGINT, and when the service
// dies. It withdraws its name first, so that later commands find no session
// and run one-shot; tells an attached play or events that the session has
// ended and waits, a bounded time, for it to go, since its own end would
// drop that output unread; the service closes the radio as its client goes.
//
// Call before any thread exists: the fork copies only the calling thread.
#pragma once

#include "fmradio/CommandLine.h"

namespace fmradio {

int startHolder(const Options& options);

}  // namespace fmradio
