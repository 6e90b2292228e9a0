#include "fmradiod/Simulation.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

extern char** environ;

namespace fmradiod {
namespace {

bool hasName(const std::string& entry, const char* name) {
    const size_t length = std::strlen(name);
    return entry.compare(0, length, name) == 0 && entry.size() > length && entry[length] == '=';
}

// The value of NAME in `environment`, or empty.
std::string valueOf(const std::vector<std::string>& environment, const char* name) {
    for (const std::string& entry : environment) {
        if (hasName(entry, name)) return entry.substr(std::strlen(name) + 1);
    }
    return std::string();
}

void setValue(std::vector<std::string>* environment, const char* name, const std::string& value) {
    for (std::string& entry : *environment) {
        if (hasName(entry, name)) {
            entry = std::string(name) + "=" + value;
            return;
        }
    }
    environment->push_back(std::string(name) + "=" + value);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

}  // namespace

Launch simulatedLaunch(int argc, const char* const* argv, const char* const* environment,
                       const std::string& stations, const std::string& simulator) {
    Launch launch;
    launch.argv.push_back(argv[0]);
    // Walked as parseHostOptions() reads it, so that only the option itself
    // and its value are left out.
    for (int i = 1; i < argc; ++i) {
        const bool simulate = std::strcmp(argv[i], "--simulate") == 0;
        const bool takesValue = simulate || std::strcmp(argv[i], "-p") == 0 ||
                                std::strcmp(argv[i], "--property") == 0 ||
                                std::strcmp(argv[i], "--properties") == 0;
        if (!simulate) launch.argv.push_back(argv[i]);
        if (takesValue && i + 1 < argc) {
            ++i;
            if (!simulate) launch.argv.push_back(argv[i]);
        }
    }
    for (const char* const* entry = environment; *entry != nullptr; ++entry)
        launch.environment.push_back(*entry);

    const std::string preload = valueOf(launch.environment, "LD_PRELOAD");
    setValue(&launch.environment, "LD_PRELOAD",
             preload.empty() ? simulator : simulator + ":" + preload);
    setValue(&launch.environment, "TUNER_SIM_STATIONS", stations);
    if (kAddressSanitizer) {
        // An ASan build insists that its runtime is the first library loaded;
        // a preloaded simulator comes before it, which does no harm here.
        const std::string asan = valueOf(launch.environment, "ASAN_OPTIONS");
        setValue(&launch.environment, "ASAN_OPTIONS",
                 (asan.empty() ? "" : asan + ":") + "verify_asan_link_order=0");
    }
    return launch;
}

std::string execSimulated(int argc, const char* const* argv, const std::string& stations,
                          const std::string& simulator) {
    if (access(simulator.c_str(), R_OK) != 0)
        return "cannot find the tuner simulator " + simulator + ": " + std::strerror(errno);
    // LD_PRELOAD separates its entries at blanks and colons.
    if (simulator.find_first_of(": \t") != std::string::npos)
        return "the tuner simulator's path " + simulator +
               " cannot be preloaded (it holds a blank or a colon)";

    // The executable by its own name, so that the process is called
    // fmradiod rather than after the /proc link.
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length < 0)
        return std::string("cannot find the host's own executable: ") + std::strerror(errno);
    self[length] = '\0';

    const Launch launch = simulatedLaunch(argc, argv, environ, stations, simulator);
    std::vector<char*> args;
    for (const std::string& a : launch.argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env;
    for (const std::string& e : launch.environment) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
    execve(self, args.data(), env.data());
    return std::string("cannot start the simulated host: ") + std::strerror(errno);
}

}  // namespace fmradiod
