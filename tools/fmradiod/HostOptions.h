// The command line of fmradiod.
//
//   fmradiod [-p KEY=VALUE]... [--properties FILE]... [--simulate STATIONS] [--version]
//
// Pure functions.
#pragma once

#include <string>
#include <vector>

namespace fmradiod {

struct PropertySource {
    enum class Kind { Assignment, File };
    Kind kind;
    std::string text;  // "key=value", or the file's path
};

struct HostOptions {
    // Applied in the order given, so later ones win.
    std::vector<PropertySource> properties;
    std::string stations;  // --simulate: the station file; empty for the real tuner
    bool help = false;
    bool version = false;
};

[[nodiscard]] bool parseHostOptions(int argc, const char* const* argv, HostOptions* options,
                                    std::string* error);

std::string hostUsage();
std::string hostVersion();

}  // namespace fmradiod
