// A raw-socket peer against a running fmradiod: dumps into fds that block
// or have no reader, a pool's worth of stuck dumps, fds piled up behind a
// stuck one-way call, a full fd table, and idle connections of another
// user. Through each, the host stays up and keeps answering a second
// client within kAnswered, and afterwards holds what it held before.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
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

static_assert(kReplyBound > DumpRelay::kDeadline * 4, "a dump's reply comes within the bound");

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
        EXPECT_EQ(host->service()->pingBinder(), android::NO_ERROR) << "the host died:\n"
                                                                    << host->log();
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

void PrintTo(const DumpTarget& t, std::ostream* os) {
    *os << t.name;
}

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
    testing::Values(DumpTarget{"PipeWithoutReader", makePipe, PipeKind::kReaderless, false, -EPIPE},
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
    const rlimit lower{4 * android::Connection::kMaxIncomingFds,
                       4 * android::Connection::kMaxIncomingFds};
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
    EXPECT_EQ(occurrences(host->log(), "cannot accept connections"), 1u) << "one line per episode";
    held.clear();
    // Room again once the host has closed its ends of them (it reads their
    // hang-ups on its own time): a new client is served.
    ASSERT_TRUE(host->backToBaseline()) << host->usage();
    std::unique_ptr<RawPeer> later = connectRaw();
    ASSERT_NE(later, nullptr);
    ASSERT_TRUE(later->sendPing(1));
    EXPECT_EQ(later->receive(kReplyBound), RawPeer::Next::kReply);
    later.reset();
    expectServedThroughout();
}

TEST_F(HostileTest, SilentConnectionsOfOurOwnUidAreClosedAtTheFirstFrameDeadline) {
    // As many as the process takes: every one is either refused at the cap
    // or, having sent nothing, closed at its deadline, so the slots are
    // free again while this process still holds its ends.
    const size_t connections = android::Listener::kMaxConnections;
    std::vector<std::unique_ptr<RawPeer>> silent;
    for (size_t i = 0; i < connections; ++i) {
        silent.push_back(connectRaw());
        ASSERT_NE(silent.back(), nullptr);
    }
    for (size_t i = 0; i < connections; ++i) {
        ASSERT_EQ(silent[i]->receive(kReplyBound), RawPeer::Next::kClosed) << "connection " << i;
    }
    const std::string log = host->log();
    EXPECT_EQ(occurrences(log, "sent no frame within") + occurrences(log, "connection refused: "),
              connections)
        << log;
    std::unique_ptr<RawPeer> later = connectRaw();
    ASSERT_NE(later, nullptr);
    ASSERT_TRUE(later->sendPing(1));
    EXPECT_EQ(later->receive(kReplyBound), RawPeer::Next::kReply);
    later.reset();
    silent.clear();
    expectServedThroughout();
}

}  // namespace
}  // namespace hostile
