// Where services are published: the directory's and the sockets' safety rules.
#include <binder/Binder.h>
#include <binder/IServiceManager.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "Peer.h"
#include "TransportEnvironment.h"

namespace android {
namespace {

// The permission bits of `path`, or -1 where nothing is there.
int modeOf(const std::string& path) {
    struct stat st;
    // lstat() does not follow a symlink in the last part of the path: a link is reported as
    // itself, even where its target is missing.
    if (lstat(path.c_str(), &st) != 0) return -1;
    // The mask drops the file type but keeps the set-id and sticky bits, so an expected 0700 also
    // says that none of those is set.
    return static_cast<int>(st.st_mode & 07777);
}

// One BINDER_SOCKET_MODE setting and the mode the socket must end up with. The name becomes both
// the test's suffix and part of the service name, so it must be unique and made of characters that
// gtest accepts in test names.
struct ModeCase {
    const char* name;
    const char* setting;
    int expected;
};

// gtest finds this by argument-dependent lookup and prints the case's name in place of the
// struct's raw bytes.
void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << c.name;
}

class SocketModeTest : public ::testing::TestWithParam<ModeCase> {};

TEST_P(SocketModeTest, PublishedSocketHasTheSetMode) {
    const std::string name = std::string("test.mode.") + GetParam().name;
    // The setting goes into the peer's environment, not this process's, so one case cannot affect
    // another.
    Peer server({"serve", name}, {std::string("BINDER_SOCKET_MODE=") + GetParam().setting});
    ASSERT_TRUE(server.waitForLine("ready"));
    EXPECT_EQ(GetParam().expected, modeOf(testSocketDir() + "/" + name));
}

// A mode is read as octal with or without the leading zero. One with execute bits (0777), one that
// denies the owner access (0066) and one that is no number (rw) all end as 0600, the same as the
// default.
INSTANTIATE_TEST_SUITE_P(
    Modes, SocketModeTest,
    ::testing::Values(ModeCase{"default", "", 0600}, ModeCase{"group", "0660", 0660},
                      ModeCase{"everyone", "666", 0666}, ModeCase{"executable", "0777", 0600},
                      ModeCase{"ownerLocked", "0066", 0600}, ModeCase{"notOctal", "rw", 0600}),
    [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

// Gives each test a private root below the shared socket directory, named after the test, in which
// it can lay out directories, links and modes before a peer starts.
class SocketDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        mRoot = testSocketDir() + "/root." +
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_EQ(0, mkdir(mRoot.c_str(), 0700));
    }
    void TearDown() override {
        // Whatever a peer left; the environment removes the rest.
        for (const char* leaf :
             {"/binder/test.place", "/binder/.test.place.lock", "/binder", "/elsewhere/test.place",
              "/elsewhere/.test.place.lock", "/elsewhere"}) {
            // A leaf may be a file, a symlink or a directory, so both calls are tried and the one
            // that does not fit simply fails. Contents are listed before their directory, since
            // rmdir() needs it empty.
            unlink((mRoot + leaf).c_str());
            rmdir((mRoot + leaf).c_str());
        }
        rmdir(mRoot.c_str());
    }
    // A peer that publishes "test.place" in the default directory below mRoot.
    void serveInDefaultDirectory() {
        // Both variables are set for the peer alone; its BINDER_SOCKET_DIR replaces the one it
        // would inherit from this process. A failed assertion in here returns only from this
        // helper, and the caller goes on to its own checks.
        Peer server({"serve", "test.place"}, {"BINDER_SOCKET_DIR=", "XDG_RUNTIME_DIR=" + mRoot});
        ASSERT_TRUE(server.waitForLine("ready"));
    }
    std::string mRoot;
};

TEST_F(SocketDirectoryTest, MissingDirectoryIsCreatedPrivate) {
    const std::string dir = mRoot + "/binder";
    Peer server({"serve", "test.place"}, {"BINDER_SOCKET_DIR=" + dir});
    ASSERT_TRUE(server.waitForLine("ready"));
    EXPECT_EQ(0700, modeOf(dir));
    EXPECT_EQ(0600, modeOf(dir + "/test.place"));
}

TEST_F(SocketDirectoryTest, DefaultDirectoryIsUnderTheRuntimeDirectory) {
    serveInDefaultDirectory();
    EXPECT_EQ(0700, modeOf(mRoot + "/binder"));
    EXPECT_EQ(0600, modeOf(mRoot + "/binder/test.place"));
}

TEST_F(SocketDirectoryTest, DefaultDirectoryThatIsASymlinkIsNotUsed) {
    ASSERT_EQ(0, mkdir((mRoot + "/elsewhere").c_str(), 0700));
    ASSERT_EQ(0, symlink((mRoot + "/elsewhere").c_str(), (mRoot + "/binder").c_str()));
    serveInDefaultDirectory();
    // The peer reported ready all the same, so the proof is in the link's target, where no socket
    // may have appeared.
    EXPECT_EQ(-1, modeOf(mRoot + "/elsewhere/test.place"));
}

TEST_F(SocketDirectoryTest, DefaultDirectoryOpenToOthersIsNotUsed) {
    ASSERT_EQ(0, mkdir((mRoot + "/binder").c_str(), 0700));
    // mkdir() has its mode cut down by the umask, while chmod() sets exactly 0777.
    ASSERT_EQ(0, chmod((mRoot + "/binder").c_str(), 0777));
    serveInDefaultDirectory();
    EXPECT_EQ(-1, modeOf(mRoot + "/binder/test.place"));
}

TEST(ServicePublicationTest, NameHeldByALiveProcessIsRefusedAndNotRegistered) {
    Peer server({"serve", "test.held"});
    ASSERT_TRUE(server.waitForLine("ready"));
    sp<IBinder> mine = new BBinder();
    // Unlike a second add within one process, which replaces the object, an add of a name that
    // another process holds is refused.
    EXPECT_EQ(ALREADY_EXISTS, defaultServiceManager()->addService(String16("test.held"), mine));
    sp<IBinder> found = defaultServiceManager()->checkService(String16("test.held"));
    // The other process's service, not ours.
    ASSERT_NE(found, nullptr);
    EXPECT_NE(found, mine);
    // Only a proxy has a remoteBinder(), so the object found lives in another process.
    EXPECT_NE(found->remoteBinder(), nullptr);
}

TEST(ServicePublicationTest, NameNotValidForOtherProcessesIsRefusedAndNotRegistered) {
    sp<IBinder> mine = new BBinder();
    // A socket's path is the directory, a slash and the name, so a slash within the name would
    // point into a subdirectory.
    EXPECT_EQ(BAD_VALUE, defaultServiceManager()->addService(String16("test/slash"), mine));
    EXPECT_EQ(defaultServiceManager()->checkService(String16("test/slash")), nullptr);
}

TEST(ServiceWithdrawalTest, RemovesOnlyTheWithdrawingProcesssNamesAndKeepsItsConnections) {
    Peer leaving({"withdraw", "test.leaving"});
    Peer staying({"serve", "test.staying"});
    ASSERT_TRUE(leaving.waitForLine("ready"));
    ASSERT_TRUE(staying.waitForLine("ready"));
    sp<IBinder> before = defaultServiceManager()->checkService(String16("test.leaving"));
    ASSERT_NE(before, nullptr);
    // Proves that the connection works before the withdrawal, which gives the later ping its
    // meaning.
    ASSERT_EQ(NO_ERROR, before->pingBinder());

    leaving.kill(SIGTERM);
    // The peer prints this line once its names are gone, so the files can be checked without
    // polling.
    ASSERT_TRUE(leaving.waitForLine("withdrawn"));
    const std::string& dir = testSocketDir();
    // A published name has two files, the socket and a hidden lock file beside it, and both have
    // to go.
    EXPECT_EQ(-1, modeOf(dir + "/test.leaving"));
    EXPECT_EQ(-1, modeOf(dir + "/.test.leaving.lock"));
    // The connection made before goes on; the process itself still runs.
    EXPECT_EQ(NO_ERROR, before->pingBinder());

    EXPECT_NE(-1, modeOf(dir + "/test.staying"));
    EXPECT_NE(-1, modeOf(dir + "/.test.staying.lock"));
    sp<IBinder> other = defaultServiceManager()->checkService(String16("test.staying"));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(NO_ERROR, other->pingBinder());

    // The name is free for the next process at once.
    Peer next({"serve", "test.leaving"});
    EXPECT_TRUE(next.waitForLine("ready"));
}

}  // namespace
}  // namespace android
