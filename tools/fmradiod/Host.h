// The host process of the FM radio service.
//
// runHost() blocks SIGTERM and SIGINT (before any thread starts, so that
// every thread inherits the mask), fills the property store from the
// options, makes sure no other process serves "fmradioservice", starts the
// binder thread pool, calls FMRadioServiceInstantiate(), checks that the
// service is registered and waits for one of the two signals; then it
// withdraws the service's socket and ends the process.
#pragma once

#include "fmradiod/HostOptions.h"

namespace fmradiod {

// The exit status: 0 after a clean stop, 1 when the service is served
// already or could not be registered, 2 for a property that cannot be set.
int runHost(const HostOptions& options);

}  // namespace fmradiod
