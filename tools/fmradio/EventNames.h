// The names of the service's event codes, as the events command prints them.
#pragma once

#include <string>

namespace fmradio {

// "SET_FM_FREQ" for 11 (NOTIFY_SET_FM_FREQ); "EVENT_16" for a code the
// service does not send.
std::string eventName(int event);

// Whether the event's value is a frequency in kHz (get, set and seek).
bool eventCarriesFrequency(int event);

}  // namespace fmradio
