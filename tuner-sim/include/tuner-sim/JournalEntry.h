// JournalEntry: one thing the simulated tuner saw, in the order it happened.
//
// Open      an open of the tuner's path: `path`, `flags`, and `result` (the
//           descriptor) or -1 with `error`; `file` names the new open file.
// Duplicate the first request that arrived on a descriptor number not seen
//           before for an open file (a dup made by the caller); `fd`, `file`.
// Request   an ioctl on a descriptor of an open file: `fd`, `request`, the
//           argument's bytes exactly as the caller sent them (before the
//           simulator touched them), then `result` 0 or -1 with `error` once
//           `finished` (a held seek is journalled unfinished until it ends).
// Release   the last descriptor of open file `file` was closed.
//
// Plain data; copies handed out by Simulator::journal().
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace tunersim {

struct JournalEntry {
    enum class Kind { Open, Duplicate, Request, Release };

    Kind kind = Kind::Open;
    uint64_t sequence = 0;  // increases by one per entry since the last reset
    unsigned file = 0;      // open file id (1, 2, ... since reset); 0 for a failed open
    int fd = -1;
    std::string path;               // Open
    int flags = 0;                  // Open
    unsigned long request = 0;      // Request
    std::vector<uint8_t> argument;  // Request: _IOC_SIZE(request) bytes for the requests the
                                    // tuner knows, empty for any other
    bool finished = true;           // Request: false while the call is still running
    int result = 0;                 // Open: descriptor or -1; Request: 0 or -1
    int error = 0;                  // errno of a failed open or request, else 0

    // The argument as the structure the request carries, for example
    // entry.as<v4l2_tuner>().signal. Asking for a type of another size is a
    // bug in the test: it aborts with a message.
    template <typename T>
    T as() const {
        if (argument.size() != sizeof(T)) {
            std::fprintf(stderr, "tuner-sim: %s carries %zu bytes, not %zu\n", describe().c_str(),
                         argument.size(), sizeof(T));
            std::abort();
        }
        T value;
        std::memcpy(&value, argument.data(), sizeof(T));
        return value;
    }

    // One line for test failures: "#3 request fd 5 VIDIOC_S_TUNER -> 0 file 1".
    std::string describe() const;
};

// "VIDIOC_S_TUNER" for the requests the tuner knows, else the number in hex.
std::string requestName(unsigned long request);

}  // namespace tunersim
