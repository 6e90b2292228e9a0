// stranger_peer: a peer of another uid, for the tests of a host whose socket
// is opened to other users. It takes the uid (and its gid) first, then:
//
//   stranger_peer UID SOCKET dump PATH read|write|path
//       opens PATH (O_RDONLY, O_WRONLY or O_PATH, non-blocking) and sends
//       it as a dump's fd; prints "status N", the reply's status
//   stranger_peer UID SOCKET hold N ping|silent
//       opens N connections, on each a ping answered (or nothing sent);
//       prints "held K", K the connections answered (silent: opened), and
//       holds them until killed
//   stranger_peer UID SOCKET flood
//       sends dumps into full pipes one after another until killed; prints
//       "reply N" for each reply
//   stranger_peer UID SOCKET served N
//       N times: a ping, and a dump into a pipe it reads; prints "served K",
//       K the rounds whose ping was answered and whose dump came whole
// Exits 0 where it could do what it was asked, 1 where not, 2 on bad usage.
#include <fcntl.h>
#include <grp.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "RawPeer.h"

namespace {

using namespace std::chrono_literals;
using hostile::RawPeer;

// Longer than any answer the host owes.
constexpr std::chrono::milliseconds kBound{30000};

void say(const std::string& line) {
    printf("%s\n", line.c_str());
    fflush(stdout);
}

[[noreturn]] void holdUntilKilled() {
    for (;;) pause();
}

int dump(const std::string& socket, const char* path, const std::string& mode) {
    const int access = mode == "read" ? O_RDONLY : mode == "write" ? O_WRONLY : O_PATH;
    const int fd = open(path, access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        perror(path);
        return 1;
    }
    std::unique_ptr<RawPeer> peer = RawPeer::connect(socket);
    int32_t status = 0;
    if (peer == nullptr || !peer->sendDump({fd}, 1) ||
        peer->receive(kBound, &status) != RawPeer::Next::kReply) {
        return 1;
    }
    say("status " + std::to_string(status));
    return 0;
}

int hold(const std::string& socket, int connections, bool ping) {
    std::vector<std::unique_ptr<RawPeer>> held;
    for (int i = 0; i < connections; ++i) {
        std::unique_ptr<RawPeer> peer = RawPeer::connect(socket);
        if (peer == nullptr) continue;
        if (ping && !(peer->sendPing(1) && peer->receive(kBound) == RawPeer::Next::kReply)) continue;
        held.push_back(std::move(peer));
    }
    say("held " + std::to_string(held.size()));
    holdUntilKilled();
}

int flood(const std::string& socket) {
    std::unique_ptr<RawPeer> peer = RawPeer::connect(socket);
    if (peer == nullptr) return 1;
    for (uint32_t id = 1;; ++id) {
        int reader = -1;
        const int fd = hostile::makePipe(hostile::PipeKind::kFull, &reader);
        if (fd < 0) return 1;
        int32_t status = 0;
        const bool sent = peer->sendDump({fd}, id);
        close(fd);
        if (!sent || peer->receive(kBound, &status) != RawPeer::Next::kReply) return 1;
        close(reader);
        say("reply " + std::to_string(status));
    }
}

// A dump whose text came whole into a pipe that this process reads.
bool dumped(RawPeer* peer, uint32_t id) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    const bool sent = peer->sendDump({ends[1]}, id);
    close(ends[1]);
    int32_t status = -1;
    const bool answered = sent && peer->receive(kBound, &status) == RawPeer::Next::kReply;
    // Written before the reply was sent; a dump is far less than a pipe holds.
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(ends[0], buffer, sizeof(buffer))) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    close(ends[0]);
    return answered && status == 0 && !text.empty() && text.back() == '\n';
}

int served(const std::string& socket, int rounds) {
    std::unique_ptr<RawPeer> peer = RawPeer::connect(socket);
    if (peer == nullptr) return 1;
    int good = 0;
    for (int i = 0; i < rounds; ++i) {
        const uint32_t id = 2 * static_cast<uint32_t>(i) + 1;
        const bool pinged = peer->sendPing(id) && peer->receive(kBound) == RawPeer::Next::kReply;
        if (pinged && dumped(peer.get(), id + 1)) ++good;
    }
    say("served " + std::to_string(good));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: stranger_peer UID SOCKET dump|hold|flood|served ...\n");
        return 2;
    }
    const auto uid = static_cast<uid_t>(strtoul(argv[1], nullptr, 10));
    if (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0 || getuid() != uid) {
        perror("stranger_peer: cannot become that uid");
        return 1;
    }
    const std::string socket = argv[2];
    const std::string role = argv[3];
    if (role == "dump" && argc == 6) return dump(socket, argv[4], argv[5]);
    if (role == "hold" && argc == 6) return hold(socket, atoi(argv[4]), strcmp(argv[5], "ping") == 0);
    if (role == "flood" && argc == 4) return flood(socket);
    if (role == "served" && argc == 5) return served(socket, atoi(argv[4]));
    fprintf(stderr, "stranger_peer: bad arguments for %s\n", role.c_str());
    return 2;
}
