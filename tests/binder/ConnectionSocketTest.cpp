// ConnectionSocket: the peer learns of the end at once, while the fd stays
// open for a thread still inside a call on it, and the counts by uid follow
// the sockets.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>

#include "ConnectionSocket.h"

namespace android {
namespace {

// No connection of the test process has a peer of these uids (the total
// count is left alone: other tests' connections may still be closing).
constexpr uid_t kPeerUid = 54321;

struct SocketPair {
    int ours = -1;
    int peers = -1;

    SocketPair() {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) == 0) {
            ours = fds[0];
            peers = fds[1];
        }
    }
    ~SocketPair() {
        if (peers >= 0) close(peers);
    }
};

TEST(ConnectionSocketTest, EndsForThePeerAtOnceAndClosesAfterItsLastUser) {
    SocketPair pair;
    ASSERT_GE(pair.ours, 0);
    ConnectionSocket socket(pair.ours, kPeerUid);
    EXPECT_EQ(ConnectionSocket::openCountOf(kPeerUid), 1u);

    const int inUse = socket.acquire();
    ASSERT_EQ(inUse, pair.ours);
    socket.markEnded();
    socket.shutDown();

    char byte;
    EXPECT_EQ(recv(pair.peers, &byte, 1, MSG_DONTWAIT), 0) << "the peer does not see the end";
    EXPECT_EQ(socket.acquire(), -1) << "a thread may still start on an ended socket";
    EXPECT_NE(fcntl(inUse, F_GETFD), -1) << "closed under a thread that uses it";
    EXPECT_EQ(ConnectionSocket::openCountOf(kPeerUid), 1u);

    socket.release();
    EXPECT_EQ(ConnectionSocket::openCountOf(kPeerUid), 0u) << "not closed after its last user";
}

TEST(ConnectionSocketTest, CountsEachUidsSocketsUntilTheyGo) {
    SocketPair first;
    SocketPair second;
    ASSERT_GE(first.ours, 0);
    ASSERT_GE(second.ours, 0);
    auto one = std::make_unique<ConnectionSocket>(first.ours, kPeerUid);
    auto other = std::make_unique<ConnectionSocket>(second.ours, kPeerUid + 1);
    EXPECT_EQ(ConnectionSocket::openCountOf(kPeerUid), 1u);
    EXPECT_EQ(ConnectionSocket::openCountOf(kPeerUid + 1), 1u);

    // Never ended: destroyed, it still closes and uncounts itself.
    one.reset();
    EXPECT_EQ(ConnectionSocket::openCountOf(kPeerUid), 0u);
    EXPECT_EQ(ConnectionSocket::openCountOf(kPeerUid + 1), 1u);
    char byte;
    EXPECT_EQ(recv(first.peers, &byte, 1, MSG_DONTWAIT), 0) << "its fd was not closed";
    other.reset();
    EXPECT_EQ(ConnectionSocket::openCountOf(kPeerUid + 1), 0u);
}

}  // namespace
}  // namespace android
