// Peers of other uids against a host whose socket is opened to everyone, as
// on a device: each runs as stranger_peer under a uid of its own. Whatever
// they send or hold, the host keeps serving a second client of its own uid
// within kAnswered, and afterwards holds what it held before.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HostUnderAttack.h"
#include "Listener.h"
#include "RawPeer.h"

namespace hostile {
namespace {

using fmradio::test::Process;
using fmradio::test::TempDir;
using fmradio::test::waitUntil;

constexpr uid_t kStranger = 65534;
constexpr uid_t kOtherStranger = 65533;

class StrangerTest : public testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "needs root to connect as another uid";
        const std::string sockets = fmradio::test::socketDirectory();
        ASSERT_EQ(chmod(sockets.c_str(), 0755), 0);
        ASSERT_EQ(chmod(sockets.substr(0, sockets.rfind('/')).c_str(), 0755), 0);
        // The files a test gives strangers to open live here.
        ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
        host = HostUnderAttack::start(dir, {"BINDER_SOCKET_MODE=0666"});
        ASSERT_NE(host, nullptr);
        prober = std::make_unique<Prober>(host->service());
    }

    // stranger_peer as `uid`; killed and reaped when the test ends.
    Process& stranger(uid_t uid, const std::vector<std::string>& arguments) {
        std::vector<std::string> argv = {STRANGER_PEER_PATH, std::to_string(uid),
                                         HostUnderAttack::socketPath()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const std::string base = dir.path() + "/stranger" + std::to_string(strangers.size());
        strangers.push_back(Process::start(argv, {}, base + ".out", base + ".err"));
        return *strangers.back();
    }

    // The rest of the stranger's first line that starts with `prefix`, once
    // it is printed; "" where it never is.
    static std::string lineOf(Process& process, const std::string& prefix) {
        std::string rest;
        waitUntil([&] {
            const std::string out = process.out();
            const size_t at = out.find(prefix);
            const size_t end = at == std::string::npos ? at : out.find('\n', at);
            if (end == std::string::npos) return false;
            rest = out.substr(at + prefix.size(), end - at - prefix.size());
            return true;
        });
        return rest;
    }

    // The second client was answered throughout and, once the strangers
    // are gone, the host is as it was.
    void expectServedThroughout() {
        const Prober::Result result = prober->stop();
        EXPECT_GT(result.rounds, 0);
        EXPECT_EQ(result.failures, 0);
        EXPECT_LT(result.slowest, kAnswered) << "the second client waited that long";
        strangers.clear();
        EXPECT_EQ(host->service()->pingBinder(), android::NO_ERROR) << "the host died:\n"
                                                                    << host->log();
        EXPECT_TRUE(host->backToBaseline()) << host->usage();
    }

    TempDir dir;
    std::unique_ptr<HostUnderAttack> host;
    std::unique_ptr<Prober> prober;
    std::vector<std::unique_ptr<Process>> strangers;
};

TEST_F(StrangerTest, IdleConnectionsOfAnotherUidLockNobodyOut) {
    const size_t connections = android::Listener::kMaxConnections;
    Process& idle = stranger(kStranger, {"hold", std::to_string(connections), "silent"});
    ASSERT_EQ(lineOf(idle, "held "), std::to_string(connections)) << idle.err();
    EXPECT_TRUE(waitUntil([&] {
        return host->log().find("connection refused: uid 65534 holds") != std::string::npos;
    })) << host->log();
    // Our own uid still gets in.
    std::unique_ptr<RawPeer> owner = RawPeer::connect(HostUnderAttack::socketPath());
    ASSERT_NE(owner, nullptr);
    ASSERT_TRUE(owner->sendPing(1));
    EXPECT_EQ(owner->receive(kReplyBound), RawPeer::Next::kReply);
    owner.reset();
    // The silent ones are closed at their deadline, while the stranger holds
    // them. Each of its connections is refused or closed so; more than a
    // share are accepted where the host reaches the last of them after the
    // first ones' deadline.
    EXPECT_TRUE(waitUntil([&] {
        const std::string log = host->log();
        return occurrences(log, "sent no frame within") +
                   occurrences(log, "connection refused: uid 65534 holds") ==
               connections;
    })) << host->log();
    EXPECT_GE(occurrences(host->log(), "sent no frame within"),
              android::Listener::kMaxConnectionsPerUid);
    expectServedThroughout();
}

TEST_F(StrangerTest, ConnectionsOfFourUidsLeaveOurOwnUidRoom) {
    // Each connection pings once, so that the first frame's deadline does not
    // free it: four uids' shares are the whole process's cap.
    const size_t share = android::Listener::kMaxConnectionsPerUid;
    size_t held = 0;
    for (uid_t uid = kStranger; uid > kStranger - 4; --uid) {
        Process& holder = stranger(uid, {"hold", std::to_string(share), "ping"});
        const std::string line = lineOf(holder, "held ");
        ASSERT_FALSE(line.empty()) << holder.err();
        held += std::stoul(line);
    }
    EXPECT_LE(held, android::Listener::kMaxConnections - share)
        << "the uids other than ours took the room kept for it";
    EXPECT_TRUE(waitUntil([&] {
        return host->log().find("connections of other uids are open") != std::string::npos;
    })) << host->log();
    for (int i = 0; i < 8; ++i) {
        std::unique_ptr<RawPeer> owner = RawPeer::connect(HostUnderAttack::socketPath());
        ASSERT_NE(owner, nullptr);
        ASSERT_TRUE(owner->sendPing(1));
        ASSERT_EQ(owner->receive(kReplyBound), RawPeer::Next::kReply) << "connection " << i;
    }
    expectServedThroughout();
}

TEST_F(StrangerTest, AUidFloodingDumpsIntoFullPipesHoldsUpNoOtherUidsDumps) {
    Process& flooder = stranger(kStranger, {"flood"});
    // Its first dump waited for its reader to the deadline; the next waits now.
    ASSERT_EQ(lineOf(flooder, "reply "), std::to_string(android::TIMED_OUT)) << flooder.err();
    constexpr int kRounds = 10;
    for (const uid_t uid : {geteuid(), kOtherStranger}) {
        SCOPED_TRACE("uid " + std::to_string(uid));
        Process& client = stranger(uid, {"served", std::to_string(kRounds)});
        EXPECT_EQ(lineOf(client, "served "), std::to_string(kRounds)) << client.err() << host->log();
    }
    int status = 0;
    EXPECT_FALSE(flooder.waitExit(&status, std::chrono::milliseconds(0))) << "the flood went on";
    expectServedThroughout();
}

// A dump's fd that a stranger opened: what it may write, the host writes;
// nothing else.
enum class Target { kFifo, kTerminal, kFile, kNullDevice };

struct DumpFd {
    const char* name;
    Target target;
    mode_t mode;
    // How the stranger opens it: "read", "write" or "path" (O_PATH).
    const char* access;
    int32_t status;
};

void PrintTo(const DumpFd& d, std::ostream* os) {
    *os << d.name;
}

class DumpFdTest : public StrangerTest, public testing::WithParamInterface<DumpFd> {
protected:
    void TearDown() override {
        if (reader >= 0) close(reader);
        if (slave >= 0) close(slave);
    }

    // Makes the target, owned by root with the row's mode; its path, and
    // `reader` where what is written there can be read.
    std::string makeTarget() {
        const mode_t mode = GetParam().mode;
        std::string path;
        switch (GetParam().target) {
            case Target::kFifo:
                path = dir.path() + "/fifo";
                if (mkfifo(path.c_str(), mode) != 0) return "";
                reader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                break;
            case Target::kTerminal: {
                reader = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
                char name[64];
                if (reader < 0 || grantpt(reader) != 0 || unlockpt(reader) != 0 ||
                    ptsname_r(reader, name, sizeof(name)) != 0) {
                    return "";
                }
                path = name;
                // Held open here, so that the terminal outlives the stranger's end.
                slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
                break;
            }
            case Target::kFile:
                path = dir.path() + "/file";
                reader = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
                break;
            case Target::kNullDevice: return "/dev/null";
        }
        if (reader < 0 || chmod(path.c_str(), mode) != 0) return "";
        return path;
    }

    // What reached the target.
    std::string written() {
        std::string text;
        char buffer[4096];
        for (ssize_t n; reader >= 0 && (n = read(reader, buffer, sizeof(buffer))) > 0;) {
            text.append(buffer, static_cast<size_t>(n));
        }
        return text;
    }

    int reader = -1;
    int slave = -1;
};

TEST_P(DumpFdTest, IsWrittenOnlyWithTheRightsItCarries) {
    const std::string path = makeTarget();
    ASSERT_FALSE(path.empty()) << std::strerror(errno);
    Process& caller = stranger(kStranger, {"dump", path, GetParam().access});
    EXPECT_EQ(lineOf(caller, "status "), std::to_string(GetParam().status))
        << caller.err() << host->log();
    int status = -1;
    ASSERT_TRUE(caller.waitExit(&status));
    if (GetParam().target != Target::kNullDevice) {
        // The reply was sent after the copy; a terminal passes what was
        // written on through its line discipline first.
        if (GetParam().status == android::NO_ERROR) {
            std::string text;
            EXPECT_TRUE(waitUntil([&] {
                text += written();
                return text.find("client: ") != std::string::npos;
            })) << text;
        } else {
            EXPECT_EQ(written(), "");
        }
    }
    expectServedThroughout();
}

INSTANTIATE_TEST_SUITE_P(
    Fds, DumpFdTest,
    testing::Values(DumpFd{"ReadOnlyFifoOfRoot", Target::kFifo, 0644, "read", -EBADF},
                    DumpFd{"PathOfARootOnlyTerminal", Target::kTerminal, 0600, "path", -EBADF},
                    DumpFd{"PathOfARootOnlyFile", Target::kFile, 0600, "path", -EBADF},
                    DumpFd{"ReadOnlyFileOfRoot", Target::kFile, 0644, "read", -EBADF},
                    DumpFd{"DeviceThatIsNoTerminal", Target::kNullDevice, 0666, "write",
                           android::BAD_VALUE},
                    DumpFd{"WritableFifo", Target::kFifo, 0666, "write", android::NO_ERROR},
                    DumpFd{"WritableTerminal", Target::kTerminal, 0666, "write", android::NO_ERROR},
                    DumpFd{"WritableFile", Target::kFile, 0666, "write", android::NO_ERROR}),
    [](const testing::TestParamInfo<DumpFd>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace hostile
