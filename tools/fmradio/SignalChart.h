// The chart survey draws: signal against frequency, a column for one or more
// steps (the strongest of them), scaled to the strongest signal, with the
// seek threshold drawn where it falls within the scale, so that the stations
// a seek passes stand out below it.
//
//     Signal
//         55 |      #
//            |      #       #
//         18 |------#-------#------#-------   seek threshold
//            |   #  #       #      #
//          0 +-------------------------------
//              88   90   92 ...         108 MHz
//
// Pure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fmradio/SignalSample.h"

namespace fmradio {

// At most `width` characters a line and `height` rows of bars.
std::string signalChart(const std::vector<SignalSample>& samples, uint32_t threshold, size_t width,
                        size_t height);

}  // namespace fmradio
