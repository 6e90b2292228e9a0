// `survey`: the signal across the band. It steps the band's 100 kHz
// channels as the search by signal does (SignalSearch.h, through
// Session::scanBySignal), so the stations that search finds are the ones it
// marks, and shows what the tuner reported on each channel: a chart for
// people (SignalChart.h) or, with --json, a {"type":"survey",
// "frequency_khz":...,"signal":...,"signal_percent":...,"stereo":...}
// object a channel as it is read, for plotting elsewhere (as xawtv's radio
// -S writes a map for gnuplot). The signal is the service's own answer, its
// state (the dump), so it needs no query of its own. Progress goes to a
// terminal's standard error; stopped with Ctrl-C it charts what it read. A
// session is tuned back to where it was.
#pragma once

#include "fmradio/Session.h"
#include "fmradio/Status.h"

namespace fmradio {

Status surveyBand(Session& session);

}  // namespace fmradio
