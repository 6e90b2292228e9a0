// The service's state, as its dump writes it: "key: value" lines.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <binder/IBinder.h>

#include "fmradio/Printer.h"
#include "fmradio/Status.h"

namespace fmradio {

using StateLines = std::vector<std::pair<std::string, std::string>>;

// The "key: value" lines of a dump, in order; keys and values without the
// blanks around them. Lines without a colon are kept with an empty value.
StateLines parseServiceState(std::string_view dump);

// Aligned "Label:  value" lines for people: the service's keys get names and
// their values words (yes/no, mono/stereo, the frequency unit); other keys
// are shown as they are. All through printable().
std::string formatServiceState(const StateLines& lines);
// {"type":"status","key":value,...}: values that read as integers or as
// true/false become numbers and booleans, the rest strings.
JsonObject serviceStateJson(const StateLines& lines);

// Asks the service for its dump (the binder's dump transaction).
Status readServiceState(const android::sp<android::IBinder>& service, StateLines* lines);
// ... and prints it.
Status showServiceState(const android::sp<android::IBinder>& service, Printer& printer);

}  // namespace fmradio
