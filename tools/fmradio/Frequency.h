// Frequencies as a person writes them and as the tool prints them.
//
// Accepted forms: "98.1", "98.1MHz", "98.1 MHz", "98100kHz", "98100 kHz" and
// "98100" (units are case-insensitive). A number without a unit is in MHz
// when it has a decimal point or is below 1000, else in kHz. Frequencies are
// whole kHz within the FM band, 87.5 to 108 MHz.
//
// Pure functions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace fmradio {

constexpr uint32_t kBandLowKHz = 87500;
constexpr uint32_t kBandHighKHz = 108000;

// On success stores the frequency in *kHz; otherwise stores a message that
// quotes the text and says what is wrong with it.
[[nodiscard]] bool parseFrequency(std::string_view text, uint32_t* kHz, std::string* error);

// "98.1 MHz", "100.05 MHz", "87.5 MHz": MHz with as many decimals as needed,
// at least one.
std::string formatFrequency(uint32_t kHz);

}  // namespace fmradio
