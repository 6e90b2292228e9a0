// ServiceHost: the service process of the cross-process figures, the role
// "service" of every benchmark program.
//
// It is what tools/fmradiod does, plus the hooks the figures need: the
// simulated tuner is enabled (two stations with RDS, no RDS written on its
// own until a rate is asked for, seeks that take no time unless held), the real
// FMRadioService is created and added to the service manager as
// "fmradioservice", the binder thread pool serves it, and the main thread
// answers the benchmark's requests (HostProtocol.h). The one difference from
// the production object: binderDied() stamps the time it is entered, then
// does exactly what the service's own does.
//
// The main thread takes itself out of the allocation count (AllocCounter.h):
// the tuner writes and fault settings it makes on the benchmark's behalf
// stand for the kernel driver, not for the service.
#pragma once

#include "common/Children.h"

namespace fmbench {

extern const Role kServiceRole;

// The stations the host's tuner receives; the radio is tuned to the first,
// and a seek from either finds the other.
constexpr unsigned kStationKHz = 98100;
constexpr unsigned kOtherStationKHz = 104600;

}  // namespace fmbench
