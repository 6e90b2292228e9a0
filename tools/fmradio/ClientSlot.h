// Who holds the service's one client slot.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

#include <binder/IBinder.h>

#include "fmradio/Status.h"

namespace fmradio {

// Who process `pid` is, as one holding the radio ("the fmradio session (pid
// 42)", "`fmradio play 88.9` (pid 42)", "another program, NAME, (pid 42)"),
// and what frees the radio from it.
struct ClientHolder {
    std::string who;
    std::string remedy;
};
ClientHolder describeHolder(pid_t pid);

// A failure naming the process while a live process other than this one is
// registered as the service's client; ok when the slot is free, or held by
// a process that has gone. The service tells only in its state: where it
// does not report that (its dump busy, refused or cut short), nobody can
// tell, the check passes and *unknown says why; the command then works as
// the service's operations let it.
Status checkClientSlot(const android::sp<android::IBinder>& service, std::chrono::seconds timeout,
                       std::string* unknown);

// A failure naming the taker where this process is no longer the service's
// client (another took the radio with --force); ok where it still is, and
// where the service does not say who its client is (to another user).
Status checkStillClient(const android::sp<android::IBinder>& service, std::chrono::seconds timeout);

}  // namespace fmradio
