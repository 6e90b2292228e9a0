// Fuzzes the simulator's station-file loader: the input is a station file's
// text, parsed with parseStations() and, written to a memory file, read with
// readStationFile().
//
// Both must agree; a success gives stations sorted by frequency that pass
// checkStations(); a failure names a line within the text (or none) and a
// reason that holds no control byte, since it is echoed to a terminal.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include <tuner-sim/Station.h>

#include "FuzzCheck.h"

using tunersim::Station;
using tunersim::StationStatus;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<Station> parsed;
    const StationStatus status = tunersim::parseStations(text, &parsed);
    const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    if (status.ok()) {
        FUZZ_CHECK(std::is_sorted(parsed.begin(), parsed.end(),
                                  [](const Station& a, const Station& b) {
                                      return a.frequencyKHz < b.frequencyKHz;
                                  }),
                   "stations not sorted by frequency");
        const StationStatus check = tunersim::checkStations(parsed);
        FUZZ_CHECK(check.ok(), "parsed stations fail the check: %s", check.message().c_str());
    } else {
        FUZZ_CHECK(status.line <= lines, "line %u of %zu", status.line, lines);
        for (char c : status.reason) {
            const auto u = static_cast<unsigned char>(c);
            FUZZ_CHECK(u >= 0x20 && u != 0x7F, "control byte 0x%02X in the reason", u);
        }
    }

    const int fd = memfd_create("fuzz-stations", MFD_CLOEXEC);
    FUZZ_CHECK(fd >= 0, "memfd_create: %s", strerror(errno));
    FUZZ_CHECK(write(fd, data, size) == static_cast<ssize_t>(size), "write: %s", strerror(errno));
    char path[32];
    snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    std::vector<Station> read;
    const StationStatus fromFile = tunersim::readStationFile(path, &read);
    close(fd);
    if (size <= tunersim::kMaxStationFileBytes) {
        FUZZ_CHECK(fromFile.ok() == status.ok() && fromFile.line == status.line &&
                       fromFile.reason == status.reason,
                   "the file reader (%s) and the parser (%s) disagree", fromFile.message().c_str(),
                   status.message().c_str());
        FUZZ_CHECK(read.size() == parsed.size(), "%zu stations read, %zu parsed", read.size(),
                   parsed.size());
    } else {
        FUZZ_CHECK(!fromFile.ok(), "a file over the bound was read");
    }
    return 0;
}
