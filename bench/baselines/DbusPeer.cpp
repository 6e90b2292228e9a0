/*
 * Makes blocking D-Bus method calls from this process to a child through a dbus-daemon of its own.
 * DbusPeer::start() works in an order where each step needs the one before: directory and
 * configuration, daemon, address read from a pipe, server child, and last this process's own
 * connection. The child gets the address over its control channel and reports ready only once it
 * owns the name. A start that fails part way returns null, and the destructor undoes just the
 * steps whose fields were set.
 */
#include "baselines/DbusPeer.h"

#include <dbus/dbus.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "common/Control.h"
#include "common/Placement.h"

extern char** environ;

namespace fmbench {

namespace {

constexpr const char* kName = "org.libfmservice.Bench";
constexpr const char* kPath = "/org/libfmservice/Bench";
constexpr const char* kInterface = "org.libfmservice.Bench";
constexpr const char* kMethod = "SetRssiThreshold";
constexpr int kCallTimeoutMs = 2000;
// Fixed in advance, so that it can go into the daemon's command line before the fork.
constexpr int kAddressFd = 100;
constexpr uint32_t kReady = 1;

// A session bus with nothing on it but what the benchmark puts there.
constexpr const char* kConfig =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%s/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// A private connection, since libdbus lets only those be closed by their user. Registering says
// hello to the bus, which must come before any other message. If it fails, the connection is
// closed before its last reference goes, as libdbus demands, and the caller gets null.
DBusConnection* connectTo(const char* address) {
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* connection = dbus_connection_open_private(address, &error);
    if (connection != nullptr && !dbus_bus_register(connection, &error)) {
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
        connection = nullptr;
    }
    if (dbus_error_is_set(&error)) {
        std::fprintf(stderr, "bench: D-Bus connection to %s: %s\n", address, error.message);
        dbus_error_free(&error);
    }
    return connection;
}

// Runs inside the dispatch loop of dbusServerRole(). Other messages are passed back as not
// handled, so libdbus gives its default answer; the reply is TRUE whatever the argument holds.
DBusHandlerResult answer(DBusConnection* connection, DBusMessage* message, void*) {
    if (!dbus_message_is_method_call(message, kInterface, kMethod)) {
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    }
    dbus_int32_t value = 0;
    dbus_message_get_args(message, nullptr, DBUS_TYPE_INT32, &value, DBUS_TYPE_INVALID);
    DBusMessage* reply = dbus_message_new_method_return(message);
    dbus_bool_t result = TRUE;
    dbus_message_append_args(reply, DBUS_TYPE_BOOLEAN, &result, DBUS_TYPE_INVALID);
    dbus_connection_send(connection, reply, nullptr);
    dbus_message_unref(reply);
    return DBUS_HANDLER_RESULT_HANDLED;
}

// Child: owns kName on the bus whose address arrives on the control channel
// and answers kMethod until the bus goes away.
int dbusServerRole() {
    // The parent sends the address without its terminator; the zeroed array, filled to 1023 bytes
    // at most, supplies it.
    char address[1024] = {};
    if (recv(kControlFd, address, sizeof address - 1, 0) <= 0) return 1;
    DBusConnection* connection = connectTo(address);
    if (connection == nullptr) return 1;
    DBusError error;
    dbus_error_init(&error);
    // Without queueing, a name that is taken fails here at once instead of leaving this child
    // waiting behind its owner.
    const int owned = dbus_bus_request_name(connection, kName, DBUS_NAME_FLAG_DO_NOT_QUEUE, &error);
    const DBusObjectPathVTable table = {nullptr, answer, nullptr, nullptr, nullptr, nullptr};
    if (owned != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER ||
        !dbus_connection_register_object_path(connection, kPath, &table, nullptr)) {
        std::fprintf(stderr, "bench: D-Bus name %s: %s\n", kName,
                     dbus_error_is_set(&error) ? error.message : "not owned");
        return 1;
    }
    // Sent after both the name and the object path are in place, so the parent's first call cannot
    // come too early.
    if (!sendMessage(kControlFd, Message{kReady, 0, 0, 0})) return 1;
    while (dbus_connection_read_write_dispatch(connection, -1)) {
    }
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
    return 0;
}

// The program's path from PATH, or "" where it is not found.
std::string findProgram(const std::string& name) {
    const char* path = getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        // The last entry has no colon, so npos is cut to the length. For "/a:/b" the ends are 2
        // and 5, and start goes 0, 3, 6, past the length of 5, which stops the loop.
        const size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

// Reads the address line the daemon prints once it listens; empty when it
// exits first.
std::string readAddress(int fd) {
    std::string address;
    char c;
    while (read(fd, &c, 1) == 1 && c != '\n') address.push_back(c);
    return address;
}

}  // namespace

const Role kDbusServerRole{"dbus-server", dbusServerRole};

std::unique_ptr<DbusPeer> DbusPeer::start() {
    std::unique_ptr<DbusPeer> peer(new DbusPeer);
    char dir[] = "/tmp/fmbench-dbus.XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        std::fprintf(stderr, "bench: mkdtemp: %s\n", std::strerror(errno));
        return nullptr;
    }
    peer->mDir = dir;
    const std::string config = peer->mDir + "/bus.conf";
    {
        char text[2048];
        std::snprintf(text, sizeof text, kConfig, dir);
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the daemon reads it.
        std::ofstream(config) << text;
    }

    const std::string daemon = findProgram("dbus-daemon");
    if (daemon.empty()) {
        std::fprintf(stderr, "bench: dbus-daemon is not installed\n");
        return nullptr;
    }
    int pipe[2];
    if (pipe2(pipe, O_CLOEXEC) != 0) return nullptr;
    const std::string configFlag = "--config-file=" + config;
    const std::string addressFlag = "--print-address=" + std::to_string(kAddressFd);
    // --nofork keeps the daemon in the process forked below, so mDaemon stays the pid to signal
    // and wait for.
    char* argv[] = {const_cast<char*>(daemon.c_str()),      const_cast<char*>(configFlag.c_str()),
                    const_cast<char*>(addressFlag.c_str()), const_cast<char*>("--nofork"),
                    const_cast<char*>("--nopidfile"),       nullptr};
    peer->mDaemon = fork();
    if (peer->mDaemon == 0) {
        // The bus dies with this thread, as the benchmark's own children do.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        placeChild();
        // The pipe's own descriptors close on exec; the duplicate does not inherit that flag and
        // stays open for the daemon.
        dup2(pipe[1], kAddressFd);
        execve(daemon.c_str(), argv, environ);
        _exit(127);
    }
    // With our write end closed, a daemon that exits, or an exec that fails, ends the pipe and
    // readAddress() returns empty.
    close(pipe[1]);
    if (peer->mDaemon < 0) {
        std::fprintf(stderr, "bench: cannot start dbus-daemon: %s\n", std::strerror(errno));
        close(pipe[0]);
        return nullptr;
    }
    const std::string address = readAddress(pipe[0]);
    close(pipe[0]);
    if (address.empty()) {
        std::fprintf(stderr, "bench: dbus-daemon printed no address\n");
        return nullptr;
    }

    peer->mServer = Child::spawn(kDbusServerRole);
    Message ready;
    if (peer->mServer == nullptr ||
        send(peer->mServer->control(), address.c_str(), address.size(), MSG_NOSIGNAL) < 0 ||
        !receiveMessage(peer->mServer->control(), &ready) || ready.op != kReady) {
        std::fprintf(stderr, "bench: the D-Bus server did not start\n");
        return nullptr;
    }
    peer->mConnection = connectTo(address.c_str());
    if (peer->mConnection == nullptr) return nullptr;
    return peer;
}

DbusPeer::~DbusPeer() {
    if (mConnection != nullptr) {
        dbus_connection_close(mConnection);
        dbus_connection_unref(mConnection);
    }
    mServer.reset();
    if (mDaemon > 0) {
        kill(mDaemon, SIGTERM);
        // Waits until the daemon is gone before its files are unlinked; rmdir() takes only an
        // empty directory.
        waitpid(mDaemon, nullptr, 0);
    }
    if (!mDir.empty()) {
        unlink((mDir + "/bus.conf").c_str());
        unlink((mDir + "/bus").c_str());
        rmdir(mDir.c_str());
    }
}

// False covers a failed send, an error reply, a wait beyond kCallTimeoutMs and an answer without a
// boolean, as result changes only when a TRUE has been decoded.
bool DbusPeer::call(int32_t value) {
    DBusMessage* message = dbus_message_new_method_call(kName, kPath, kInterface, kMethod);
    if (message == nullptr) return false;
    dbus_int32_t argument = value;
    dbus_message_append_args(message, DBUS_TYPE_INT32, &argument, DBUS_TYPE_INVALID);
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* reply =
        dbus_connection_send_with_reply_and_block(mConnection, message, kCallTimeoutMs, &error);
    dbus_message_unref(message);
    dbus_bool_t result = FALSE;
    if (reply != nullptr) {
        dbus_message_get_args(reply, &error, DBUS_TYPE_BOOLEAN, &result, DBUS_TYPE_INVALID);
        dbus_message_unref(reply);
    }
    dbus_error_free(&error);
    return result == TRUE;
}

}  // namespace fmbench
