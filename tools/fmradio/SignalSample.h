// What the tuner reports at one frequency: its signal and whether it
// receives stereo there.
#pragma once

#include <cstdint>

namespace fmradio {

struct SignalSample {
    uint32_t frequencyKHz = 0;
    uint32_t signal = 0;  // the tuner's reading, 0 to 65535
    bool stereo = false;
};

}  // namespace fmradio
