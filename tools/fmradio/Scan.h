// The scan: every station of the band with what it says over RDS.
#pragma once

#include "fmradio/Session.h"
#include "fmradio/Status.h"

namespace fmradio {

// First the search: tunes to the band's start and seeks up, station after
// station, until the search comes back to a station it found before. Then
// RDS: switches it on, tunes to each station in turn and reads it for up to
// kRdsListenTime, less once PS and RadioText are complete. (RDS comes second
// because switching it makes the service hand the tuner the signal it
// measures as the seek threshold.) Prints each station as it is read with
// --json, and the table at the end without; progress goes to a terminal's
// standard error.
Status scanBand(Session& session);

}  // namespace fmradio
