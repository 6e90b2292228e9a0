// The host process of the FM radio service.
//
// runHost() blocks SIGTERM and SIGINT (before any thread starts, so that
// every thread inherits the mask), fills the property store from the
// options, starts the binder thread pool, calls FMRadioServiceInstantiate(),
// checks that "fmradioservice" is registered and waits for one of the two
// signals; then it ends the process.
#pragma once

#include "fmradiod/HostOptions.h"

namespace fmradiod {

// The exit status: 0 after a clean stop, 1 when the service could not be
// registered, 2 for a property that cannot be set.
int runHost(const HostOptions& options);

}  // namespace fmradiod
