/*
 * Has the service write its dump into a pipe, then splits the text into a key-to-value map,
 * failing on a line without ": " or a missing key.
 */
#include "ServiceDump.h"

#include <unistd.h>

#include "FuzzCheck.h"

namespace fuzz {

std::map<std::string, std::string> dumpState(android::FMRadioService& service) {
    int ends[2];
    FUZZ_CHECK(pipe(ends) == 0, "no pipe for the dump");
    // Nothing reads until this returns, so the dump must fit in the pipe's buffer.
    FUZZ_CHECK(service.dump(ends[1], {}) == android::NO_ERROR, "dump failed");
    // The read loop sees end of file only once this write end is closed.
    close(ends[1]);
    std::string text;
    char buffer[512];
    ssize_t n;
    while ((n = read(ends[0], buffer, sizeof(buffer))) > 0) text.append(buffer, static_cast<size_t>(n));
    close(ends[0]);

    std::map<std::string, std::string> state;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        // The first ": " splits, so "device: open" gives "device" and "open", and a value may
        // itself contain ": ".
        const size_t colon = line.find(": ");
        FUZZ_CHECK(colon != std::string::npos, "dump line \"%s\"", line.c_str());
        state[line.substr(0, colon)] = line.substr(colon + 2);
        start = end + 1;
    }
    for (const char* key : {"device", "poweredOn", "radioOpen", "freqUnitsPerMHz", "audioMode",
                            "seekRssiThreshold", "seeking", "rdsThread", "client"}) {
        FUZZ_CHECK(state.count(key) == 1, "dump without \"%s\"", key);
    }
    return state;
}

}  // namespace fuzz
