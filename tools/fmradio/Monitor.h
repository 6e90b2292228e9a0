// The commands that keep showing what the radio receives until stopped:
// play (the station's RDS as it changes, and after kNoRdsNotice without
// any RDS group a note that there is none) and events (every event and raw
// RDS group). Both end with success at Ctrl-C and, in the interactive mode,
// at the next line typed (which stays queued); they fail when the service
// goes away.
#pragma once

#include <cstdint>

#include "fmradio/Session.h"
#include "fmradio/Status.h"

namespace fmradio {

// Tunes first when `tune` is set (play: to what the session is tuned to
// otherwise); switches RDS on.
Status play(Session& session, bool tune, uint32_t kHz, bool interactive);
Status watchEvents(Session& session, bool tune, uint32_t kHz, bool interactive);

// The start of each, for a session holder that then shows the receiver's
// output to an attached fmradio; `hint` says how it stops.
Status startPlaying(Session& session, bool tune, uint32_t kHz, const char* hint);
Status startEvents(Session& session, bool tune, uint32_t kHz);

}  // namespace fmradio
