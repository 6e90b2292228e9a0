// The chart survey draws: signal against frequency, a column for one or more
// channels (the strongest of them), scaled to the strongest signal and
// labelled in percent of the tuner's range, with the seek threshold drawn
// where it falls within the scale, so that the stations a seek passes stand
// out below it, and a mark under each station found.
//
//     Signal
//        55% |      #
//            |      #       #
//        18% |------#-------#------#-------  seek threshold
//            |   #  #       #      #
//         0% +-------------------------------
//                   ^       ^      ^         stations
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
std::string signalChart(const std::vector<SignalSample>& samples,
                        const std::vector<uint32_t>& stationsKHz, uint32_t threshold, size_t width,
                        size_t height);

}  // namespace fmradio
