// The scan: every station of the band with what it says over RDS.
#pragma once

#include "fmradio/Session.h"
#include "fmradio/Status.h"

namespace fmradio {

// First the search: tunes to the band's start and seeks up, station after
// station, until the search comes back to a station it found before. Where
// the tuner's seek is refused, fails or does not move (vivid's), it makes
// one pass over the band by signal instead (SignalSearch.h). A search that
// finds none fails with "no stations found". Each station comes with the
// signal and stereo the tuner reports on it. Stations weaker than the
// service's threshold are passed either way. Then, unless
// --quick, RDS: switches it on, tunes to each station in turn and reads it
// for up to kRdsListenTime, less once PS and RadioText are whole or when
// no group comes at all; what it shows of them is only what came whole and
// consistent (SegmentedText.h). (RDS comes second because switching it
// makes the service hand the tuner the signal it measures as the seek
// threshold.) Each station is printed as it is read, a row of the table or
// an object; stopped (Ctrl-C), the scan keeps what it has printed and
// prints the stations found but not read, saying so. Either way it ends on
// the frequency it started from. Progress goes to a terminal's standard
// error. With `save`, a whole scan then replaces the presets file with the
// stations found.
Status scanBand(Session& session, const Command& command);

}  // namespace fmradio
