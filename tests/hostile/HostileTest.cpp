// A raw-socket peer against a running fmradiod: dumps into fds that block
// or have no reader, a pool's worth of stuck dumps, fds piled up behind a
// stuck one-way call, a full fd table, and idle connections of another
// user. Through each, the host stays up and keeps answering a second
// client within kAnswered, and afterwards holds what it held before.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Connection.h"
#include "DumpRelay.h"
#include "HostUnderAttack.h"
#include "Listener.h"
#include "RawPeer.h"

namespace hostile {
namespace {

using namespace std::chrono_literals;
using android::DumpRelay;
using fmradio::test::TempDir;
using fmradio::test::waitUntil;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Long enough for any answer the host owes, on a loaded machine.
constexpr auto kReplyBound = std::chrono::duration_cast<std::chrono::milliseconds>(
    DumpRelay::kDeadline * 5);

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class HostileTest : public testing::Test {
protected:
    void SetUp() override {
        host = HostUnderAttack::start(dir);
        ASSERT_NE(host, nullptr);
        prober = std::make_unique<Prober>(host->service());
    }

    // The second client was answered throughout, and the host is as it was.
    void expectServedThroughout() {
        const Prober::Result result = prober->stop();
        EXPECT_GT(result.rounds, 0);
        EXPECT_EQ(result.failures, 0);
        EXPECT_LT(result.slowest, kAnswered) << "the second client waited that long";
        EXPECT_EQ(host->service()->pingBinder(), android::NO_ERROR) << "the host died:\n" << host->log();
        EXPECT_TRUE(host->backToBaseline()) << host->usage();
    }

    std::unique_ptr<RawPeer> connectRaw() {
        std::unique_ptr<RawPeer> peer = RawPeer::connect(HostUnderAttack::socketPath());
        EXPECT_NE(peer, nullptr) << std::strerror(errno);
        return peer;
    }

    TempDir dir;
    std::unique_ptr<HostUnderAttack> host;
    std::unique_ptr<Prober> prober;
};

struct DumpTarget {
    const char* name;
    int (*make)(PipeKind, int*);
    PipeKind kind;
    // The reader goes once the dump is sent: a client that gives up.
    bool readerLeaves;
    // The reply's status, where it does not depend on when the reader left.
    int32_t status;
};

void PrintTo(const DumpTarget& t, std::ostream* os) { *os << t.name; }

class DumpTargetTest : public HostileTest, public testing::WithParamInterface<DumpTarget> {};

TEST_P(DumpTargetTest, NeitherKillsNorHoldsTheHost) {
    int reader = -1;
    const int fd = GetParam().make(GetParam().kind, &reader);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    std::unique_ptr<RawPeer> peer = connectRaw();
    ASSERT_NE(peer, nullptr);
    ASSERT_TRUE(peer->sendDump({fd}, 1));
    close(fd);
    if (GetParam().readerLeaves && reader >= 0) {
        close(reader);
        reader = -1;
    }
    int32_t status = 0;
    EXPECT_EQ(peer->receive(kReplyBound, &status), RawPeer::Next::kReply);
    EXPECT_NE(status, android::NO_ERROR) << "a dump that did not arrive is not a success";
    if (GetParam().status != 0) {
        EXPECT_EQ(status, GetParam().status);
    }
    if (reader >= 0) close(reader);
    peer.reset();
    expectServedThroughout();
}

INSTANTIATE_TEST_SUITE_P(
    Fds, DumpTargetTest,
    testing::Values(
        DumpTarget{"PipeWithoutReader", makePipe, PipeKind::kReaderless, false, -EPIPE},
        DumpTarget{"FullPipe", makePipe, PipeKind::kFull, false, android::TIMED_OUT},
        DumpTarget{"FullPipeWhoseReaderLeaves", makePipe, PipeKind::kFull, true, 0},
        DumpTarget{"SocketWithoutReader", makeSocket, PipeKind::kReaderless, false, -EPIPE},
        DumpTarget{"FullSocket", makeSocket, PipeKind::kFull, false, android::TIMED_OUT},
        DumpTarget{"FullSocketWhoseReaderLeaves", makeSocket, PipeKind::kFull, true, 0}),
    [](const testing::TestParamInfo<DumpTarget>& info) { return std::string(info.param.name); });

TEST_F(HostileTest, MoreStuckDumpsThanBinderThreadsDoNotOccupyThePool) {
    constexpr uint32_t kDumps = 20;
    std::unique_ptr<RawPeer> peer = connectRaw();
    ASSERT_NE(peer, nullptr);
    std::vector<int> readers;
    for (uint32_t id = 1; id <= kDumps; ++id) {
        int reader = -1;
        const int fd = makePipe(PipeKind::kFull, &reader);
        ASSERT_GE(fd, 0);
        readers.push_back(reader);
        ASSERT_TRUE(peer->sendDump({fd}, id));
        close(fd);
    }
    // One is written until the deadline, the others are turned away.
    int timedOut = 0;
    int refused = 0;
    for (uint32_t i = 0; i < kDumps; ++i) {
        int32_t status = 0;
        ASSERT_EQ(peer->receive(kReplyBound, &status), RawPeer::Next::kReply) << "reply " << i;
        if (status == android::TIMED_OUT) ++timedOut;
        if (status == android::WOULD_BLOCK) ++refused;
    }
    EXPECT_GE(timedOut, 1);
    EXPECT_EQ(timedOut + refused, static_cast<int>(kDumps));
    for (int reader : readers) close(reader);
    peer.reset();
    expectServedThroughout();
}

TEST_F(HostileTest, FdsQueuedBehindAStuckOneWayCallCutTheirPeerOff) {
    std::unique_ptr<RawPeer> peer = connectRaw();
    ASSERT_NE(peer, nullptr);
    // A one-way dump that blocks holds the one-way calls behind it.
    int reader = -1;
    const int stuck = makePipe(PipeKind::kFull, &reader);
    ASSERT_GE(stuck, 0);
    ASSERT_TRUE(peer->sendDump({stuck}, 0));
    close(stuck);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(null, 0);
    const std::vector<int> sixteen(android::kMaxFrameFds, null);
    const size_t frames = android::Connection::kMaxIncomingFds / android::kMaxFrameFds + 1;
    for (size_t i = 0; i < frames; ++i) EXPECT_TRUE(peer->sendDump(sixteen, 0)) << "frame " << i;
    close(null);
    EXPECT_EQ(peer->receive(kReplyBound), RawPeer::Next::kClosed);
    EXPECT_TRUE(waitUntil([&] {
        return host->log().find("more fds in waiting transactions than the connection holds") !=
               std::string::npos;
    })) << host->log();
    close(reader);
    peer.reset();
    expectServedThroughout();
}

TEST_F(HostileTest, FdsOfConnectionsEachUnderTheirLimitAreBoundedForTheProcess) {
    // The process's share is a quarter of its fd limit, taken at the first
    // frame with fds: here 64, as much as one connection may hold.
    const rlimit lower{4 * android::Connection::kMaxIncomingFds, 4 * android::Connection::kMaxIncomingFds};
    ASSERT_EQ(prlimit(host->pid(), RLIMIT_NOFILE, &lower, nullptr), 0) << std::strerror(errno);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(null, 0);
    const std::vector<int> sixteen(android::kMaxFrameFds, null);
    std::vector<std::unique_ptr<RawPeer>> peers;
    std::vector<int> readers;
    // Each holds a stuck one-way dump and, behind it, fds under its own limit.
    for (int i = 0; i < 2; ++i) {
        std::unique_ptr<RawPeer> peer = connectRaw();
        ASSERT_NE(peer, nullptr);
        int reader = -1;
        const int stuck = makePipe(PipeKind::kFull, &reader);
        ASSERT_GE(stuck, 0);
        readers.push_back(reader);
        ASSERT_TRUE(peer->sendDump({stuck}, 0));
        close(stuck);
        for (int frame = 0; frame < 3; ++frame) (void)peer->sendDump(sixteen, 0);
        peers.push_back(std::move(peer));
    }
    close(null);
    // Whichever frame the host read last went past the share.
    EXPECT_TRUE(waitUntil([&] {
        return peers[0]->receive(10ms) == RawPeer::Next::kClosed ||
               peers[1]->receive(10ms) == RawPeer::Next::kClosed;
    }));
    EXPECT_TRUE(waitUntil([&] {
        return host->log().find("more fds in waiting transactions than the process holds") !=
               std::string::npos;
    })) << host->log();
    for (int reader : readers) close(reader);
    peers.clear();
    expectServedThroughout();
}

TEST_F(HostileTest, AFullFdTableRefusesConnectionsWithoutSpinning) {
    if (kSanitized) {
        // Their runtimes open fds of their own (the undefined-behaviour
        // checker probes memory through a pipe, for one), and fail when the
        // table is full, which is what this test keeps it.
        GTEST_SKIP() << "a sanitizer's runtime needs fds of the host's table";
    }
    // Connections fill the host's table long before its connection cap.
    constexpr rlim_t kLimit = 64;
    const rlimit lower{kLimit, kLimit};
    ASSERT_EQ(prlimit(host->pid(), RLIMIT_NOFILE, &lower, nullptr), 0) << std::strerror(errno);
    std::vector<std::unique_ptr<RawPeer>> held;
    int refused = 0;
    for (rlim_t i = 0; i < 2 * kLimit; ++i) {
        std::unique_ptr<RawPeer> peer = connectRaw();
        ASSERT_NE(peer, nullptr);
        // Refused, closed before the ping could go, or after.
        const RawPeer::Next next =
            peer->sendPing(1) ? peer->receive(kReplyBound) : RawPeer::Next::kClosed;
        ASSERT_NE(next, RawPeer::Next::kTimedOut) << "connection " << i << " got no answer:\n"
                                                   << host->log();
        if (next == RawPeer::Next::kClosed) {
            ++refused;
        } else {
            held.push_back(std::move(peer));
        }
    }
    EXPECT_GT(refused, 0);
    EXPECT_EQ(count(host->log(), "cannot accept connections"), 1u) << "one line per episode";
    held.clear();
    // Room again: a new client is served.
    std::unique_ptr<RawPeer> later = connectRaw();
    ASSERT_NE(later, nullptr);
    ASSERT_TRUE(later->sendPing(1));
    EXPECT_EQ(later->receive(kReplyBound), RawPeer::Next::kReply);
    later.reset();
    expectServedThroughout();
}

// Connections of another uid: the socket is opened to everyone, and a child
// process of that uid holds connections that never send a frame.
class StrangerTest : public testing::Test {
protected:
    static constexpr uid_t kStranger = 65534;

    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "needs root to connect as another uid";
        const std::string sockets = fmradio::test::socketDirectory();
        ASSERT_EQ(chmod(sockets.c_str(), 0755), 0);
        ASSERT_EQ(chmod(sockets.substr(0, sockets.rfind('/')).c_str(), 0755), 0);
        host = HostUnderAttack::start(dir, {"BINDER_SOCKET_MODE=0666"});
        ASSERT_NE(host, nullptr);
        prober = std::make_unique<Prober>(host->service());
    }

    void TearDown() override {
        if (child > 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        if (done >= 0) close(done);
    }

    // A child of uid kStranger that opens `connections` connections and holds
    // them, silent, until the test ends; how many connect() took.
    int holdConnections(int connections) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const std::string path = HostUnderAttack::socketPath();
        memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        int report[2];
        int hold[2];
        if (pipe2(report, O_CLOEXEC) != 0 || pipe2(hold, O_CLOEXEC) != 0) return -1;
        child = fork();
        if (child == 0) {
            // Only system calls here: the parent has threads.
            close(report[0]);
            close(hold[1]);
            int made = 0;
            if (setgid(kStranger) == 0 && setuid(kStranger) == 0) {
                for (int i = 0; i < connections; ++i) {
                    const int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
                    if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&addr),
                                           sizeof(addr)) == 0) {
                        ++made;
                    }
                }
            }
            (void)!write(report[1], &made, sizeof(made));
            char byte;
            (void)!read(hold[0], &byte, 1);
            _exit(0);
        }
        close(report[1]);
        close(hold[0]);
        done = hold[1];
        int made = -1;
        if (read(report[0], &made, sizeof(made)) != sizeof(made)) made = -1;
        close(report[0]);
        return made;
    }

    TempDir dir;
    std::unique_ptr<HostUnderAttack> host;
    std::unique_ptr<Prober> prober;
    pid_t child = -1;
    int done = -1;
};

TEST_F(StrangerTest, IdleConnectionsOfAnotherUidLockNobodyOut) {
    const int connections = static_cast<int>(android::Listener::kMaxConnections);
    ASSERT_EQ(holdConnections(connections), connections);
    EXPECT_TRUE(waitUntil([&] {
        return host->log().find("connection refused: uid 65534 holds") != std::string::npos;
    })) << host->log();
    // Our own uid still gets in.
    std::unique_ptr<RawPeer> owner = RawPeer::connect(HostUnderAttack::socketPath());
    ASSERT_NE(owner, nullptr);
    ASSERT_TRUE(owner->sendPing(1));
    EXPECT_EQ(owner->receive(kReplyBound), RawPeer::Next::kReply);
    owner.reset();
    // The silent ones are closed at their deadline, while the child holds them.
    EXPECT_TRUE(waitUntil([&] {
        return count(host->log(), "sent no frame within") ==
               android::Listener::kMaxConnectionsPerUid;
    })) << host->log();
    const Prober::Result result = prober->stop();
    EXPECT_EQ(result.failures, 0);
    EXPECT_LT(result.slowest, kAnswered);
    EXPECT_TRUE(host->backToBaseline()) << host->usage();
}

}  // namespace
}  // namespace hostile
