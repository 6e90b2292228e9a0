// Opening, duplicating and closing the simulated tuner, and passing every
// other call through to the kernel.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

#include "ProcCounts.h"
#include "TunerFixture.h"

// Checks which calls the simulator answers itself and which go on to the kernel, and what the
// journal keeps of both. Tests call the libc functions directly, then compare results and errno
// with the journal, whose entries stand in call order. Open files are numbered from 1, and one
// lives until its last descriptor is closed, so several descriptors can share a number. Two
// parameterized suites run one body over the ways to open and over the errors an open can be made
// to fail with.
extern "C" int __open_2(const char* path, int flags);
extern "C" int __open64_2(const char* path, int flags);
extern "C" int __openat_2(int dirfd, const char* path, int flags);
extern "C" int __openat64_2(int dirfd, const char* path, int flags);

namespace tunersim::test {
namespace {

using Kind = JournalEntry::Kind;

class DescriptorTest : public TunerFixture {};

TEST_F(DescriptorTest, PassesEverythingThroughWhileDisabled) {
    struct stat st;
    // With a real device the open below could succeed, and ENOENT would prove nothing.
    if (stat(kTunerPath, &st) == 0) GTEST_SKIP() << "this machine has a real " << kTunerPath;
    sim().disable();

    errno = 0;
    EXPECT_EQ(::open(kTunerPath, O_RDONLY), -1);
    EXPECT_EQ(errno, ENOENT);
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair), 0);
    v4l2_capability cap{};
    // A socket does not know this request, so ENOTTY is the kernel's own answer.
    EXPECT_EQ(request(pair[0], VIDIOC_QUERYCAP, &cap).error, ENOTTY);
    close(pair[0]);
    close(pair[1]);
    EXPECT_TRUE(sim().journal().empty());
}

TEST_F(DescriptorTest, LeavesOtherPathsAndDescriptorsToTheKernel) {
    const int null = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(null, 0);
    struct stat st;
    ASSERT_EQ(fstat(null, &st), 0);
    // Anything put in the place of /dev/null, such as a socket, would not be a character device.
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    close(null);

    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    ASSERT_EQ(write(pipeFds[1], "abc", 3), 3);
    int queued = 0;
    // FIONREAD writes through its pointer, so this also shows that the argument of a passed-on
    // request arrives intact.
    EXPECT_EQ(request(pipeFds[0], FIONREAD, &queued).value, 0);
    EXPECT_EQ(queued, 3);
    close(pipeFds[0]);
    close(pipeFds[1]);

    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair), 0);
    v4l2_capability cap{};
    EXPECT_EQ(request(pair[0], VIDIOC_QUERYCAP, &cap).error, ENOTTY);
    close(pair[0]);
    close(pair[1]);

    EXPECT_EQ(::open("dev/radio0", O_RDONLY), -1) << "a relative path is never the tuner";
    EXPECT_TRUE(sim().journal().empty());
}

// One way to open the tuner. The name also becomes the suffix of the test's name, so it must be
// unique and made of letters, digits and underscores; the function returns a descriptor, or -1
// with errno set.
struct EntryPoint {
    const char* name;
    std::function<int(const char*)> open;
    // GoogleTest finds this by argument-dependent lookup and prints the name in place of the raw
    // bytes.
    friend void PrintTo(const EntryPoint& e, std::ostream* os) { *os << e.name; }
};

class OpenEntryPointTest : public TunerFixture, public ::testing::WithParamInterface<EntryPoint> {};

TEST_P(OpenEntryPointTest, OpensTheTuner) {
    const int fd = GetParam().open(kTunerPath);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    mFds.push_back(fd);
    v4l2_capability cap{};
    EXPECT_EQ(request(fd, VIDIOC_QUERYCAP, &cap).value, 0);
    EXPECT_TRUE(cap.capabilities & V4L2_CAP_TUNER);
    const auto journal = sim().journal();
    // One open and one request. A variant that was journaled twice, because it reached the tuner
    // by way of another variant, would make it three.
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[0].kind, Kind::Open);
    EXPECT_EQ(journal[0].path, kTunerPath);
    EXPECT_EQ(journal[0].result, fd);
    // Only the access mode is compared, since a variant may add bits of its own, such as
    // O_LARGEFILE.
    EXPECT_EQ(journal[0].flags & O_ACCMODE, O_RDONLY);
}

INSTANTIATE_TEST_SUITE_P(
    EveryVariant, OpenEntryPointTest,
    ::testing::Values(
        EntryPoint{"open", [](const char* p) { return ::open(p, O_RDONLY); }},
        EntryPoint{"open64", [](const char* p) { return ::open64(p, O_RDONLY); }},
        EntryPoint{"openat", [](const char* p) { return ::openat(AT_FDCWD, p, O_RDONLY); }},
        EntryPoint{"openat64", [](const char* p) { return ::openat64(AT_FDCWD, p, O_RDONLY); }},
        EntryPoint{"openatOtherDirectory",
                   [](const char* p) {
                       // An absolute path makes openat() ignore the directory, so any directory
                       // descriptor has to lead to the tuner as AT_FDCWD does.
                       const int dir = ::open("/tmp", O_RDONLY | O_DIRECTORY);
                       const int fd = ::openat(dir, p, O_RDONLY);
                       close(dir);
                       return fd;
                   }},
        EntryPoint{"open_2", [](const char* p) { return __open_2(p, O_RDONLY); }},
        EntryPoint{"open64_2", [](const char* p) { return __open64_2(p, O_RDONLY); }},
        EntryPoint{"openat_2", [](const char* p) { return __openat_2(AT_FDCWD, p, O_RDONLY); }},
        EntryPoint{"openat64_2", [](const char* p) { return __openat64_2(AT_FDCWD, p, O_RDONLY); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DescriptorTest, GivesEachOpenItsOwnOpenFile) {
    const int first = openTuner();
    const int second = openTuner();
    EXPECT_EQ(sim().openFiles(), 2u);
    v4l2_capability cap{};
    // The second file is asked first, so an answer tied to the order of opening and not to the
    // descriptor would show in the entries.
    EXPECT_EQ(request(second, VIDIOC_QUERYCAP, &cap).value, 0);
    EXPECT_EQ(request(first, VIDIOC_QUERYCAP, &cap).value, 0);

    const auto journal = sim().journal();
    ASSERT_EQ(journal.size(), 4u);
    EXPECT_EQ(journal[0].file, 1u);
    EXPECT_EQ(journal[1].file, 2u);
    EXPECT_EQ(journal[2].fd, second);
    EXPECT_EQ(journal[2].file, 2u);
    EXPECT_EQ(journal[3].fd, first);
    EXPECT_EQ(journal[3].file, 1u);
}

TEST_F(DescriptorTest, AnswersDuplicatesAndJournalsEachOnce) {
    const int fd = openTuner();
    const int copy = dup(fd);
    ASSERT_GE(copy, 0);
    v4l2_capability cap{};
    EXPECT_EQ(request(copy, VIDIOC_QUERYCAP, &cap).value, 0);
    EXPECT_EQ(request(copy, VIDIOC_QUERYCAP, &cap).value, 0);
    close(fd);
    // The descriptor is closed already; left in the list, its number could by then stand for
    // another file.
    mFds.clear();
    EXPECT_EQ(request(copy, VIDIOC_QUERYCAP, &cap).value, 0) << "the duplicate outlives the original";
    EXPECT_EQ(sim().openFiles(), 1u);

    const auto journal = sim().journal();
    // The open, the duplicate and three requests. Closing the original adds no entry, as the copy
    // still holds the open file.
    ASSERT_EQ(journal.size(), 5u);
    EXPECT_EQ(journal[1].kind, Kind::Duplicate);
    EXPECT_EQ(journal[1].fd, copy);
    EXPECT_EQ(journal[1].file, 1u);
    for (size_t i : {2u, 3u, 4u}) {
        EXPECT_EQ(journal[i].kind, Kind::Request) << journal[i].describe();
        EXPECT_EQ(journal[i].fd, copy);
    }
    close(copy);
}

TEST_F(DescriptorTest, ForgetsAnOpenFileAtItsLastCloseAndLeaksNothing) {
    // One open and close first, so that threads a sanitizer runtime starts
    // with the first thread of the process are in the baseline.
    close(openTuner());
    mFds.clear();
    // Both waits come before the baseline: a device thread still on its way out would be counted
    // in and could hide a leaked one later.
    ASSERT_TRUE(sim().waitForOpenFiles(0, kBound));
    ASSERT_TRUE(waitForNoDeviceThread());
    const int threads = proctest::threads();
    const int descriptors = proctest::openDescriptors();
    changeSettings([](Settings& s) { s.rdsGroupsPerSecond = 1000; });
    const int fd = openTuner();
    // Taken from the entry of the open just made, as the first open has used up a number.
    const unsigned file = sim().journal().back().file;
    ASSERT_EQ(setFrequencyKHz(fd, 88000).value, 0);
    ASSERT_EQ(setRds(fd, true).value, 0);
    const int copy = dup(fd);
    // At this rate more groups may be queued, but one read gives one group.
    EXPECT_EQ(readOnce(copy).size(), 12u);

    close(fd);
    mFds.clear();
    EXPECT_EQ(sim().openFiles(), 1u);
    close(copy);
    // The release may follow the close with a delay, so the journal and the counts are looked at
    // only after this wait.
    ASSERT_TRUE(sim().waitForOpenFiles(0, kBound));

    const auto journal = sim().journal();
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal.back().kind, Kind::Release);
    EXPECT_EQ(journal.back().file, file);
    EXPECT_TRUE(waitForNoDeviceThread());
    EXPECT_EQ(proctest::threads(), threads);
    EXPECT_EQ(proctest::openDescriptors(), descriptors);
}

TEST_F(DescriptorTest, CutsOffOpenFilesOnReset) {
    const int fd = openTuner();
    sim().reset();
    EXPECT_EQ(sim().openFiles(), 0u);
    uint8_t byte;
    EXPECT_EQ(::read(fd, &byte, 1), 0) << "the reader sees end of file";
    // With the simulator on again, ENOTTY below shows that the old descriptor is forgotten, not
    // merely that the simulator is off.
    sim().enable();
    v4l2_capability cap{};
    EXPECT_EQ(request(fd, VIDIOC_QUERYCAP, &cap).error, ENOTTY) << "the kernel answers now";
    EXPECT_TRUE(sim().journal().empty());
}

TEST_F(DescriptorTest, AForkedChildLeavesTheTunerToTheKernel) {
    struct stat st;
    if (stat(kTunerPath, &st) == 0) GTEST_SKIP() << "this machine has a real " << kTunerPath;
    const int fd = openTuner();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        v4l2_capability cap{};
        // Each errno is tested right after its own call, before another call can change it.
        const bool inheritedPassesThrough = ::ioctl(fd, VIDIOC_QUERYCAP, &cap) == -1 && errno == ENOTTY;
        const bool openPassesThrough = ::open(kTunerPath, O_RDONLY) == -1 && errno == ENOENT;
        // The verdict goes out as the exit status. _exit() skips the exit handlers and buffered
        // output inherited from the parent, which would otherwise run or appear twice.
        _exit(inheritedPassesThrough && openPassesThrough ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    v4l2_capability cap{};
    EXPECT_EQ(request(fd, VIDIOC_QUERYCAP, &cap).value, 0) << "the parent still answers";
    // The parent's open and request only: what the child did is not in the parent's journal.
    EXPECT_EQ(sim().journal().size(), 2u);
}

TEST_F(DescriptorTest, HonoursTheOpenFlags) {
    const int blocking = openTuner(O_RDONLY);
    const int nonBlocking = openTuner(O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // FD_CLOEXEC belongs to the descriptor, O_NONBLOCK to the open file, hence one check by
    // fcntl() and one by a read.
    EXPECT_EQ(fcntl(blocking, F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_NE(fcntl(nonBlocking, F_GETFD) & FD_CLOEXEC, 0);
    uint8_t bytes[12];
    errno = 0;
    // RDS was not switched on, so there is nothing to read and a blocking file would wait here.
    EXPECT_EQ(::read(nonBlocking, bytes, sizeof bytes), -1);
    EXPECT_EQ(errno, EAGAIN);
    EXPECT_EQ(sim().journal()[1].flags, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

// An error for open() to fail with, and whether it hits one open or each one until clearFaults().
struct OpenFault {
    int error;
    Repeat repeat;
    friend void PrintTo(const OpenFault& f, std::ostream* os) {
        *os << std::strerror(f.error) << (f.repeat == Repeat::Once ? ", once" : ", until cleared");
    }
};

class OpenFaultTest : public TunerFixture, public ::testing::WithParamInterface<OpenFault> {};

TEST_P(OpenFaultTest, FailsOpensWithTheChosenError) {
    sim().failOpen(GetParam().error, GetParam().repeat);
    errno = 0;
    EXPECT_EQ(::open(kTunerPath, O_RDONLY), -1);
    EXPECT_EQ(errno, GetParam().error);

    const int again = ::open(kTunerPath, O_RDONLY);
    if (again >= 0) mFds.push_back(again);
    // The second open tells the two repeats apart: it succeeds after Once and fails again with
    // UntilCleared.
    EXPECT_EQ(again >= 0, GetParam().repeat == Repeat::Once);

    sim().clearFaults();
    // Works for both repeats, since no fault is left after clearFaults().
    openTuner();
    const auto journal = sim().journal();
    ASSERT_GE(journal.size(), 1u);
    EXPECT_EQ(journal[0].kind, Kind::Open);
    EXPECT_EQ(journal[0].result, -1);
    EXPECT_EQ(journal[0].error, GetParam().error);
    // A failed open creates no open file and so has number 0, while real ones start at 1.
    EXPECT_EQ(journal[0].file, 0u);
}

INSTANTIATE_TEST_SUITE_P(Errors, OpenFaultTest,
                         ::testing::Values(OpenFault{ENOENT, Repeat::Once},
                                           OpenFault{ENOENT, Repeat::UntilCleared},
                                           OpenFault{EACCES, Repeat::Once},
                                           OpenFault{EACCES, Repeat::UntilCleared}));

}  // namespace
}  // namespace tunersim::test
