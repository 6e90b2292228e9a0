// The FM band the service tunes within, in kHz.
#pragma once

#include <cstdint>

namespace android {

constexpr uint32_t kBandLowestKHz = 87500;
constexpr uint32_t kBandHighestKHz = 108000;

}  // namespace android
