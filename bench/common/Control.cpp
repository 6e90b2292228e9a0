/*
 * Sends and receives whole Message structs as single packets, retrying when a signal interrupts;
 * any other size, including the 0 of a closed peer, is a failure.
 */
#include "common/Control.h"

#include <sys/socket.h>

#include <cerrno>

namespace fmbench {

bool sendMessage(int fd, const Message& message) {
    ssize_t sent;
    do {
        // MSG_NOSIGNAL turns a vanished peer into an error instead of a SIGPIPE.
        sent = send(fd, &message, sizeof message, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent == static_cast<ssize_t>(sizeof message);
}

bool receiveMessage(int fd, Message* message) {
    ssize_t got;
    do {
        got = recv(fd, message, sizeof *message, 0);
    } while (got < 0 && errno == EINTR);
    return got == static_cast<ssize_t>(sizeof *message);
}

bool exchange(int fd, const Message& request, Message* reply) {
    return sendMessage(fd, request) && receiveMessage(fd, reply) && reply->op == request.op;
}

}  // namespace fmbench
