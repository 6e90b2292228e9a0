// Maps service names to SOCK_SEQPACKET sockets in one directory, chosen and checked once when the
// object is made. publish() takes a lock file for the name, prepares a listening socket under a
// temporary name and renames it into place; withdraw() removes both files if they are still the
// publisher's own. connect() reaches a published socket, liveNames() uses it to tell served names
// from leftovers, and watch() reports new arrivals. An unusable directory makes each of these fail
// or return nothing, except withdraw(), which relies on an earlier publish().
#define LOG_TAG "binder"

#include "SocketDirectory.h"

#include "ErrnoText.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <log/log.h>

namespace android {

namespace {

constexpr int kListenBacklog = 64;
constexpr int kLockAttempts = 3;

// Device and inode together identify a file whatever path leads to it, so this shows whether a
// path still names the file held open.
bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool nameChar(char16_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

// The text is read as octal and must be used up entirely. 0660 passes; 0755 is refused for its
// execute bits, and 0066 because the owner must be able to read and write.
mode_t modeSetting() {
    const char* text = getenv("BINDER_SOCKET_MODE");
    if (text == nullptr || *text == '\0') return 0600;
    char* end = nullptr;
    errno = 0;
    const unsigned long mode = strtoul(text, &end, 8);
    if (errno != 0 || *end != '\0' || (mode & ~0666ul) != 0 || (mode & 0600) != 0600) {
        ALOGE("BINDER_SOCKET_MODE=%s is not a socket mode like 0600, 0660 or 0666: using 0600", text);
        return 0600;
    }
    return static_cast<mode_t>(mode);
}

}  // namespace

const SocketDirectory& SocketDirectory::self() {
    static const SocketDirectory* const directory = new SocketDirectory();
    return *directory;
}

// An explicit directory wins, then the runtime directory if its path is absolute, then a path
// under /tmp that carries the user id. With uid 1000 and neither variable set, that is
// /tmp/binder-1000.
SocketDirectory::SocketDirectory() : mSocketMode(modeSetting()) {
    const char* dir = getenv("BINDER_SOCKET_DIR");
    const bool explicitDir = dir != nullptr && *dir != '\0';
    if (explicitDir) {
        mPath = dir;
    } else if (const char* runtime = getenv("XDG_RUNTIME_DIR");
               runtime != nullptr && runtime[0] == '/') {
        mPath = std::string(runtime) + "/binder";
    } else {
        mPath = "/tmp/binder-" + std::to_string(geteuid());
    }
    mUsable = prepare(explicitDir);
}

bool SocketDirectory::prepare(bool explicitDir) {
    // An existing directory is accepted here and judged by the checks below. Only the last path
    // component is created, so a missing parent is an error.
    if (mkdir(mPath.c_str(), 0700) != 0 && errno != EEXIST) {
        ALOGE("cannot create socket directory %s: %s", mPath.c_str(), errnoText(errno).c_str());
        return false;
    }
    struct stat st;
    // A default directory is checked itself, never what a link points to.
    const int err = explicitDir ? stat(mPath.c_str(), &st) : lstat(mPath.c_str(), &st);
    if (err != 0) {
        ALOGE("cannot inspect socket directory %s: %s", mPath.c_str(), errnoText(errno).c_str());
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        ALOGE("socket directory %s is not a directory", mPath.c_str());
        return false;
    }
    // An explicit directory may belong to another user: it still serves lookups, but publish()
    // refuses it.
    mOwned = st.st_uid == geteuid();
    // A default directory must give group and others no access: 0700 & 077 is 0 and passes, 0750 &
    // 077 is 050 and is refused.
    if (!explicitDir && (!mOwned || (st.st_mode & 077) != 0)) {
        ALOGE("socket directory %s is not private to uid %d (owner %d, mode %o): not used",
              mPath.c_str(), static_cast<int>(geteuid()), static_cast<int>(st.st_uid),
              static_cast<unsigned>(st.st_mode & 07777));
        return false;
    }
    return true;
}

// A leading dot is refused because the lock and temporary files start with one, and a slash
// because the name must stay inside the directory. The accepted characters are all ASCII, so the
// narrowing cast loses nothing. After a failure `out` may hold the part read so far.
bool SocketDirectory::validName(const String16& name, std::string* out) {
    const size_t size = name.size();
    if (size == 0 || size > kMaxNameLength || name.string()[0] == u'.') return false;
    out->clear();
    for (size_t i = 0; i < size; ++i) {
        const char16_t c = name.string()[i];
        if (!nameChar(c)) return false;
        out->push_back(static_cast<char>(c));
    }
    return true;
}

bool SocketDirectory::address(const std::string& file, sockaddr_un* out) const {
    const std::string full = mPath + "/" + file;
    memset(out, 0, sizeof(*out));
    out->sun_family = AF_UNIX;
    // The terminating zero must fit too: with the 108 bytes of Linux, a path of 107 characters is
    // accepted and one of 108 is refused.
    if (full.size() >= sizeof(out->sun_path)) {
        ALOGE("socket path %s is too long", full.c_str());
        return false;
    }
    memcpy(out->sun_path, full.c_str(), full.size() + 1);
    return true;
}

// Returns a descriptor that the caller must close, or a negated errno. ServiceManager::connect()
// depends on the exact value to tell a missing server from a refusal.
int SocketDirectory::connect(const std::string& name) const {
    sockaddr_un addr;
    if (!mUsable) return -ENOTDIR;
    if (!address(name, &addr)) return -ENAMETOOLONG;
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return -errno;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
        const int err = errno;
        close(fd);
        return -err;
    }
    return fd;
}

// On success the caller owns both descriptors in `out`, and the name stays locked for as long as
// lockFd is open. On failure `out` is untouched and what was opened is closed again.
status_t SocketDirectory::publish(const std::string& name, Publication* out) const {
    if (!mUsable) return NO_INIT;
    if (!mOwned) {
        ALOGE("socket directory %s belongs to another user: %s not published", mPath.c_str(),
              name.c_str());
        return PERMISSION_DENIED;
    }
    const std::string lockPath = mPath + "/." + name + ".lock";
    int lock = -1;
    // A withdrawing process unlinks the lock file before it lets go of the
    // lock, and a lock taken on that unlinked file guards nothing: take the
    // one the path names now.
    for (int attempt = 0; lock < 0; ++attempt) {
        lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (lock < 0) {
            const int err = errno;
            ALOGE("cannot open %s: %s", lockPath.c_str(), errnoText(err).c_str());
            return -err;
        }
        // The kernel drops the lock when its holder's descriptors are closed, even by a crash, so
        // a lock file left on disk does not block the name; only a live holder gives EWOULDBLOCK.
        if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            close(lock);
            if (err == EWOULDBLOCK) {
                ALOGE("service %s is already published by another process", name.c_str());
                return ALREADY_EXISTS;
            }
            return -err;
        }
        struct stat held;
        struct stat named;
        // Suppose the file opened had inode 10 and its owner unlinked it before the lock was
        // taken: the path now names inode 11 or nothing, so this lock is dropped and the path
        // opened again. The third mismatch gives up.
        if (fstat(lock, &held) != 0 || lstat(lockPath.c_str(), &named) != 0 || !sameFile(held, named)) {
            close(lock);
            lock = -1;
            if (attempt == kLockAttempts - 1) {
                ALOGE("service %s: its lock file keeps being replaced", name.c_str());
                return ALREADY_EXISTS;
            }
        }
    }

    // For the name "media" and pid 1234 this is ".media.1234.new". The leading dot keeps
    // validName() from accepting it, so liveNames() never lists a half-made socket.
    const std::string temporary = "." + name + "." + std::to_string(getpid()) + ".new";
    sockaddr_un tmpAddr;
    sockaddr_un finalAddr;
    if (!address(temporary, &tmpAddr) || !address(name, &finalAddr)) {
        close(lock);
        return BAD_VALUE;
    }
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        const int err = errno;
        close(lock);
        return -err;
    }
    // A leftover of an earlier run of a process with our pid.
    unlink(tmpAddr.sun_path);
    // Names the step being tried, for the log line if it fails. The mode is set and listening
    // begins before the rename, so whoever finds the final name finds a socket that is ready for
    // connections.
    const char* step = "bind";
    bool ok = bind(fd, reinterpret_cast<const sockaddr*>(&tmpAddr), sizeof(tmpAddr)) == 0;
    if (ok) {
        step = "chmod";
        ok = chmod(tmpAddr.sun_path, mSocketMode) == 0;
    }
    if (ok) {
        step = "listen";
        ok = listen(fd, kListenBacklog) == 0;
    }
    // Taken before the rename, which keeps the inode, so these numbers also identify the socket
    // under its final name when withdraw() looks for it.
    struct stat bound;
    if (ok) {
        step = "stat";
        ok = lstat(tmpAddr.sun_path, &bound) == 0;
    }
    if (ok) {
        // Replaces a socket left by a process that has ended: we hold its lock.
        step = "rename";
        ok = rename(tmpAddr.sun_path, finalAddr.sun_path) == 0;
    }
    if (!ok) {
        // Saved first, since the cleanup below can overwrite errno.
        const int err = errno;
        ALOGE("cannot publish service %s (%s): %s", name.c_str(), step, errnoText(err).c_str());
        unlink(tmpAddr.sun_path);
        close(fd);
        close(lock);
        return -err;
    }
    out->listenFd = fd;
    out->lockFd = lock;
    out->dev = bound.st_dev;
    out->ino = bound.st_ino;
    return NO_ERROR;
}

// Each file is unlinked only if its path still names the one that was published, so a successor's
// files are left alone. lockFd must still be open and locked here, and neither descriptor is
// closed; that is left to the caller.
void SocketDirectory::withdraw(const std::string& name, const Publication& published) const {
    sockaddr_un addr;
    struct stat st;
    if (address(name, &addr) && lstat(addr.sun_path, &st) == 0 && st.st_dev == published.dev &&
        st.st_ino == published.ino) {
        unlink(addr.sun_path);
    }
    const std::string lockPath = mPath + "/." + name + ".lock";
    struct stat held;
    if (fstat(published.lockFd, &held) == 0 && lstat(lockPath.c_str(), &st) == 0 &&
        sameFile(held, st)) {
        unlink(lockPath.c_str());
    }
}

std::vector<std::string> SocketDirectory::liveNames(const std::set<std::string>& skip) const {
    std::vector<std::string> names;
    if (!mUsable) return names;
    DIR* dir = opendir(mPath.c_str());
    if (dir == nullptr) return names;
    while (const dirent* entry = readdir(dir)) {
        std::string name;
        if (entry->d_type != DT_SOCK || !validName(String16(entry->d_name), &name) ||
            skip.count(name) != 0) {
            continue;
        }
        // A socket file outlives its process, so a trial connection decides: a leftover refuses it
        // and is not listed. The connection is closed at once.
        const int fd = connect(name);
        if (fd < 0) continue;
        close(fd);
        names.push_back(name);
    }
    closedir(dir);
    return names;
}

int SocketDirectory::watch() const {
    if (!mUsable) return -1;
    const int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (fd < 0) return -1;
    // The rename in publish() arrives as IN_MOVED_TO, a file created directly under its name as
    // IN_CREATE. Lock and temporary files raise events too, which costs a waiter no more than an
    // extra lookup.
    if (inotify_add_watch(fd, mPath.c_str(), IN_MOVED_TO | IN_CREATE) < 0) {
        close(fd);
        return -1;
    }
    // The caller closes it. It is non-blocking, so a reader can empty it by reading until a read
    // fails.
    return fd;
}

}  // namespace android
