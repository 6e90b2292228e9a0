// Frames written straight to a published service's socket: every malformed
// one closes that connection with a log line, and the service goes on.
#include <binder/IServiceManager.h>

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "Frame.h"
#include "LogCapture.h"
#include "ParcelObjects.h"
#include "RawFrames.h"
#include "Peer.h"
#include "TestService.h"
#include "TransportEnvironment.h"

namespace android {
namespace {

// One case of the malformed-frame test. The bytes go out as a single message, with `fds`
// duplicates of standard error attached, so a frame and its fd count can disagree.
struct RawFrame {
    const char* name;
    std::vector<uint8_t> bytes;
    int fds = 0;
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// RawFrame. Without it, a failure would print the struct as raw memory.
void PrintTo(const RawFrame& frame, std::ostream* os) {
    *os << frame.name;
}

// A linear congruential generator with a fixed seed: each run sends the same bytes, so a failure
// can be repeated. The top byte is taken because the low bits of such a generator repeat after
// short periods.
std::vector<uint8_t> garbage(size_t size) {
    std::vector<uint8_t> bytes(size);
    uint32_t state = 0x2545f491;
    for (uint8_t& b : bytes) {
        state = state * 1103515245 + 12345;
        b = static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}

const std::vector<uint8_t> kItem(ParcelObjects::kItemSize, 0);

// Most entries take a good ping and break one rule. `with` edits the header before `frame` fills
// in dataSize and objectCount, so a false size has to go through the last argument of `frame`,
// which runs after them. An object entry begins with its offset: offset 4 in a single item runs
// past the end, 0 and 4 in two items overlap, and 8 before 0 is out of order.
std::vector<RawFrame> malformedFrames() {
    std::vector<uint8_t> twoItems(2 * ParcelObjects::kItemSize, 0);
    std::vector<uint8_t> truncated = frame(ping());
    // Ten bytes end inside the header, before any size field could be trusted to be there.
    truncated.resize(10);
    return {
        {"empty", {}},
        {"truncatedHeader", truncated},
        {"garbage", garbage(64)},
        {"wrongVersion", frame(with(ping(), [](FrameHeader* h) { h->version = 2; }))},
        {"unknownKind", frame(with(ping(), [](FrameHeader* h) { h->kind = 9; }))},
        {"unknownFlags", frame(with(ping(), [](FrameHeader* h) { h->flags = 4; }))},
        {"replyChannelOnOneway", frame(with(ping(),
                                            [](FrameHeader* h) {
                                                h->flags = kFrameOneway | kFrameReplyChannel;
                                                // The id is cleared so that the pair of flags is the
                                                // only thing wrong; a one-way frame with an id is a
                                                // case of its own below.
                                                h->transactionId = 0;
                                            }))},
        {"replyChannelAndAnotherFd",
         frame(with(ping(), [](FrameHeader* h) { h->flags = kFrameReplyChannel; })), 2},
        {"onewayWithId", frame(with(ping(), [](FrameHeader* h) { h->flags = kFrameOneway; }))},
        {"twowayWithoutId", frame(with(ping(), [](FrameHeader* h) { h->transactionId = 0; }))},
        {"dataSizeAboveWhatCame", frame(ping(), kItem, {}, [](FrameHeader* h) { h->dataSize = 100; })},
        {"dataSizeAboveTheLimit",
         frame(ping(), kItem, {},
               [](FrameHeader* h) { h->dataSize = static_cast<uint32_t>(kMaxTransactionSize + 1); })},
        {"objectCountAboveTheLimit",
         frame(ping(), kItem, {},
               [](FrameHeader* h) { h->objectCount = static_cast<uint32_t>(kMaxFrameObjects + 1); })},
        {"objectOutsideTheData", frame(ping(), kItem, {{4, kSenderBinder, 1}})},
        {"objectsOverlap", frame(ping(), twoItems, {{0, kSenderBinder, 1}, {4, kSenderBinder, 2}})},
        {"objectsOutOfOrder", frame(ping(), twoItems, {{8, kSenderBinder, 1}, {0, kSenderBinder, 2}})},
        {"unknownObjectKind", frame(ping(), kItem, {{0, 7, 1}})},
        {"fdObjectWithoutFd", frame(ping(), kItem, {{0, kFd, 0}})},
        {"fdWithoutObject", frame(ping()), 1},
        {"tooManyFds", frame(ping()), static_cast<int>(kMaxFrameFds + 1)},
        {"aboveTheSizeLimit", garbage(kMaxFrameSize + 4)},
        {"replyToNoCall", frame(FrameHeader{kFrameVersion, kReply, 0, 77, 0, 0, 0, 0})},
        {"failedReplyWithData",
         frame(FrameHeader{kFrameVersion, kReply, 0, 77, 0, static_cast<uint32_t>(BAD_VALUE), 0, 0},
               kItem)},
        {"channelNoticeOnTheConnection",
         frame(FrameHeader{kFrameVersion, kReplyElsewhere, 0, 77, 0, 0, 0, 0})},
        {"channelNoticeWithData",
         frame(FrameHeader{kFrameVersion, kReplyElsewhere, 0, 77, 0, 0, 0, 0}, kItem)},
        {"releaseOfNothingSent", frame(FrameHeader{kFrameVersion, kRelease, 0, 0, 0, 1, 0, 0})},
        {"releaseOfUnknownObject", frame(FrameHeader{kFrameVersion, kRelease, 0, 0, 42, 1, 0, 0})},
        {"transactionToUnknownObject", frame(with(ping(), [](FrameHeader* h) { h->target = 42; }))},
        {"objectOfOursNeverGiven", frame(ping(), kItem, {{0, kReceiverBinder, 9}})},
    };
}

class RawFrameTest : public ::testing::TestWithParam<RawFrame> {
protected:
    // GoogleTest counts the TEST_F and the instantiated TEST_P as two suites, so this runs once
    // for each, and "test.raw" is then published again with a new service. addService has to
    // accept the name both times.
    static void SetUpTestSuite() {
        sService = new sp<TestService>(new TestService());
        ASSERT_EQ(NO_ERROR, defaultServiceManager()->addService(String16("test.raw"), *sService));
    }
    // Gives up the reference at a known point, not during static destruction, and leaves the
    // pointer ready for the next suite's set-up.
    static void TearDownTestSuite() {
        delete sService;
        sService = nullptr;
    }
    static sp<TestService>* sService;
};

sp<TestService>* RawFrameTest::sService = nullptr;

// The control for the malformed cases: the same ping, unedited, gets an answer. It has to be a
// TEST_F that leaves GetParam() alone, as no parameter exists here.
TEST_F(RawFrameTest, WellFormedPingIsAnswered) {
    const int fd = connectRaw("test.raw");
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(sendRaw(fd, frame(ping()), 0));
    bool closed;
    std::vector<uint8_t> answer = receiveRaw(fd, &closed);
    ASSERT_FALSE(closed);
    // A ping's reply is a bare header. This also catches a timeout, which returns no bytes with
    // `closed` false, and it keeps the memcpy below within the answer.
    ASSERT_EQ(sizeof(FrameHeader), answer.size());
    FrameHeader h;
    memcpy(&h, answer.data(), sizeof(h));
    EXPECT_EQ(kReply, h.kind);
    EXPECT_EQ(1u, h.transactionId);
    EXPECT_EQ(static_cast<uint32_t>(NO_ERROR), h.code);
    close(fd);
}

// Both connections are open before the bad frame goes out, so the bystander shows whether closing
// one disturbs a connection that already existed, and the visitor whether new ones still work.
TEST_P(RawFrameTest, MalformedFrameClosesThatConnectionOnly) {
    LogCapture log;
    const int bystander = connectRaw("test.raw");
    ASSERT_GE(bystander, 0);
    const int fd = connectRaw("test.raw");
    ASSERT_GE(fd, 0);
    // True means only that the kernel took the whole message; the service's verdict shows in the
    // next read. The empty case passes too, since sending 0 bytes returns 0.
    ASSERT_TRUE(sendRaw(fd, GetParam().bytes, GetParam().fds));
    bool closed;
    // The bytes are dropped because only the close matters. If the service neither answers nor
    // closes, the wait runs out with `closed` false and the check fails.
    receiveRaw(fd, &closed);
    EXPECT_TRUE(closed);
    close(fd);
    // An empty message reads as the peer closing, which is not logged as a fault.
    if (!GetParam().bytes.empty()) {
        EXPECT_TRUE(log.saw("closed"));
    }

    // The connection beside it, and a well-behaved process, are still served.
    ASSERT_TRUE(sendRaw(bystander, frame(ping()), 0));
    receiveRaw(bystander, &closed);
    EXPECT_FALSE(closed);
    close(bystander);
    // A separate process looks the service up and pings it twice, and exits with 0 only if both
    // rounds succeed.
    Peer visitor({"cycle", "test.raw", "2"});
    EXPECT_EQ(0, visitor.wait());
}

// The case name becomes the end of the test's name, so names must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Frames, RawFrameTest, ::testing::ValuesIn(malformedFrames()),
                         [](const ::testing::TestParamInfo<RawFrame>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace android
