// Running fmradiod over the tuner simulator without linking it into the host.
//
// With --simulate, the host executes its own executable again with the same
// arguments less --simulate and its value, and with libtunersim.so
// preloaded and TUNER_SIM_STATIONS naming the station file. Loaded that way
// the simulator enables itself and answers for the tuner's device; the
// host's own code is the same as over a real tuner. The simulator's other
// settings (TUNER_SIM_*) pass through the environment unchanged.
#pragma once

#include <string>
#include <vector>

namespace fmradiod {

struct Launch {
    std::vector<std::string> argv;
    std::vector<std::string> environment;  // "NAME=value"
};

// The arguments and environment of the simulated host.
Launch simulatedLaunch(int argc, const char* const* argv, const char* const* environment,
                       const std::string& stations, const std::string& simulator);

// Checks that both files can be read, then executes the simulated host.
// Returns only on failure, with the message.
std::string execSimulated(int argc, const char* const* argv, const std::string& stations,
                          const std::string& simulator);

}  // namespace fmradiod
