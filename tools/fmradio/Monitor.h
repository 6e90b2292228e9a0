// The commands that keep showing what the radio receives until stopped:
// play (the station's RDS as it changes) and events (every event and raw
// RDS group). Both end with success at Ctrl-C and, in the interactive mode,
// at the next line typed (which stays queued); they fail when the service
// goes away.
#pragma once

#include <cstdint>

#include "fmradio/Session.h"
#include "fmradio/Status.h"

namespace fmradio {

Status play(Session& session, uint32_t kHz, bool interactive);
// Tunes first when `tune` is set; switches RDS on.
Status watchEvents(Session& session, bool tune, uint32_t kHz, bool interactive);

}  // namespace fmradio
