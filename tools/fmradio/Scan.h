// The scan: every station of the band with what it says over RDS.
#pragma once

#include "fmradio/Session.h"
#include "fmradio/Status.h"

namespace fmradio {

// Tunes to the band's start, switches RDS on and seeks up, station after
// station, until the search comes back to a station it found before. On
// each station it reads RDS for up to kRdsListenTime, less once PS and
// RadioText are complete. Prints each station as found with --json, and the
// table at the end without; progress goes to a terminal's standard error.
Status scanBand(Session& session);

}  // namespace fmradio
