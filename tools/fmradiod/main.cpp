/*
 * Turns the command line into one outcome: a usage error, the help or version text, a simulated
 * relaunch or the host itself. Exit status 2 means bad arguments or an unusable station file, 1 a
 * failed relaunch.
 */
#include <cstdio>
#include <string>

#include "fmradiod/Escape.h"
#include "fmradiod/Host.h"
#include "fmradiod/HostOptions.h"
#include "fmradiod/InputFile.h"
#include "fmradiod/Simulation.h"

int main(int argc, char** argv) {
    fmradiod::HostOptions options;
    std::string error;
    if (!fmradiod::parseHostOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr, "fmradiod: %s\n", fmradiod::escaped(error).c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(fmradiod::hostUsage().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::fputs(fmradiod::hostVersion().c_str(), stdout);
        return 0;
    }
    if (!options.stations.empty()) {
        if (const std::string why = fmradiod::checkInputFile(options.stations); !why.empty()) {
            std::fprintf(stderr, "fmradiod: cannot read the station file %s: %s\n",
                         fmradiod::escaped(options.stations).c_str(), why.c_str());
            return 2;
        }
        // On success this process image is replaced; the new run's arguments lack --simulate, so
        // it goes on to runHost() below.
        error = fmradiod::execSimulated(argc, argv, options.stations, FMRADIOD_SIMULATOR);
        std::fprintf(stderr, "fmradiod: %s\n", error.c_str());
        return 1;
    }
    return fmradiod::runHost(options);
}
