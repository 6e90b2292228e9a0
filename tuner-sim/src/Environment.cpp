// Set-up from the environment when the library is preloaded into a host
// (LD_PRELOAD), as described in Simulator.h. Merely linked, it does nothing.
#include <dlfcn.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <tuner-sim/Simulator.h>

namespace tunersim {

namespace {

// Ends the host process itself. _Exit runs no atexit handlers or static destructors, which matters
// because this happens from a library constructor, possibly before the host has set itself up.
[[noreturn]] void refuse(const std::string& message) {
    std::fprintf(stderr, "tuner-sim: %s\n", message.c_str());
    std::_Exit(EXIT_FAILURE);
}

// "/opt/lib/a.so" gives "a.so", and a path without a slash is returned whole.
std::string baseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether LD_PRELOAD names this library (by file name; entries are
// separated by colons or blanks).
bool preloaded() {
    const char* list = std::getenv("LD_PRELOAD");
    Dl_info info;
    // dladdr maps the address of this very function to the file it was loaded from, so the library
    // needs no built-in knowledge of its own name.
    if (list == nullptr || dladdr(reinterpret_cast<void*>(&preloaded), &info) == 0 ||
        info.dli_fname == nullptr) {
        return false;
    }
    const std::string self = baseName(info.dli_fname);
    const std::string entries = list;
    size_t start = 0;
    // The bound includes the size itself so that a trailing separator is handled: for "a.so:" the
    // second round starts at 5, where substr yields an empty entry, and the loop ends.
    while (start <= entries.size()) {
        const size_t end = entries.find_first_of(": \t", start);
        const std::string entry = entries.substr(start, end == std::string::npos ? end : end - start);
        if (!entry.empty() && baseName(entry) == self) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

// Parses the whole value or ends the process, so callers can use the result unchecked. Both bounds
// are inclusive.
double number(const char* name, const char* value, double low, double high) {
    char* end = nullptr;
    // strtod reports overflow only through errno and does not clear it on success, so an older
    // error has to be removed first.
    errno = 0;
    const double parsed = std::strtod(value, &end);
    // end == value catches an empty or non-numeric value, and *end catches trailing text as in
    // "5ms". strtod also accepts "inf" and "nan"; a NaN would pass both range comparisons, so
    // isfinite has to reject it.
    if (errno != 0 || end == value || *end != '\0' || !std::isfinite(parsed) || parsed < low ||
        parsed > high) {
        refuse(std::string(name) + "=" + value + " is not a number in " + std::to_string(low) + ".." +
               std::to_string(high));
    }
    return parsed;
}

// Runs when the library is loaded. It starts from the simulator's current settings, so a variable
// that is not set mostly leaves its setting alone; the journal and the RDS delivery are the
// exceptions. Settings are applied first, then stations are loaded, and the simulator is enabled
// last, once both have been accepted.
__attribute__((constructor)) void configureFromEnvironment() {
    const char* stationFile = std::getenv("TUNER_SIM_STATIONS");
    if (stationFile == nullptr || !preloaded()) return;

    Simulator& simulator = Simulator::instance();
    Settings settings = simulator.settings();
    if (const char* device = std::getenv("TUNER_SIM_DEVICE")) settings.devicePath = device;
    if (const char* capLow = std::getenv("TUNER_SIM_CAP_LOW")) {
        // Any nonzero number in the range turns the setting on, so 0.5 counts as 1.
        settings.capLow = number("TUNER_SIM_CAP_LOW", capLow, 0, 1) != 0;
    }
    if (const char* step = std::getenv("TUNER_SIM_SEEK_STEP_MS")) {
        // Fractions of a millisecond are kept by converting to microseconds before rounding: "2.5"
        // becomes 2500.
        settings.seekStepTime = std::chrono::microseconds(
            std::llround(number("TUNER_SIM_SEEK_STEP_MS", step, 0, 10000) * 1000));
    }
    if (const char* rate = std::getenv("TUNER_SIM_RDS_RATE")) {
        settings.rdsGroupsPerSecond = number("TUNER_SIM_RDS_RATE", rate, 0, 100000);
    }
    // A host that nobody inspects keeps no journal, and gets RDS as a driver
    // delivers it unless told otherwise.
    settings.keepJournal = false;
    settings.rdsDelivery = tunersim::RdsDelivery::Blocks;
    if (const char* delivery = std::getenv("TUNER_SIM_RDS_DELIVERY")) {
        const std::string name = delivery;
        // Names must match exactly, in lower case. Anything else, "Groups" or an empty value
        // included, ends the process instead of falling back to a default.
        if (name == "groups") {
            settings.rdsDelivery = tunersim::RdsDelivery::Groups;
        } else if (name != "blocks") {
            refuse("TUNER_SIM_RDS_DELIVERY=" + name + " is neither blocks nor groups");
        }
    }
    if (const char* modes = std::getenv("TUNER_SIM_SEEK_MODES")) {
        const std::string name = modes;
        if (name == "both") {
            settings.seekModes = SeekModes::Both;
        } else if (name == "bounded") {
            settings.seekModes = SeekModes::Bounded;
        } else if (name == "wrap") {
            settings.seekModes = SeekModes::Wrap;
        } else if (name == "none") {
            settings.seekModes = SeekModes::None;
        } else {
            refuse("TUNER_SIM_SEEK_MODES=" + name + " is none of both, bounded, wrap, none");
        }
    }
    if (const char* tunes = std::getenv("TUNER_SIM_SEEK_TUNES")) {
        settings.seekTunes = number("TUNER_SIM_SEEK_TUNES", tunes, 0, 1) != 0;
    }
    if (const char* interruptible = std::getenv("TUNER_SIM_RDS_READS_INTERRUPTIBLE")) {
        settings.rdsReadsInterruptible =
            number("TUNER_SIM_RDS_READS_INTERRUPTIBLE", interruptible, 0, 1) != 0;
    }
    // A refusal by setSettings is reported as a bad device path; the other values were checked
    // while they were read.
    if (!simulator.setSettings(settings)) {
        refuse("TUNER_SIM_DEVICE=" + settings.devicePath + " is not an absolute path");
    }
    const StationStatus status = simulator.loadStations(stationFile);
    if (!status.ok()) refuse(std::string(stationFile) + ": " + status.message());
    simulator.enable();
    std::fprintf(stderr, "tuner-sim: simulating %s with %zu stations from %s\n",
                 settings.devicePath.c_str(), simulator.stations().size(), stationFile);
}

}  // namespace

}  // namespace tunersim
