// Call channels: a socket pair that a caller gives with the first call of a
// slot of call ids carries the slot's later calls and their replies. Raw
// peers check the service's side; a peer process checks the caller's.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Connection.h"
#include "ParcelObjects.h"
#include "ProcCounts.h"
#include "RawFrames.h"
#include "ReplyRoutes.h"
#include "ThreadPool.h"
#include "TransportSupport.h"

namespace android {
namespace {

constexpr uint32_t idOf(uint32_t slot, uint32_t sequence) {
    return slot << 26 | sequence;
}

FrameHeader channelPing(uint32_t id) {
    FrameHeader h = ping(id);
    h.flags = kFrameReplyChannel;
    return h;
}

// The reply the other end sent next on `fd`: its call id, or 0 (with a
// failure) where something else came.
uint32_t replyOn(int fd) {
    bool closed = false;
    const std::vector<uint8_t> bytes = receiveRaw(fd, &closed, 10 * 1000);
    const FrameHeader h = headerOf(bytes);
    if (closed || h.kind != kReply || h.code != static_cast<uint32_t>(NO_ERROR)) {
        ADD_FAILURE() << "no good reply: " << (closed ? "closed" : "kind " + std::to_string(h.kind));
        return 0;
    }
    return h.transactionId;
}

// A kEcho request that carries `object` (and a duplicate of `fd`), whose
// reply then names it too.
void writeEcho(Parcel* data, const sp<IBinder>& object, int fd) {
    request(data)->writeInt32(1);
    data->writeInt64(2);
    data->writeDouble(3);
    data->writeBool(true);
    data->writeCString("c");
    data->writeString16(String16("s"));
    data->writeInt32(0);
    data->writeStrongBinder(object);
    data->writeStrongBinder(nullptr);
    EXPECT_EQ(NO_ERROR, data->writeDupFileDescriptor(fd));
}

bool closedBy(int fd) {
    bool closed = false;
    receiveRaw(fd, &closed, 10 * 1000);
    return closed;
}

// A raw connection to this process's test service, with slot 3's channel
// given and its first call answered there.
class ChannelFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sService = new sp<TestService>(host("test.channel")); }
    static void TearDownTestSuite() {
        delete sService;
        sService = nullptr;
    }

    void SetUp() override {
        connection = connectRaw("test.channel");
        ASSERT_GE(connection, 0);
        channel = giveChannel(3, 1);
        ASSERT_GE(channel, 0);
    }
    void TearDown() override {
        if (connection >= 0) close(connection);
        if (channel >= 0) close(channel);
    }

    // Gives `slot` a new channel with call `sequence`, whose reply must come
    // on it; returns the caller's end.
    int giveChannel(uint32_t slot, uint32_t sequence) {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return -1;
        const bool sent = sendWithFds(connection, frame(channelPing(idOf(slot, sequence))), {ends[1]});
        close(ends[1]);
        if (!sent || replyOn(ends[0]) != idOf(slot, sequence)) {
            close(ends[0]);
            return -1;
        }
        return ends[0];
    }

    static sp<TestService>* sService;
    int connection = -1;
    int channel = -1;
};

sp<TestService>* ChannelFixture::sService = nullptr;

using CallChannelTest = ChannelFixture;

TEST_F(CallChannelTest, CarriesTheSlotsLaterCallsAndTheirRepliesOnly) {
    // A call without the flag is answered over the connection, and that
    // reply is the first thing there: the channel's went to the channel.
    ASSERT_TRUE(sendRaw(connection, frame(ping(idOf(3, 2))), 0));
    EXPECT_EQ(idOf(3, 2), replyOn(connection));
    // The slot's next call, made on the channel, is answered on it; so is
    // one made over the connection with the flag.
    ASSERT_TRUE(sendWithFds(channel, frame(channelPing(idOf(3, 3))), {}));
    EXPECT_EQ(idOf(3, 3), replyOn(channel));
    ASSERT_TRUE(sendRaw(connection, frame(channelPing(idOf(3, 4))), 0));
    EXPECT_EQ(idOf(3, 4), replyOn(channel));
    // A slot without a channel has the flag's calls answered over the connection.
    ASSERT_TRUE(sendRaw(connection, frame(channelPing(idOf(9, 5))), 0));
    EXPECT_EQ(idOf(9, 5), replyOn(connection));
}

TEST_F(CallChannelTest, ANewChannelReplacesTheSlotsOldOne) {
    const size_t routes = ReplyRoutes::processRoutes();
    const int replacement = giveChannel(3, 2);
    ASSERT_GE(replacement, 0);
    // In place: the old one is closed, and the process holds no more routes.
    EXPECT_TRUE(closedBy(channel));
    EXPECT_EQ(routes, ReplyRoutes::processRoutes());
    ASSERT_TRUE(sendWithFds(replacement, frame(channelPing(idOf(3, 3))), {}));
    EXPECT_EQ(idOf(3, 3), replyOn(replacement));
    close(replacement);
}

TEST_F(CallChannelTest, AChannelItsCallerLeftHasTheRepliesGoOverTheConnection) {
    close(channel);
    channel = -1;
    ASSERT_TRUE(sendRaw(connection, frame(channelPing(idOf(3, 2))), 0));
    EXPECT_EQ(idOf(3, 2), replyOn(connection));
}

TEST_F(CallChannelTest, TheRoutesCloseWithTheConnection) {
    const size_t routes = ReplyRoutes::processRoutes();
    ASSERT_GE(routes, 1u);
    close(connection);
    connection = -1;
    EXPECT_TRUE(closedBy(channel));
    EXPECT_TRUE(within([&] { return ReplyRoutes::processRoutes() == routes - 1; }));
}

struct BadChannelFrame {
    const char* name;
    std::vector<uint8_t> bytes;
    int fds = 0;
};

void PrintTo(const BadChannelFrame& frame, std::ostream* os) {
    *os << frame.name;
}

std::vector<BadChannelFrame> badChannelFrames() {
    return {
        {"callOfAnotherSlot", frame(channelPing(idOf(4, 2)))},
        {"callWithoutTheFlag", frame(ping(idOf(3, 2)))},
        {"oneway", frame(with(ping(0), [](FrameHeader* h) { h->flags = kFrameOneway; }))},
        {"reply", frame(FrameHeader{kFrameVersion, kReply, 0, idOf(3, 2), 0, 0, 0, 0})},
        {"release", frame(FrameHeader{kFrameVersion, kRelease, 0, 0, 0, 1, 0, 0})},
        {"newChannelOnAChannel", frame(channelPing(idOf(3, 2))), 1},
        {"garbage", {1, 2, 3}},
    };
}

class BadChannelFrameTest : public ChannelFixture,
                            public ::testing::WithParamInterface<BadChannelFrame> {};

TEST_P(BadChannelFrameTest, ClosesTheConnectionAndItsChannels) {
    ASSERT_TRUE(sendRaw(channel, GetParam().bytes, GetParam().fds));
    EXPECT_TRUE(closedBy(connection));
    EXPECT_TRUE(closedBy(channel));
    // The service goes on.
    const int other = connectRaw("test.channel");
    ASSERT_GE(other, 0);
    ASSERT_TRUE(sendRaw(other, frame(ping(7)), 0));
    EXPECT_EQ(7u, replyOn(other));
    close(other);
}

INSTANTIATE_TEST_SUITE_P(Frames, BadChannelFrameTest, ::testing::ValuesIn(badChannelFrames()),
                         [](const ::testing::TestParamInfo<BadChannelFrame>& info) {
                             return std::string(info.param.name);
                         });

// What a peer may hand over as a channel that is none: the call is answered
// over the connection, and nothing of it is kept.
TEST(CallChannelRefusalTest, WhatIsNoSeqpacketSocketIsNoChannel) {
    sp<TestService> service = host("test.refusal");
    ASSERT_NE(service, nullptr);
    const int connection = connectRaw("test.refusal");
    ASSERT_GE(connection, 0);
    const size_t routes = ReplyRoutes::processRoutes();
    int pipeEnds[2];
    ASSERT_EQ(0, pipe2(pipeEnds, O_CLOEXEC));
    int streamEnds[2];
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, streamEnds));
    uint32_t sequence = 1;
    for (int notAChannel : {pipeEnds[0], streamEnds[1]}) {
        const uint32_t id = idOf(2, sequence++);
        ASSERT_TRUE(sendWithFds(connection, frame(channelPing(id)), {notAChannel}));
        EXPECT_EQ(id, replyOn(connection));
        EXPECT_EQ(routes, ReplyRoutes::processRoutes());
    }
    for (int fd : {pipeEnds[0], pipeEnds[1], streamEnds[0], streamEnds[1], connection}) close(fd);
}

// A call that carries as many fds as a frame may has no room for a channel's:
// the flag alone leaves it a call answered over the connection.
TEST(CallChannelRefusalTest, ACallWithTheMostFdsIsAnsweredOverTheConnection) {
    sp<TestService> service = host("test.fullframe");
    ASSERT_NE(service, nullptr);
    const int connection = connectRaw("test.fullframe");
    ASSERT_GE(connection, 0);
    std::vector<FrameObject> objects;
    for (uint32_t i = 0; i < kMaxFrameFds; ++i) {
        objects.push_back({static_cast<uint32_t>(i * ParcelObjects::kItemSize), kFd, i});
    }
    const std::vector<uint8_t> data(kMaxFrameFds * ParcelObjects::kItemSize, 0);
    const size_t routes = ReplyRoutes::processRoutes();
    ASSERT_TRUE(sendRaw(connection, frame(channelPing(idOf(2, 1)), data, objects),
                        static_cast<int>(kMaxFrameFds)));
    EXPECT_EQ(idOf(2, 1), replyOn(connection));
    EXPECT_EQ(routes, ReplyRoutes::processRoutes());
    close(connection);
}

// The caller's side: a reply that names one of the caller's own objects
// comes over the connection, which ends the call's channel; the next call
// of the slot gives a new one, in place of the old one on the other side.
// Neither side keeps what it no longer uses.
TEST(CallChannelCallerTest, RepliesNamingTheCallersObjectsLeaveNoChannelBehind) {
    Peer server({"serve", "test.ownobjects"});
    sp<IBinder> service = startServer(server, "test.ownobjects");
    ASSERT_NE(service, nullptr);
    sp<BBinder> object = new BBinder();
    int pipeFds[2];
    ASSERT_EQ(0, pipe2(pipeFds, O_CLOEXEC));
    auto echoOurObject = [&] {
        Parcel data;
        Parcel reply;
        writeEcho(&data, object, pipeFds[1]);
        ASSERT_EQ(NO_ERROR, service->transact(kEcho, data, &reply));
        reply.setDataPosition(0);
        reply.readInt32();
        reply.readInt64();
        reply.readDouble();
        reply.readBool();
        reply.readCString();
        reply.readString16();
        reply.readInt32();
        EXPECT_EQ(object, reply.readStrongBinder());
    };
    auto serverFds = [&] {
        Parcel reply;
        EXPECT_EQ(NO_ERROR, call(service, kStats, &reply));
        return reply.readInt32();
    };
    // Counted, as at the end, once a call has given the slot its channel again.
    echoOurObject();
    ASSERT_EQ(NO_ERROR, service->pingBinder());
    const int ours = proctest::openDescriptors();
    const int theirs = serverFds();
    for (int i = 0; i < 20; ++i) {
        echoOurObject();
        ASSERT_EQ(NO_ERROR, service->pingBinder());
    }
    EXPECT_EQ(ours, proctest::openDescriptors());
    EXPECT_EQ(theirs, serverFds());
    close(pipeFds[0]);
    close(pipeFds[1]);
}

// A caller whose reply comes over the connection reads it there itself: it
// needs no free binder thread, though every one waits for it to finish.
TEST(CallChannelCallerTest, AReplyOverTheConnectionNeedsNoFreeBinderThread) {
    Peer server({"serve", "test.busypool"});
    sp<IBinder> service = startServer(server, "test.busypool");
    ASSERT_NE(service, nullptr);
    // The slot's channel first, so that the call below waits on it.
    ASSERT_EQ(NO_ERROR, service->pingBinder());

    std::mutex lock;
    std::condition_variable changed;
    size_t waiting = 0;
    size_t gaveUp = 0;
    bool callDone = false;
    const size_t threads = ThreadPool::self().maxThreads();
    for (size_t i = 0; i < threads; ++i) {
        ThreadPool::self().enqueue([&] {
            std::unique_lock<std::mutex> l(lock);
            ++waiting;
            changed.notify_all();
            if (!changed.wait_for(l, kBound, [&] { return callDone; })) ++gaveUp;
            --waiting;
            changed.notify_all();
        });
    }
    {
        std::unique_lock<std::mutex> l(lock);
        ASSERT_TRUE(changed.wait_for(l, kBound, [&] { return waiting == threads; }));
    }
    // Its reply names our own object, so it comes over the connection.
    sp<BBinder> object = new BBinder();
    int pipeFds[2];
    ASSERT_EQ(0, pipe2(pipeFds, O_CLOEXEC));
    Parcel data;
    Parcel reply;
    writeEcho(&data, object, pipeFds[1]);
    const status_t status = service->transact(kEcho, data, &reply);
    {
        std::unique_lock<std::mutex> l(lock);
        callDone = true;
        changed.notify_all();
        ASSERT_TRUE(changed.wait_for(l, kBound, [&] { return waiting == 0; }));
    }
    EXPECT_EQ(NO_ERROR, status);
    EXPECT_EQ(0u, gaveUp) << "the call ended only once the binder threads gave up on it";
    close(pipeFds[0]);
    close(pipeFds[1]);
}

// A connection whose peer died may live on in its proxies for as long as
// they are held, but keeps none of its sockets: the slot's channel closes
// with the connection's socket.
TEST(CallChannelCallerTest, AnEndedConnectionKeepsNoChannelWhileAProxyHoldsIt) {
    auto server = std::make_unique<Peer>(std::vector<std::string>{"serve", "test.channelend"});
    sp<IBinder> service = startServer(*server, "test.channelend");
    ASSERT_NE(service, nullptr);
    // The slot's channel first, then the count: the connection's socket and
    // the channel's near end are in it.
    ASSERT_EQ(NO_ERROR, service->pingBinder());
    const int withConnection = proctest::openDescriptors();
    sp<DeathCounter> deaths = new DeathCounter();
    ASSERT_EQ(NO_ERROR, service->linkToDeath(deaths));
    server->kill(SIGKILL);
    server->wait();
    ASSERT_TRUE(deaths->waitFor(1));
    EXPECT_EQ(DEAD_OBJECT, service->pingBinder());
    EXPECT_TRUE(within([&] { return proctest::openDescriptors() == withConnection - 2; }))
        << proctest::openDescriptors() << " descriptors open, " << withConnection
        << " with the connection";
}

}  // namespace
}  // namespace android
