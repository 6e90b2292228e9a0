// DoomedClient: a client process that is killed on purpose, for the
// obituary figure. The role "doomed-client" looks the service up, registers
// an FMRadioClient (so the service watches its death), powers on and opens
// the radio, answers kDoomedReady and then waits to be killed.
#pragma once

#include <cstdint>

#include "common/Children.h"

namespace fmbench {

extern const Role kDoomedClientRole;

constexpr uint32_t kDoomedReady = 1;

}  // namespace fmbench
