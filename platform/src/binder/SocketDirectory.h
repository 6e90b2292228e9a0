// SocketDirectory: where processes publish services and find each other's.
//
// A published service is a listening SOCK_SEQPACKET socket named after the
// service in one directory:
//   BINDER_SOCKET_DIR    the directory; by default $XDG_RUNTIME_DIR/binder,
//                        or /tmp/binder-UID where XDG_RUNTIME_DIR is unset.
//                        Created mode 0700 where missing. A default directory
//                        must be a real directory (no symlink) owned by us and
//                        closed to others, or nothing is published or looked
//                        up in it. A directory set explicitly is trusted for
//                        lookups; publishing in it needs it to be ours.
//   BINDER_SOCKET_MODE   the mode of published sockets, octal, 0600 by
//                        default; only read and write bits, always including
//                        the owner's (0660 or 0666 widen it).
// A service name is 1 to kMaxNameLength characters from [A-Za-z0-9._-], not
// starting with '.', so it never steers the path.
//
// Each published name holds an exclusive lock on ".NAME.lock" while it is
// published; a socket whose lock is free was left by a process that ended,
// and is replaced. The socket is bound under a temporary name and renamed
// into place once it listens, so a name appears only when it can be reached.
// withdraw() unlinks the socket and the lock file while still holding the
// lock, and only the files this publication made (same inode), so it never
// removes another process's name.
//
// The settings are read once, on first use. Thread-safe.
#pragma once

#include <sys/types.h>
#include <sys/un.h>

#include <set>
#include <string>
#include <vector>

#include <utils/Errors.h>
#include <utils/String16.h>

namespace android {

class SocketDirectory {
public:
    static constexpr size_t kMaxNameLength = 64;

    static const SocketDirectory& self();

    // The 8-bit name for a valid service name; false otherwise.
    static bool validName(const String16& name, std::string* out);

    bool usable() const { return mUsable; }
    const std::string& path() const { return mPath; }
    mode_t socketMode() const { return mSocketMode; }

    // A connected socket to the service, or -errno (-ENOENT, -ECONNREFUSED
    // where no process serves the name).
    int connect(const std::string& name) const;

    // One published name: its listening socket (non-blocking), the lock that
    // must stay open as long as it is published, and the socket file's inode.
    struct Publication {
        int listenFd = -1;
        int lockFd = -1;
        dev_t dev = 0;
        ino_t ino = 0;
    };

    // Publishes `name`. ALREADY_EXISTS while another live process holds it.
    [[nodiscard]] status_t publish(const std::string& name, Publication* out) const;
    // Unlinks the socket and lock file of `published`, where they are still
    // the ones it made; the caller closes its fds afterwards.
    void withdraw(const std::string& name, const Publication& published) const;

    // Names with a socket in the directory that a process answers on,
    // besides those in `skip` (which are not probed).
    std::vector<std::string> liveNames(const std::set<std::string>& skip) const;

    // An inotify fd (non-blocking) that becomes readable when a name is
    // published, or -1.
    int watch() const;

private:
    SocketDirectory();
    bool prepare(bool explicitDir);
    [[nodiscard]] bool address(const std::string& file, sockaddr_un* out) const;

    std::string mPath;
    mode_t mSocketMode = 0600;
    bool mUsable = false;
    bool mOwned = false;
};

}  // namespace android
