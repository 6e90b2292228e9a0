// The search by signal: how fmradio finds stations where the tuner's
// hardware seek does not (it is refused, fails, or reports success without
// moving, as vivid's does). It steps the band's 100 kHz channels, tuning to
// each and reading the signal the tuner reports there, as fmscan and
// xawtv's radio do.
//
// A channel holds a station where its signal is at or above the threshold
// and is a peak: higher than that of the channel below and at least that
// of the channel above (outside the band counts as 0). A real tuner also
// hears a strong station on the channels beside it; the peak is where the
// station is, and a plateau counts once, at its lowest channel. So a
// channel whose signal is 0 is never a station, nor is a station listed
// twice.
//
// The threshold is on the tuner's own scale, V4L2's 0..65535: the service
// hands its seek threshold (fm.rx.seek.rssi) to the tuner as a signal
// value, and a hardware seek stops at a station as strong as that, so the
// search by signal stops where a working hardware seek would.
//
// Pure logic over a Probe, so that it can be tested without a radio.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "fmradio/ServiceState.h"
#include "fmradio/Status.h"

namespace fmradio {

constexpr uint32_t kChannelKHz = 100;

// What a search by signal does with the radio.
class SignalProbe {
public:
    virtual Status tune(uint32_t kHz) = 0;
    // What the tuner reports at the frequency tuned; a reception of 0
    // where it reports nothing.
    virtual Status reception(Reception* reception) = 0;

protected:
    ~SignalProbe() = default;
};

struct FoundStation {
    uint32_t frequencyKHz = 0;
    Reception reception;
};

// The next station beyond `fromKHz` in the direction asked, going on from
// the band's other edge, at most once round the band (`fromKHz` itself is
// not a station of this seek). Leaves the tuner on the station found, or
// back on `fromKHz`; `found` is empty where no channel holds a station.
Status seekBySignal(SignalProbe& probe, uint32_t fromKHz, bool up, uint32_t threshold,
                    std::optional<FoundStation>* found);

// One pass over the band, 87.5 to 108 MHz: `onStation` for each station,
// lowest first, as it is found; `onChannel` before each channel is tuned.
// Stops at the first failure (a Ctrl-C, the service gone), with what was
// found until then told. Leaves the tuner on the band's last channel.
Status scanBySignal(SignalProbe& probe, uint32_t threshold,
                    const std::function<void(const FoundStation&)>& onStation,
                    const std::function<void(uint32_t kHz)>& onChannel);

}  // namespace fmradio
