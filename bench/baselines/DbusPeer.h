// DbusPeer: the D-Bus baseline, the same small call made the way a Linux
// developer would make it without binder: a method call with one int32
// argument and a boolean answer, through a private message bus.
//
// start() runs Debian's dbus-daemon with a temporary session configuration
// (listening on a socket in a fresh private directory, nothing else on the
// bus), a child process that owns a name on it and answers the method, and
// connects this process to the bus with libdbus. call() is one blocking
// round trip: client to daemon to server and back. The destructor ends the
// connection, the server, the daemon and the directory.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

#include "common/Children.h"

struct DBusConnection;

namespace fmbench {

// The server child's role, for the programs' role lists.
extern const Role kDbusServerRole;

class DbusPeer {
public:
    // Null when the bus or the server could not be started (reason printed).
    static std::unique_ptr<DbusPeer> start();
    ~DbusPeer();

    bool call(int32_t value);

private:
    DbusPeer() = default;

    std::string mDir;
    pid_t mDaemon = -1;
    std::unique_ptr<Child> mServer;
    DBusConnection* mConnection = nullptr;
};

}  // namespace fmbench
