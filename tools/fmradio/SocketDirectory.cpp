#include "fmradio/SocketDirectory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace fmradio {

std::string socketDirectory() {
    if (const char* dir = std::getenv("BINDER_SOCKET_DIR"); dir != nullptr && dir[0] != '\0')
        return dir;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] != '\0')
        return std::string(runtime) + "/binder";
    return "/tmp/binder-" + std::to_string(getuid());
}

std::string socketDirectoryProblem(const std::string& directory) {
    // The nearest part of the path that is there says what is wrong: a
    // missing parent, or a file where a directory should be.
    std::string path = directory;
    std::string missing;
    while (!path.empty()) {
        struct stat info {};
        if (stat(path.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) return path + " is not a directory";
            if (access(path.c_str(), X_OK) != 0) return path + ": " + std::strerror(errno);
            // A parent that is there: the directory itself is missing, and
            // only a host makes it.
            return missing.empty() ? std::string() : missing + " does not exist";
        }
        if (errno != ENOENT && errno != ENOTDIR) return path + ": " + std::strerror(errno);
        missing = path;
        const size_t slash = path.find_last_of('/');
        if (slash == std::string::npos || slash == 0) break;
        path.erase(slash);
    }
    return missing + " does not exist";
}

}  // namespace fmradio
