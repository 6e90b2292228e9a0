// Stepping the band: tunes to each frequency from the band's low edge to
// its high one, a fixed step apart, and reads the signal the tuner reports
// there. Unlike the tuner's seek, which passes stations below the seek
// threshold without a trace, it sees every frequency; what it reads is the
// service's own answer, its state (the dump's signal and rxsubchans lines),
// so it needs no query of its own. survey charts it.
#pragma once

#include <cstdint>
#include <functional>

#include "fmradio/Session.h"
#include "fmradio/SignalSample.h"
#include "fmradio/Status.h"

namespace fmradio {

constexpr uint32_t kBandStepKHz = 100;

// Calls `onSample` at each step, in order; a frequency whose signal the
// tuner does not report is left out. Stops at Ctrl-C (interrupted) and at a
// tune that fails.
Status stepBand(Session& session, uint32_t stepKHz, const std::function<void(const SignalSample&)>& onSample);

}  // namespace fmradio
