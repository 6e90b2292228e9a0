// What fmradio status shows: the service's state and, where a session
// holds the radio, what that session set and the station's RDS.
//
//   text: the service's lines (ServiceState.h), then Frequency, Muted,
//         Output, Antenna, RDS and the station's PI, PS and RadioText;
//   JSON: {"type":"status", the service's keys, "session":true|false, then
//         with a session "frequency_khz", "muted", "mode", "antenna", "rds",
//         "pi", "ps", "radiotext"}, null for what the session has not set
//         or the station has not sent.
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
