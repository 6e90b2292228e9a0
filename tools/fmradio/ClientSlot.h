// Who holds the service's one client slot.
#pragma once

#include <chrono>

#include <binder/IBinder.h>

#include "fmradio/Status.h"

namespace fmradio {

// A failure naming the process while a live process other than this one is
// registered as the service's client; ok when the slot is free, or held by
// a process that has gone.
Status checkClientSlot(const android::sp<android::IBinder>& service, std::chrono::seconds timeout);

}  // namespace fmradio
