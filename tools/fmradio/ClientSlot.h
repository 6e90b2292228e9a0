// Who holds the service's one client slot.
#pragma once

#include <chrono>
#include <string>

#include <binder/IBinder.h>

#include "fmradio/Status.h"

namespace fmradio {

// A failure naming the process while a live process other than this one is
// registered as the service's client; ok when the slot is free, or held by
// a process that has gone. The service tells only in its state: where it
// does not report that (its dump busy, refused or cut short), nobody can
// tell, the check passes and *unknown says why; the command then works as
// the service's operations let it.
Status checkClientSlot(const android::sp<android::IBinder>& service, std::chrono::seconds timeout,
                       std::string* unknown);

}  // namespace fmradio
