// What fmradio status shows: the service's state, with what the tuner
// reports while the radio is open, and, where a session holds the radio,
// what only the session knows. Each fact is shown once: the tuner's
// reading of the frequency and the mute is the truth, and the session's
// setting stands in only where the tuner gave none.
//
// Where the service does not report its state, a line "Service state: not
// available: why" ("state_unavailable" in JSON) stands for its lines.
//
//   text: the service's lines (ServiceState.h), then with a session
//         Frequency and Muted where the tuner did not say, Antenna, RDS and
//         the station's PI, PS and RadioText;
//   JSON: {"type":"status", the service's keys, "session":true|false, then
//         with a session "frequency_khz" and "muted" where the tuner did not
//         say, "antenna", "rds", "pi", "ps", "radiotext"}, null for what the
//         session has not set or the station has not sent.
#pragma once

#include <chrono>

#include <binder/IBinder.h>

#include "fmradio/Printer.h"
#include "fmradio/Status.h"

namespace fmradio {

class Session;

// `session` is null for the service's state alone.
Status showStatus(const android::sp<android::IBinder>& service, std::chrono::seconds timeout,
                  const Session* session, Printer& printer);

}  // namespace fmradio
