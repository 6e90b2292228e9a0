// `survey`: the signal across the band, stepped 100 kHz at a time
// (BandStep.h), as a chart for people (SignalChart.h) or, with --json, a
// {"type":"survey","frequency_khz":...,"signal":...,"stereo":...} object a
// step as it is read, for plotting elsewhere (as xawtv's radio -S writes a
// map for gnuplot). Progress goes to a terminal's standard error. Stopped
// with Ctrl-C it charts what it read. A session is tuned back to where it
// was.
#pragma once

#include "fmradio/Session.h"
#include "fmradio/Status.h"

namespace fmradio {

Status surveyBand(Session& session);

}  // namespace fmradio
