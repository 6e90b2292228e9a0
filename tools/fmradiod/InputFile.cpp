/*
 * Vets a file by opening it once, testing its type and size through that descriptor, then scanning
 * its content; the first failure becomes the message.
 */
#include "fmradiod/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace fmradiod {

std::string checkInputFile(const std::string& path) {
    // O_NONBLOCK lets the open of a FIFO with no writer return at once, and O_NOCTTY keeps a
    // terminal from becoming the controlling one.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::strerror(errno);
    struct stat st {};
    std::string why;
    if (fstat(fd, &st) != 0) {
        why = std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        why = "not a regular file";
    } else if (static_cast<unsigned long long>(st.st_size) > kMaxInputFileBytes) {
        why = "larger than " + std::to_string(kMaxInputFileBytes / 1024) + " KiB";
    }
    char buffer[4096];
    size_t total = 0;
    unsigned line = 1;
    while (why.empty()) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = std::strerror(errno);
            break;
        }
        if (n == 0) break;
        // It may have grown since fstat().
        total += static_cast<size_t>(n);
        if (total > kMaxInputFileBytes) {
            why = "larger than " + std::to_string(kMaxInputFileBytes / 1024) + " KiB";
            break;
        }
        const char* begin = buffer;
        const char* end = buffer + n;
        const char* nul = std::find(begin, end, '\0');
        line += static_cast<unsigned>(std::count(begin, nul, '\n'));
        if (nul != end) why = "holds a NUL byte on line " + std::to_string(line);
    }
    close(fd);
    return why;
}

}  // namespace fmradiod
