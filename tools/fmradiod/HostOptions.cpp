/*
 * Turns the command line into a HostOptions and supplies the help and version texts. The parser
 * checks only the shape of the arguments; whether a property can be set is found out when
 * runHost() applies them.
 */
#include "fmradiod/HostOptions.h"

namespace fmradiod {

// Works on a local copy, so *options changes only on success and *error only on failure. Help and
// version do not stop the loop: an unknown argument after --help is still an error.
bool parseHostOptions(int argc, const char* const* argv, HostOptions* options, std::string* error) {
    HostOptions parsed;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            parsed.help = true;
            continue;
        }
        if (arg == "--version") {
            parsed.version = true;
            continue;
        }
        const bool takesValue =
            arg == "-p" || arg == "--property" || arg == "--properties" || arg == "--simulate";
        if (!takesValue) {
            *error = "unknown argument '" + arg + "' (see fmradiod --help)";
            return false;
        }
        // The test for the last argument comes first, so argv[i + 1] is read only where it exists.
        // An empty value counts as missing.
        if (i + 1 == argc || argv[i + 1][0] == '\0') {
            *error = arg + " needs a value";
            return false;
        }
        // The next argument is taken as it is, even if it looks like an option: "-p --help" yields
        // an assignment of "--help". Repeated properties add up in order, while a later --simulate
        // replaces an earlier one.
        const std::string value = argv[++i];
        if (arg == "--simulate") {
            parsed.stations = value;
        } else if (arg == "--properties") {
            parsed.properties.push_back({PropertySource::Kind::File, value});
        } else {
            parsed.properties.push_back({PropertySource::Kind::Assignment, value});
        }
    }
    *options = parsed;
    return true;
}

std::string hostUsage() {
    return "Usage: fmradiod [-p KEY=VALUE]... [--properties FILE]... [--simulate STATIONS] "
           "[--version]\n"
           "\n"
           "The host of the FM radio service: registers fmradioservice and serves it\n"
           "until SIGTERM or SIGINT.\n"
           "\n"
           "  -p, --property KEY=VALUE  set a system property, e.g. fm.rx.seek.rssi=20\n"
           "  --properties FILE         set the KEY=VALUE lines of a file as properties\n"
           "  --simulate STATIONS       run over the simulated tuner, with this station file\n"
           "  --version                 show the version\n"
           "  -h, --help                show this help\n"
           "\n"
           "Properties are set in the order given. Log lines go to standard error;\n"
           "ANDROID_LOG_MIN (V, D, I, W or E) sets the lowest priority shown. Without\n"
           "a radio device (/dev/radio0) it says so and serves all the same: each\n"
           "power-on opens the device afresh.\n";
}

std::string hostVersion() {
    // FMRADIO_VERSION has to be a string literal, since it is joined to its neighbours by
    // concatenation.
    return "fmradiod " FMRADIO_VERSION "\n";
}

}  // namespace fmradiod
