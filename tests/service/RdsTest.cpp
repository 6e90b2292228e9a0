// The RDS relay: what the RdsThread makes of each read, when it reads, how
// it stops and starts again, and the switch operations around it.
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "ServiceTestSupport.h"

namespace fmtest {
namespace {

class RdsTest : public ServiceTest {
protected:
    void startRds() {
        powerOnAndOpen();
        enableRdsAndWait();
        timeline.clear();
        sim().clearJournal();
    }

    // `count` clean group records, each with blocks of its own, in one buffer.
    static std::vector<uint8_t> records(size_t count, Records* forwarded) {
        std::vector<uint8_t> bytes;
        for (size_t i = 0; i < count; ++i) {
            const uint16_t base = static_cast<uint16_t>(0x1000 + 4 * i);
            const auto record = groupRecord(base, base + 1, base + 2, base + 3);
            bytes.insert(bytes.end(), record.begin(), record.end());
            if (forwarded != nullptr)
                forwarded->push_back(Raw(groupBytes(base, base + 1, base + 2, base + 3)));
        }
        return bytes;
    }
};

TEST_F(RdsTest, AGroupReachesTheClientAsItsFourBlocksLowByteFirst) {
    startRds();

    sim().injectRead({0x34, 0x12, 0x00, 0x78, 0x56, 0x01, 0xBC, 0x9A, 0x02, 0xF0, 0xDE, 0x03});
    syncRds();

    EXPECT_EQ(timeline.all(),
              (Records{Raw({0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A, 0xF0, 0xDE}), Marker()}));
}

TEST_F(RdsTest, RelaysTheGroupsTheStationSends) {
    startRds();
    proxy->setFMFreq(88100);
    timeline.clear();

    ASSERT_EQ(sim().stepRds(4), 4u);
    ASSERT_TRUE(timeline.waitFor([](const Records& r) { return r.size() == 4; }));

    for (const Record& group : timeline.all()) {
        ASSERT_EQ(group.kind, Record::Kind::Raw);
        ASSERT_EQ(group.bytes.size(), 8u);
        EXPECT_EQ(group.bytes[0] | group.bytes[1] << 8, 0xD3C1) << "block A carries the PI";
    }
}

struct ReadSize {
    const char* name;
    size_t bytes;
    size_t groups;
};

const ReadSize kReadSizes[] = {
    {"Nothing", 0, 0},     {"ElevenBytes", 11, 0},      {"OneRecord", 12, 1},
    {"TwoRecords", 24, 2}, {"TwoRecordsAndSix", 30, 2}, {"FullRead", 336, 28},
};

class RdsReadSizeTest : public RdsTest, public ::testing::WithParamInterface<ReadSize> {};

TEST_P(RdsReadSizeTest, ForwardsEachWholeRecordInOrder) {
    const ReadSize& c = GetParam();
    startRds();
    Records expected;
    std::vector<uint8_t> bytes = records(c.groups + 1, nullptr);
    bytes.resize(c.bytes);
    records(c.groups, &expected);

    sim().injectRead(bytes);
    syncRds();

    EXPECT_EQ(timeline.all(), expected + Records{Marker()});
}

INSTANTIATE_TEST_SUITE_P(Reads, RdsReadSizeTest, ::testing::ValuesIn(kReadSizes),
                         [](const ::testing::TestParamInfo<ReadSize>& info) {
                             return std::string(info.param.name);
                         });

struct BlockBytes {
    const char* name;
    uint8_t bytes[4];
    bool forwarded;
};

const BlockBytes kBlockBytes[] = {
    {"BlockNumbers", {0, 1, 2, 3}, true},
    {"Corrected", {0x40, 0x41, 0x42, 0x43}, true},
    {"CPrimeOfAVersionBGroup", {0, 1, 4, 3}, true},
    {"ReceivedBlockNumbersAsVividSendsThem", {0x00, 0x09, 0x24, 0x1B}, true},
    {"InvalidBlockNumber", {0, 1, 7, 3}, false},
    {"OutOfOrder", {0, 2, 1, 3}, false},
    {"NoBlockA", {3, 1, 2, 3}, false},
    {"ErrorOnA", {0x80, 1, 2, 3}, false},
    {"ErrorOnC", {0, 1, 0x80, 3}, false},
    {"ErrorWithNumberOnC", {0, 1, 0x83, 3}, false},
    {"ErrorOnCorrectedD", {0, 1, 2, 0xC3}, false},
};

class RdsBlockByteTest : public RdsTest, public ::testing::WithParamInterface<BlockBytes> {};

TEST_P(RdsBlockByteTest, ForwardsOnlyGroupsOfCleanBlocksInOrder) {
    const BlockBytes& c = GetParam();
    startRds();
    std::vector<uint8_t> bytes = groupRecord(0x1111, 0x2222, 0x3333, 0x4444, c.bytes);
    const auto clean = groupRecord(0x5555, 0x6666, 0x7777, 0x8888);
    bytes.insert(bytes.end(), clean.begin(), clean.end());

    sim().injectRead(bytes);
    syncRds();

    Records expected;
    if (c.forwarded) expected.push_back(Raw(groupBytes(0x1111, 0x2222, 0x3333, 0x4444)));
    expected.push_back(Raw(groupBytes(0x5555, 0x6666, 0x7777, 0x8888)));
    EXPECT_EQ(timeline.all(), expected + Records{Marker()});
}

INSTANTIATE_TEST_SUITE_P(Blocks, RdsBlockByteTest, ::testing::ValuesIn(kBlockBytes),
                         [](const ::testing::TestParamInfo<BlockBytes>& info) {
                             return std::string(info.param.name);
                         });

// A driver that leaves the block numbers out (every block byte 0, or only
// the corrected bit): its reads are taken by position, four records to a
// group from the start of the read.
struct UnnumberedRead {
    const char* name;
    uint8_t blockByte;     // on every block
    uint8_t errorOnBlock;  // 1-4: that block of the first group has V4L2_RDS_BLOCK_ERROR too
    size_t extraBytes;     // bytes after the two groups
    bool firstForwarded;
};

const UnnumberedRead kUnnumberedReads[] = {
    {"AllZero", 0x00, 0, 0, true},
    {"CorrectedOnly", 0x40, 0, 0, true},
    {"AllZeroWithAPartOfAThirdGroup", 0x00, 0, 6, true},
    {"AllZeroWithAPartOfARecord", 0x00, 0, 4, true},
    {"AnUncorrectableBlockDropsItsGroup", 0x00, 3, 0, false},
    {"AnUncorrectableCorrectedBlockDropsItsGroup", 0x40, 4, 0, false},
};

class RdsUnnumberedTest : public RdsTest, public ::testing::WithParamInterface<UnnumberedRead> {};

TEST_P(RdsUnnumberedTest, TakesTheRecordsByTheirPosition) {
    const UnnumberedRead& c = GetParam();
    startRds();
    uint8_t first[4] = {c.blockByte, c.blockByte, c.blockByte, c.blockByte};
    const uint8_t second[4] = {c.blockByte, c.blockByte, c.blockByte, c.blockByte};
    if (c.errorOnBlock != 0) first[c.errorOnBlock - 1] |= V4L2_RDS_BLOCK_ERROR;
    std::vector<uint8_t> bytes = groupRecord(0x1111, 0x2222, 0x3333, 0x4444, first);
    const auto next = groupRecord(0x5555, 0x6666, 0x7777, 0x8888, second);
    bytes.insert(bytes.end(), next.begin(), next.end());
    bytes.insert(bytes.end(), c.extraBytes, 0);

    sim().injectRead(bytes);
    syncRds();

    Records expected;
    if (c.firstForwarded) expected.push_back(Raw(groupBytes(0x1111, 0x2222, 0x3333, 0x4444)));
    expected.push_back(Raw(groupBytes(0x5555, 0x6666, 0x7777, 0x8888)));
    EXPECT_EQ(timeline.all(), expected + Records{Marker()});
}

INSTANTIATE_TEST_SUITE_P(Reads, RdsUnnumberedTest, ::testing::ValuesIn(kUnnumberedReads),
                         [](const ::testing::TestParamInfo<UnnumberedRead>& info) {
                             return std::string(info.param.name);
                         });

// Fewer than four records: nothing says the numbers are missing, and a
// block A that a numbering driver sends alone still starts its group.
TEST_F(RdsTest, AShortReadOfBlocksAStaysWithTheBlockNumbers) {
    startRds();
    const uint8_t zero[4] = {0, 0, 0, 0};
    std::vector<uint8_t> bytes = groupRecord(0x1111, 0x2222, 0x3333, 0x4444, zero);
    bytes.resize(9);

    sim().injectRead(bytes);
    syncRds();

    EXPECT_EQ(timeline.all(), (Records{Marker()}));
}

TEST_F(RdsTest, WithoutAClientGroupsAreDroppedAndReadingGoesOn) {
    startRds();
    proxy->setFMRadioClient(nullptr);

    sim().injectRead(groupRecord(0x1111, 0x2222, 0x3333, 0x4444));
    ASSERT_TRUE(pollUntil([&] { return sim().state().unreadBytes == 0; })) << "the group was not read";
    proxy->disableRds();
    ASSERT_TRUE(waitForRdsThread(false));
    proxy->setFMRadioClient(client);
    proxy->enableRds();
    syncRds();

    EXPECT_EQ(timeline.calls(), (Records{Marker()}));
}

TEST_F(RdsTest, ARunAfterTheThreadQuitReadsOnAFreshDuplicate) {
    startRds();
    const int whileReading = openDescriptors();
    proxy->disableRds();
    ASSERT_TRUE(waitForRdsThread(false));
    EXPECT_EQ(openDescriptors(), whileReading - 1) << "its duplicate is still open";
    timeline.clear();

    EXPECT_TRUE(proxy->enableRds());
    syncRds();

    EXPECT_EQ(timeline.calls(), (Records{Marker()}));
    EXPECT_EQ(openDescriptors(), whileReading);
}

TEST_F(RdsTest, WaitsForASearchToEndBeforeItReads) {
    startRds();
    sim().holdSeeks();
    proxy->seekFM(0, SEEK_UP);
    ASSERT_TRUE(sim().waitForHeldSeek(kBound));
    const auto first = groupRecord(0x1111, 0x2222, 0x3333, 0x4444);
    const auto second = groupRecord(0x5555, 0x6666, 0x7777, 0x8888);
    sim().injectRead(first);  // read before the thread sees the search
    ASSERT_TRUE(timeline.waitForRecord(Raw(groupBytes(0x1111, 0x2222, 0x3333, 0x4444))));

    sim().injectRead(second);
    sim().releaseSeeks();
    ASSERT_TRUE(timeline.waitForRecord(Raw(groupBytes(0x5555, 0x6666, 0x7777, 0x8888))));

    EXPECT_EQ(timeline.calls(),
              (Records{Raw(groupBytes(0x1111, 0x2222, 0x3333, 0x4444)), Event(12, 0, 88100),
                       EmptyPacket(), Raw(groupBytes(0x5555, 0x6666, 0x7777, 0x8888))}));
}

// Takes five seconds: the thread's wait for a search is that long.
TEST_F(RdsTest, ReadsAfterFiveSecondsOfWaitingForASearch) {
    startRds();
    sim().holdSeeks();
    proxy->seekFM(0, SEEK_UP);
    ASSERT_TRUE(sim().waitForHeldSeek(kBound));
    sim().injectRead(groupRecord(0x1111, 0x2222, 0x3333, 0x4444));
    ASSERT_TRUE(timeline.waitForRecord(Raw(groupBytes(0x1111, 0x2222, 0x3333, 0x4444))));
    const auto waitStart = std::chrono::steady_clock::now();

    sim().injectRead(groupRecord(0x5555, 0x6666, 0x7777, 0x8888));
    ASSERT_TRUE(timeline.waitForRecord(Raw(groupBytes(0x5555, 0x6666, 0x7777, 0x8888)), 20s));

    EXPECT_GE(std::chrono::steady_clock::now() - waitStart, 4900ms);
    EXPECT_EQ(timeline.all(),
              (Records{Error("v_seek.reserved[1] = 5"), Raw(groupBytes(0x1111, 0x2222, 0x3333, 0x4444)),
                       Error("RdsThread, waiting for seeking, error: -110"),
                       Raw(groupBytes(0x5555, 0x6666, 0x7777, 0x8888))}));
    EXPECT_EQ(sim().state().seeksHeld, 1u) << "the search is still held";
}

bool loggedWaitTimeout(const Records& logs) {
    return std::find(logs.begin(), logs.end(), Warn("powerOffChip, wait timeout!")) != logs.end();
}

// Called alone, power-off stops the thread as a close does: it does not wait
// out its 2 s for a thread that nobody told to stop, and no group of the
// closed radio reaches the client after it.
TEST_F(RdsTest, PowerOffAloneStopsTheThreadAndThenReports) {
    startRds();

    proxy->powerOffChip();

    EXPECT_EQ(timeline.calls(), (Records{Event(1, 0)}));
    EXPECT_FALSE(loggedWaitTimeout(timeline.logs())) << "power-off waited out its 2 s";
    EXPECT_EQ(timeline.logs().back(), Info("powerOffChip done!"));
    EXPECT_TRUE(waitForRdsThread(false));
    EXPECT_TRUE(sim().waitForOpenFiles(0, kBound)) << "the thread's duplicate is still open";
    EXPECT_EQ(state()["radioOpen"], "true") << "power-off alone leaves the radio open";
}

// The transmit open's descriptor, closed by a refused reception open, is
// the one the thread duplicated: the thread stops with it, and a close that
// finds the radio closed has nothing left reading.
TEST_F(RdsTest, ARefusedOpenAfterATransmitOpenStopsTheThread) {
    proxy->openFMRadioTx();
    ASSERT_TRUE(proxy->enableRds());
    ASSERT_TRUE(waitForRdsThread(true));
    syncRds();
    timeline.clear();

    proxy->openFMRadio();
    proxy->closeFMRadio();

    EXPECT_EQ(timeline.calls(), (Records{Event(2, 1), Event(3, 0), Event(1, 0)}));
    EXPECT_TRUE(waitForRdsThread(false)) << "the thread reads on a closed radio";
    EXPECT_TRUE(sim().waitForOpenFiles(0, kBound)) << "the thread's duplicate is still open";
    timeline.clear();
    sim().injectRead(groupRecord(0x1111, 0x2222, 0x3333, 0x4444));
    EXPECT_TRUE(timeline.calls().empty());
}

void restartingHandler(int) {}

// A host that handles SIGURG itself and restarts calls keeps the thread in
// its read, and power-off waits its 2 s. A client that registers and powers
// on meanwhile must not hear the late "powered off" of the one before.
// Takes two seconds.
TEST_F(RdsTest, ALatePowerOffIsNotReportedToTheNextClient) {
    startRds();  // the library has set up its own handler by now
    struct sigaction restarting = {}, previous = {};
    restarting.sa_handler = restartingHandler;
    restarting.sa_flags = SA_RESTART;
    sigemptyset(&restarting.sa_mask);
    ASSERT_EQ(sigaction(SIGURG, &restarting, &previous), 0);

    std::thread closer([&] { proxy->closeFMRadio(); });
    ASSERT_TRUE(timeline.waitForRecord(Info("powerOffChip, waiting for quit of RDS thread ...")));
    Timeline next;
    sp<FMRadioClient> nextClient = new FMRadioClient();
    nextClient->setListener(new RecordingListener(next));
    proxy->setFMRadioClient(nextClient);
    proxy->powerOnChip();
    closer.join();
    sigaction(SIGURG, &previous, nullptr);

    EXPECT_TRUE(loggedWaitTimeout(timeline.logs())) << "the case needs power-off to wait";
    EXPECT_EQ(next.calls(), (Records{Event(0, 0)})) << "the next client heard the late power-off";
    EXPECT_EQ(timeline.calls(), (Records{Event(3, 0)}));
    // Data ends the read; the thread, told to stop, leaves.
    sim().injectRead(groupRecord(0x1111, 0x2222, 0x3333, 0x4444));
    EXPECT_TRUE(waitForRdsThread(false));
    EXPECT_TRUE(next.calls() == (Records{Event(0, 0)})) << "a group of the closed radio was relayed";
}

// The platform names the thread and sets its priority on a device.
TEST_F(RdsTest, TheThreadRunsAsRdsThreadAtUrgentAudioPriority) {
    startRds();

    EXPECT_EQ(threadRuns(),
              (std::vector<ThreadRun>{{"RdsThread", ANDROID_PRIORITY_URGENT_AUDIO, 0, NO_ERROR}}));
}

// RDS as a driver delivers it: blocks as they arrive, a read returning what
// has come, RDS for one open file only, and nothing written when it is
// switched off.
class DriverRdsTest : public RdsTest {
protected:
    void SetUp() override {
        RdsTest::SetUp();
        tunersim::Settings settings = sim().settings();
        settings.rdsDelivery = tunersim::RdsDelivery::Blocks;
        ASSERT_TRUE(sim().setSettings(settings));
    }

    // Hands `bytes` to the thread and waits until it has read them.
    void deliver(const std::vector<uint8_t>& bytes) {
        ASSERT_GE(sim().injectRead(bytes), 1u);
        ASSERT_TRUE(pollUntil([&] { return sim().state().unreadBytes == 0; }))
            << "the thread did not read";
    }

    // Starts RDS and waits until the thread sits in a read that nothing
    // arrives for: as on vivid between stations, only a signal ends it.
    void startRdsAndWaitInRead() {
        startRds();
        ASSERT_TRUE(pollUntil([&] {
            const pid_t reader = sim().state().rdsReader;
            return reader != 0 && proctest::waitsInSystemCall(reader, SYS_read);
        })) << "the thread does not read";
    }
};

struct Split {
    const char* name;
    std::vector<size_t> reads;  // sizes of the reads the bytes arrive in
};

const Split kSplits[] = {
    {"BlockByBlock", {3, 3, 3, 3, 3, 3, 3, 3}},
    {"TwoBlocksAtATime", {6, 6, 6, 6}},
    {"StartingAtBlockC", {6, 12, 6}},
    {"AllAtOnce", {24}},
};

class DriverRdsSplitTest : public DriverRdsTest, public ::testing::WithParamInterface<Split> {};

// Two groups, their blocks arriving in reads of any size: both reach the
// client whole, and nothing else does.
TEST_P(DriverRdsSplitTest, GroupsAreAssembledAcrossReads) {
    startRds();
    std::vector<uint8_t> bytes = groupRecord(0x1111, 0x2222, 0x3333, 0x4444);
    const auto second = groupRecord(0x5555, 0x6666, 0x7777, 0x8888);
    bytes.insert(bytes.end(), second.begin(), second.end());

    size_t at = 0;
    for (size_t size : GetParam().reads) {
        deliver({bytes.begin() + at, bytes.begin() + at + size});
        at += size;
    }
    syncRds();

    EXPECT_EQ(timeline.calls(), (Records{Raw(groupBytes(0x1111, 0x2222, 0x3333, 0x4444)),
                                         Raw(groupBytes(0x5555, 0x6666, 0x7777, 0x8888)), Marker()}));
}

INSTANTIATE_TEST_SUITE_P(Reads, DriverRdsSplitTest, ::testing::ValuesIn(kSplits),
                         [](const ::testing::TestParamInfo<Split>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(DriverRdsTest, AGroupCutByARetuneIsNotJoinedToTheNextStation) {
    startRds();
    const auto cut = groupRecord(0x1111, 0x2222, 0x3333, 0x4444);
    deliver({cut.begin(), cut.begin() + 6});
    proxy->setFMFreq(98100);
    timeline.clear();

    deliver({0xBC, 0x9A, 0x02, 0xF0, 0xDE, 0x03});  // blocks C and D of another station
    syncRds();

    EXPECT_EQ(timeline.calls(), (Records{Marker()}));
}

// Off a station's centre blocks arrive damaged, invalid or not at all: what
// reaches the client is only whole groups of the station.
TEST_F(DriverRdsTest, AWeakSignalLosesGroupsButCorruptsNone) {
    startRds();
    sim().markRandomBlocks(0, 0, 7);  // seeds the reception faults
    proxy->setFMFreq(88130);          // 30 kHz off the station at 88.1 MHz
    timeline.clear();

    ASSERT_EQ(sim().stepRds(200), 200u);
    ASSERT_TRUE(pollUntil([&] { return sim().state().unreadBytes == 0; }));
    syncRds();

    const Records calls = timeline.calls();
    EXPECT_GT(calls.size(), 20u) << "the weak signal lost nearly every group";
    EXPECT_LT(calls.size(), 200u) << "the weak signal damaged nothing";
    for (const Record& group : calls) {
        if (group == Marker()) continue;
        ASSERT_EQ(group.bytes.size(), 8u);
        EXPECT_EQ(group.bytes[0] | group.bytes[1] << 8, 0xD3C1) << "block A carries the PI";
        const unsigned blockB = group.bytes[2] | group.bytes[3] << 8;
        if ((blockB & 0x0800) != 0) {
            EXPECT_EQ(group.bytes[4] | group.bytes[5] << 8, 0xD3C1) << "block C' carries the PI";
        }
    }
}

// Another open file took the RDS: every read of the thread's fails with
// EBUSY, and it keeps trying without spinning.
TEST_F(DriverRdsTest, ReadsRefusedByTheDeviceArePacedNotSpun) {
    const int own = open("/dev/radio0", O_RDONLY | O_NONBLOCK);
    ASSERT_NE(own, -1);
    uint8_t byte[3];
    ASSERT_EQ(read(own, byte, sizeof(byte)), -1);  // takes the RDS
    powerOnAndOpen();
    ASSERT_TRUE(proxy->enableRds());
    ASSERT_TRUE(sim().waitUntil([&] { return sim().state().refusedReads >= 1; }, kBound));

    // Paced from 10 ms up, the thread makes a handful of reads in 300 ms; a
    // loop without a pause makes thousands.
    EXPECT_FALSE(sim().waitUntil([&] { return sim().state().refusedReads > 30; }, 300ms))
        << sim().state().refusedReads << " refused reads";
    close(own);
}

// No RDS arrives, so the thread waits in its read: closing wakes it, and
// power-off finds its duplicate closed or waits only for it to close (the
// thread signals after closing it), never for the 2 s.
TEST_F(DriverRdsTest, ClosingWakesAWaitingThreadAndLeavesNoDescriptorOnTheDevice) {
    startRdsAndWaitInRead();

    proxy->closeFMRadio();

    EXPECT_EQ(timeline.calls(), (Records{Event(3, 0), Event(1, 0)}));
    for (const Record& line : timeline.logs()) {
        EXPECT_FALSE(line == Warn("powerOffChip, wait timeout!")) << "power-off waited out its 2 s";
    }
    EXPECT_TRUE(sim().waitForOpenFiles(0, kBound)) << "the thread's duplicate is still open";
    EXPECT_TRUE(waitForRdsThread(false));
}

// Runs `command` with /bin/sh; its standard output and error, and whether it
// exited with status 0.
bool runShell(const std::string& command, std::string* output) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return false;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output->append(buffer, n);
    const int status = pclose(pipe);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string ownExecutable() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length < 0) return std::string();
    path[length] = '\0';
    return path;
}

// A host whose parent ignored SIGURG inherits the ignore across exec. The
// close above, run in such a process, must still wake the thread rather than
// wait out its 2 s ("powerOffChip, wait timeout!", which that case rules out).
TEST(IgnoredWakeSignalTest, AHostStartedWithSigurgIgnoredStillWakesTheThread) {
    const std::string self = ownExecutable();
    ASSERT_FALSE(self.empty());
    const std::string ignoring = "trap '' URG; exec ";

    // The shell's ignore does reach the program it executes.
    std::string status;
    ASSERT_TRUE(runShell(ignoring + "grep '^SigIgn:' /proc/self/status", &status)) << status;
    const unsigned long long ignored = std::stoull(status.substr(status.find(':') + 1), nullptr, 16);
    ASSERT_NE(ignored & (1ull << (SIGURG - 1)), 0u) << status;

    std::string output;
    EXPECT_TRUE(runShell(ignoring + "'" + self +
                             "' --gtest_filter=DriverRdsTest."
                             "ClosingWakesAWaitingThreadAndLeavesNoDescriptorOnTheDevice",
                         &output))
        << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
}

TEST_F(DriverRdsTest, DisablingWakesAWaitingThread) {
    startRdsAndWaitInRead();

    proxy->disableRds();

    EXPECT_TRUE(waitForRdsThread(false)) << "the thread still waits for data";
}

using RdsSwitchTest = RdsTest;

}  // namespace
}  // namespace fmtest

namespace android {

class FMRadioServiceLocks {
public:
    static pthread_mutex_t& rdsExit(FMRadioService& service) { return service.rdsExitLock; }
};

}  // namespace android

namespace fmtest {
namespace {

// Holds a mutex of the service until release() or the end of the scope.
class HeldLock {
public:
    explicit HeldLock(pthread_mutex_t& mutex) : mMutex(&mutex) { pthread_mutex_lock(mMutex); }
    ~HeldLock() { release(); }
    void release() {
        if (mMutex != nullptr) pthread_mutex_unlock(mMutex);
        mMutex = nullptr;
    }

private:
    pthread_mutex_t* mMutex;
};

// Runs `call` on a thread of its own, which tells its id and whether it has
// returned: a test sees it stop at a lock (waiting in futex) or end.
class CallThread {
public:
    explicit CallThread(std::function<bool()> call)
        : mThread([this, call = std::move(call)] {
              mTid = static_cast<pid_t>(syscall(SYS_gettid));
              mResult = call();
              mDone = true;
          }) {}
    ~CallThread() { join(); }

    bool stoppedOrDone() {
        return pollUntil(
            [&] { return mDone || (mTid != 0 && proctest::waitsInSystemCall(mTid, SYS_futex)); });
    }
    bool join() {
        if (mThread.joinable()) mThread.join();
        return mResult;
    }

private:
    std::atomic<pid_t> mTid{0};
    std::atomic<bool> mDone{false};
    bool mResult = false;
    std::thread mThread;
};

// An enableRds() that comes after the thread's last test of its run flag,
// while it stops in its exit step (held there at rdsExitLock): the thread
// goes on or a new one starts, and a group reaches the client.
TEST_F(DriverRdsTest, AnEnableWhileTheThreadLeavesKeepsRdsRunning) {
    startRdsAndWaitInRead();
    const pid_t reader = sim().state().rdsReader;
    std::unique_ptr<CallThread> disable, enable;  // joined after the lock is let go
    HeldLock exit(android::FMRadioServiceLocks::rdsExit(*service));

    disable = std::make_unique<CallThread>([&] { return service->disableRds(); });
    ASSERT_TRUE(disable->stoppedOrDone());
    // Data ends the thread's read where no wake-up could reach it.
    ASSERT_GE(sim().injectRead(groupRecord(0x1111, 0x2222, 0x3333, 0x4444)), 1u);
    ASSERT_TRUE(pollUntil([&] { return proctest::waitsInSystemCall(reader, SYS_futex); }))
        << "the thread did not reach its exit step";
    enable = std::make_unique<CallThread>([&] { return service->enableRds(); });
    ASSERT_TRUE(enable->stoppedOrDone());
    exit.release();

    EXPECT_TRUE(disable->join());
    EXPECT_TRUE(enable->join());
    timeline.clear();
    syncRds();
    EXPECT_EQ(state()["rdsThread"], "running");
}

// A closeFMRadio() that lands inside enableRds(), after its first test of the
// open radio and before the run flag is set.
class CloseInsideEnableService : public FMRadioService {
public:
    bool setRdsCallback(unsigned int enable) override {
        if (enable != 0 && closeNext.exchange(false)) closeFMRadio();
        return FMRadioService::setRdsCallback(enable);
    }
    std::atomic<bool> closeNext{false};
};

TEST_F(RdsSwitchTest, AnEnableOvertakenByACloseLeavesNoThreadOnTheClosedRadio) {
    sp<CloseInsideEnableService> overtaken = new CloseInsideEnableService();
    useService(overtaken);
    startRds();
    overtaken->closeNext = true;

    EXPECT_FALSE(proxy->enableRds());

    EXPECT_EQ(timeline.calls(), (Records{Event(3, 0), Event(1, 0)}));
    EXPECT_EQ(timeline.logs().back(), Error("start RDS failed, fd is not opened"));
    EXPECT_TRUE(waitForRdsThread(false)) << "a thread reads on a closed radio";
}

TEST_F(RdsSwitchTest, EnableOnAClosedRadioRefusesAndCreatesNothing) {
    EXPECT_FALSE(proxy->enableRds());

    EXPECT_EQ(timeline.all(), (Records{Error("start RDS failed, fd is not opened")}));
    EXPECT_TRUE(requestNames().empty());
    EXPECT_EQ(state()["rdsThread"], "none");
}

// Open but unpowered, the radio has no descriptor: the switch fails, the
// thread cannot make its duplicate and ends, and enableRds still answers true.
TEST_F(RdsSwitchTest, EnableWithoutADescriptorStartsAThreadThatEndsAtOnce) {
    powerOnAndOpen();
    proxy->powerOffChip();
    timeline.clear();
    const Record dupFailed = Error(std::string("RdsThread, dup fd failed: ") + strerror(EBADF));

    EXPECT_TRUE(proxy->enableRds());
    ASSERT_TRUE(timeline.waitForRecord(dupFailed));
    ASSERT_TRUE(waitForRdsThread(false));

    EXPECT_EQ(timeline.all(),
              (Records{Error("Getting tuner attributes - Failed; Error code: -1\n"), dupFailed}));
    // Its descriptor stayed -1: a later power-off has no thread to wait for.
    timeline.clear();
    proxy->powerOnChip();
    proxy->powerOffChip();
    EXPECT_EQ(timeline.all(),
              (Records{Event(0, 0), Info("powerOffChip"), Info("powerOffChip done!"), Event(1, 0)}));
}

TEST_F(RdsSwitchTest, EnableSwitchesTheTunerThenStartsTheThread) {
    powerOnAndOpen();

    EXPECT_TRUE(proxy->enableRds());

    EXPECT_EQ(requestNames(), (std::vector<std::string>{"VIDIOC_G_TUNER", "VIDIOC_S_TUNER"}));
    EXPECT_TRUE(sim().state().rdsOn);
    EXPECT_TRUE(waitForRdsThread(true));
    EXPECT_EQ(timeline.all(), Records{});
}

TEST_F(RdsSwitchTest, EnableStartsTheThreadEvenWhenTheTunerRefusesTheSwitch) {
    powerOnAndOpen();
    sim().failRequest(VIDIOC_S_TUNER, EINVAL);

    EXPECT_TRUE(proxy->enableRds());

    EXPECT_EQ(timeline.all(), (Records{Error("Failed to set RDS callback: -1\n")}));
    ASSERT_TRUE(waitForRdsThread(true));
    syncRds();
}

TEST_F(RdsSwitchTest, EnableWhileRunningLeavesOneThreadReading) {
    startRds();

    EXPECT_TRUE(proxy->enableRds());
    syncRds();

    // The running thread goes on: no second run is asked for.
    EXPECT_EQ(threadRunsNamed("RdsThread"),
              (std::vector<ThreadRun>{{"RdsThread", ANDROID_PRIORITY_URGENT_AUDIO, 0, NO_ERROR}}));
    EXPECT_EQ(state()["rdsThread"], "running");
    EXPECT_EQ(timeline.calls(), (Records{Marker()}));
}

TEST_F(RdsSwitchTest, ConcurrentEnablesCreateOneThreadObject) {
    powerOnAndOpen();
    const int32_t references = service->getStrongCount();

    std::vector<std::thread> binderThreads;
    for (int i = 0; i < 8; ++i) binderThreads.emplace_back([&] { proxy->enableRds(); });
    for (std::thread& t : binderThreads) t.join();

    EXPECT_EQ(service->getStrongCount(), references + 1) << "each thread object holds the service";
    ASSERT_TRUE(waitForRdsThread(true));
    syncRds();
    const std::vector<ThreadRun> runs = threadRunsNamed("RdsThread");
    EXPECT_EQ(std::count_if(runs.begin(), runs.end(),
                            [](const ThreadRun& run) { return run.result == NO_ERROR; }),
              1);
}

TEST_F(RdsSwitchTest, DisableStopsForwardingBeforeSwitchingTheTunerOff) {
    startRds();

    EXPECT_TRUE(proxy->disableRds());

    EXPECT_EQ(timeline.all(), (Records{EmptyPacket()}));
    EXPECT_EQ(requestNames(), (std::vector<std::string>{"VIDIOC_G_TUNER", "VIDIOC_S_TUNER"}));
    EXPECT_FALSE(sim().state().rdsOn);
    EXPECT_TRUE(waitForRdsThread(false));
}

TEST_F(RdsSwitchTest, DisableBeforeAnyEnableOnlySwitchesTheTuner) {
    powerOnAndOpen();

    EXPECT_TRUE(proxy->disableRds());

    EXPECT_EQ(timeline.all(), Records{});
    EXPECT_EQ(requestNames(), (std::vector<std::string>{"VIDIOC_G_TUNER", "VIDIOC_S_TUNER"}));
    EXPECT_EQ(state()["rdsThread"], "none");
}

TEST_F(RdsSwitchTest, DisableOnAClosedRadioStillSendsTheEmptyPacket) {
    startRds();
    proxy->disableRds();
    ASSERT_TRUE(waitForRdsThread(false));
    proxy->closeFMRadio();
    timeline.clear();

    EXPECT_TRUE(proxy->disableRds());

    EXPECT_EQ(timeline.all(), (Records{EmptyPacket(), Error("The device hasn't been opened yet!")}));
}

TEST_F(RdsSwitchTest, SetRdsCallbackOnAClosedRadioTouchesNothing) {
    EXPECT_TRUE(proxy->setRdsCallback(1));

    EXPECT_EQ(timeline.all(), (Records{Error("The device hasn't been opened yet!")}));
    EXPECT_TRUE(requestNames().empty());
}

TEST_F(RdsSwitchTest, SetRdsCallbackSendsBackTheTunerRecordWithTheRdsBitAndStereo) {
    powerOnAndOpen();
    proxy->setFMOutputMode(1);  // mono: the switch still sends stereo
    const int own = open("/dev/radio0", O_RDONLY);
    ASSERT_NE(own, -1);
    for (unsigned int enable : {1u, 0u}) {
        SCOPED_TRACE(enable);
        v4l2_tuner expected;
        memset(&expected, 0, sizeof(expected));
        ASSERT_EQ(ioctl(own, VIDIOC_G_TUNER, &expected), 0);
        expected.rxsubchans = enable ? expected.rxsubchans | V4L2_TUNER_SUB_RDS
                                     : expected.rxsubchans & ~V4L2_TUNER_SUB_RDS;
        expected.audmode = V4L2_TUNER_MODE_STEREO;
        sim().clearJournal();

        EXPECT_TRUE(proxy->setRdsCallback(enable));

        const auto sets = requests(VIDIOC_S_TUNER);
        ASSERT_EQ(sets.size(), 1u);
        const v4l2_tuner sent = sets[0].as<v4l2_tuner>();
        EXPECT_EQ(memcmp(&sent, &expected, sizeof(expected)), 0)
            << "rxsubchans " << sent.rxsubchans << ", audmode " << sent.audmode;
        EXPECT_EQ(sim().state().rdsOn, enable == 1);
    }
    close(own);
}

TEST_F(RdsSwitchTest, SetRdsCallbackReportsTheTunersRefusals) {
    powerOnAndOpen();
    sim().failRequest(VIDIOC_G_TUNER, EIO);
    EXPECT_FALSE(proxy->setRdsCallback(1));
    EXPECT_EQ(requestNames(), (std::vector<std::string>{"VIDIOC_G_TUNER"}));
    sim().failRequest(VIDIOC_S_TUNER, EIO);
    EXPECT_FALSE(proxy->setRdsCallback(1));

    EXPECT_EQ(timeline.all(), (Records{Error("Getting tuner attributes - Failed; Error code: -1\n"),
                                       Error("Failed to set RDS callback: -1\n")}));
}

}  // namespace
}  // namespace fmtest
