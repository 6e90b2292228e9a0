// Where fmradio looks for the FM radio service and the session: the
// platform's socket directory (BINDER_SOCKET_DIR, by default
// $XDG_RUNTIME_DIR/binder or /tmp/binder-UID), named in the messages of a
// service that cannot be reached, so that a person knows which path to fix.
#pragma once

#include <string>

namespace fmradio {

// The directory, as the platform finds it.
std::string socketDirectory();

// What keeps `directory` from being used ("/run/x does not exist", "/etc/passwd
// is not a directory"); empty where nothing does.
std::string socketDirectoryProblem(const std::string& directory);

}  // namespace fmradio
