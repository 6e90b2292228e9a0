// The files fmradiod is given (--properties, --simulate): regular files of
// at most kMaxInputFileBytes, read whole, with no NUL byte.
#pragma once

#include <cstddef>
#include <string>

namespace fmradiod {

constexpr size_t kMaxInputFileBytes = 1024 * 1024;

// Empty where the file at `path` is such a file; else why it is not, for a
// message ("is not a regular file", "holds a NUL byte on line 3", ...).
// Never waits: a FIFO or a device is refused without being read.
std::string checkInputFile(const std::string& path);

}  // namespace fmradiod
