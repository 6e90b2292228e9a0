// The service's state, as its dump writes it: "key: value" lines.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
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
// {"type":"status","key":value,...}: keys in snake_case (poweredOn becomes
// powered_on), the audio mode as "mono" or "stereo", the tuner's mute as
// "muted" (the name of every other mute in fmradio's output), its
// rxsubchans as a list of words, values that read as integers or as
// true/false as numbers and booleans, the rest strings.
JsonObject serviceStateJson(const StateLines& lines);

// What the tuner said of its reception in a dump: the signal (V4L2's
// 0..65535) and whether it receives stereo. Nothing where the dump has no
// such line: a radio that is not open, a driver that refused the request.
struct Reception {
    uint32_t signal = 0;
    bool stereo = false;
};
std::optional<Reception> receptionOf(const StateLines& lines);

// A signal of the tuner (V4L2's 0..65535) as the percentage v4l2-ctl
// shows, rounded: 65535 is 100, 48000 is 73.
unsigned signalPercent(uint32_t signal);

// The value of `key`, or nothing.
const std::string* findState(const StateLines& lines, std::string_view key);

// Asks the service for its dump (the binder's dump transaction), a call
// bounded by `timeout`.
Status readServiceState(const android::sp<android::IBinder>& service, std::chrono::seconds timeout,
                        StateLines* lines);

}  // namespace fmradio
