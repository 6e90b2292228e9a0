#include <cstdio>
#include <string>

#include "fmradiod/Host.h"
#include "fmradiod/HostOptions.h"
#include "fmradiod/Simulation.h"

int main(int argc, char** argv) {
    fmradiod::HostOptions options;
    std::string error;
    if (!fmradiod::parseHostOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr, "fmradiod: %s\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(fmradiod::hostUsage().c_str(), stdout);
        return 0;
    }
    if (!options.stations.empty()) {
        error = fmradiod::execSimulated(argc, argv, options.stations, FMRADIOD_SIMULATOR);
        std::fprintf(stderr, "fmradiod: %s\n", error.c_str());
        return 1;
    }
    return fmradiod::runHost(options);
}
