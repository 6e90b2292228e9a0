/*
 * Exchanges plain messages with a child over a socket pair: an echo, a one-way stream and a relay
 * through a second thread. Requests and sizes go over the control channel, the payload over the
 * data socket. The stream and relay peers own a RawReader, whose thread counts arrivals; each
 * request works out the count to reach before it is sent, then waits for it. That needs one
 * request at a time per peer.
 */
#include "baselines/RawPeers.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/Clock.h"
#include "common/Control.h"

namespace fmbench {

namespace {

constexpr int kDataFd = kFirstExtraFd;
constexpr size_t kMaxMessage = 65536;
constexpr size_t kGroupRecordBytes = 12;
// The nice value the service's RdsThread runs at (priority -19).
constexpr int kRdsThreadNice = -19;
constexpr std::chrono::milliseconds kArrivalBound{2000};

enum : uint32_t { kConfigure = 1, kStream = 2, kRelay = 3, kRelayPaced = 4 };

// SOCK_SEQPACKET sends a message whole or not at all, so only a signal calls for another try.
// MSG_NOSIGNAL turns a vanished peer into an error instead of a fatal SIGPIPE.
ssize_t sendAll(int fd, const void* data, size_t length) {
    ssize_t sent;
    do {
        sent = send(fd, data, length, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent;
}

ssize_t receiveOne(int fd, void* data, size_t length) {
    ssize_t got;
    do {
        got = recv(fd, data, length, 0);
    } while (got < 0 && errno == EINTR);
    return got;
}

// Starts `role` with one end of a fresh data socket and sends it the sizes.
std::unique_ptr<Child> startPeer(const Role& role, int64_t a, int64_t b, int* data) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return nullptr;
    std::unique_ptr<Child> child = Child::spawn(role, {pair[1]});
    // Drops our copy of the child's end, so that the child's exit can read as the end of the
    // stream on ours.
    close(pair[1]);
    Message configure{kConfigure, 0, a, b};
    if (child == nullptr || !sendMessage(child->control(), configure)) {
        close(pair[0]);
        return nullptr;
    }
    *data = pair[0];
    return child;
}

// Sizes are checked while still signed, before they become size_t: a from 1 to 65536, b from 0,
// which the stream and relay peers send as they have no reply size.
bool receiveConfiguration(Message* configure) {
    return receiveMessage(kControlFd, configure) && configure->op == kConfigure && configure->a > 0 &&
           configure->a <= static_cast<int64_t>(kMaxMessage) && configure->b >= 0 &&
           configure->b <= static_cast<int64_t>(kMaxMessage);
}

// Child: answers every request on the data socket with `b` bytes.
int echoRole() {
    Message configure;
    if (!receiveConfiguration(&configure)) return 1;
    std::vector<uint8_t> buffer(kMaxMessage);
    const std::vector<uint8_t> reply(static_cast<size_t>(configure.b), 0x5a);
    // Zero means that the parent closed its end, the normal way out.
    while (receiveOne(kDataFd, buffer.data(), buffer.size()) > 0) {
        if (sendAll(kDataFd, reply.data(), reply.size()) < 0) return 1;
    }
    return 0;
}

// Child: sends `count` messages of `a` bytes for each request.
int streamRole() {
    Message configure;
    if (!receiveConfiguration(&configure)) return 1;
    const std::vector<uint8_t> message(static_cast<size_t>(configure.a), 0x5a);
    Message request;
    while (receiveMessage(kControlFd, &request)) {
        if (request.op != kStream) return 1;
        // A full socket blocks the send, so the reader's pace holds the child back.
        for (uint32_t i = 0; i < request.count; ++i) {
            if (sendAll(kDataFd, message.data(), message.size()) < 0) return 1;
        }
    }
    return 0;
}

// Child: the driver's write into a socket pair, read by a bare thread that
// sends `a` bytes on; the reply to each request is the time of the write.
int relayRole() {
    Message configure;
    if (!receiveConfiguration(&configure)) return 1;
    int device[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, device) != 0) return 1;
    const size_t frameBytes = static_cast<size_t>(configure.a);
    std::thread relay([&] {
        pthread_setname_np(pthread_self(), kRawRelayName);
        // At the RdsThread's priority, where the process may set it, so that
        // a busy machine favours neither side.
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kRdsThreadNice);
        uint8_t record[kMaxMessage];
        std::vector<uint8_t> frame(frameBytes, 0);
        while (receiveOne(device[1], record, sizeof record) >=
               static_cast<ssize_t>(kGroupRecordBytes)) {
            // The group's 8 bytes end the frame, as in the relayed call.
            uint8_t* group = frame.data() + frame.size() - 8;
            // Each 3-byte part of the record gives its first two bytes and drops the third. The
            // record written below, c1 d3 00, 08 04 01, c1 d3 02, 41 42 03, becomes c1 d3 08 04 c1
            // d3 41 42.
            for (size_t block = 0; block < 4; ++block) {
                group[2 * block] = record[3 * block];
                group[2 * block + 1] = record[3 * block + 1];
            }
            if (sendAll(kDataFd, frame.data(), frame.size()) < 0) break;
        }
    });
    const uint8_t group[kGroupRecordBytes] = {0xc1, 0xd3, 0, 0x08, 0x04, 1,
                                              0xc1, 0xd3, 2, 0x41, 0x42, 3};
    Message request;
    // Failures are kept here rather than returned at once, because the relay thread must be joined
    // before its std::thread is destroyed.
    int status = 0;
    while (status == 0 && receiveMessage(kControlFd, &request)) {
        if (request.op == kRelay) {
            Message reply{kRelay, 0, nowNs(), 0};
            if (sendAll(device[0], group, sizeof group) < 0 || !sendMessage(kControlFd, reply)) {
                status = 1;
            }
        } else if (request.op == kRelayPaced && request.a > 0) {
            // Written on the clock, as a driver hands groups over as they come in.
            timespec next;
            // Deadlines are absolute and each is one period after the last, so late wake-ups do
            // not add up; the first write comes one period after this reading.
            clock_gettime(CLOCK_MONOTONIC, &next);
            for (uint32_t i = 0; i < request.count && status == 0; ++i) {
                next.tv_nsec += request.a;
                // Carries whole seconds before the remainder is taken: 999500000 ns plus a period
                // of 1000000 gives 1000500000, so one second more and 500000 ns.
                next.tv_sec += next.tv_nsec / 1000000000;
                next.tv_nsec %= 1000000000;
                while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) {
                }
                if (sendAll(device[0], group, sizeof group) < 0) status = 1;
            }
            // Sent after the last write, so relayPaced() starts its arrival bound only when the
            // whole run is out.
            const Message done{kRelayPaced, request.count, 0, 0};
            if (status == 0 && !sendMessage(kControlFd, done)) status = 1;
        } else {
            status = 1;
        }
    }
    // The shutdown wakes the thread from its read; the descriptors close after the join, so it
    // cannot touch a reused number.
    shutdown(device[1], SHUT_RDWR);
    relay.join();
    close(device[0]);
    close(device[1]);
    return status;
}

}  // namespace

const Role kEchoRole{"echo", echoRole};
const Role kStreamRole{"stream", streamRole};
const Role kRelayRole{"relay", relayRole};

EchoPeer::EchoPeer(std::unique_ptr<Child> child, int data, size_t requestBytes)
    : mChild(std::move(child)), mData(data), mRequest(requestBytes, 0xa5), mReply(kMaxMessage) {}

std::unique_ptr<EchoPeer> EchoPeer::start(size_t requestBytes, size_t replyBytes) {
    int data = -1;
    std::unique_ptr<Child> child = startPeer(kEchoRole, static_cast<int64_t>(requestBytes),
                                             static_cast<int64_t>(replyBytes), &data);
    if (child == nullptr) return nullptr;
    return std::unique_ptr<EchoPeer>(new EchoPeer(std::move(child), data, requestBytes));
}

EchoPeer::~EchoPeer() {
    close(mData);
    mChild->stop();
}

bool EchoPeer::roundTrip() {
    return sendAll(mData, mRequest.data(), mRequest.size()) > 0 &&
           receiveOne(mData, mReply.data(), mReply.size()) > 0;
}

RawReader::RawReader(int fd) : mFd(fd) {
    mThread = std::thread([this] {
        pthread_setname_np(pthread_self(), kRawReaderName);
        std::vector<uint8_t> buffer(kMaxMessage);
        while (receiveOne(mFd, buffer.data(), buffer.size()) > 0) mArrivals.arrive();
    });
}

RawReader::~RawReader() {
    shutdown(mFd, SHUT_RDWR);
    mThread.join();
    close(mFd);
}

StreamPeer::StreamPeer(std::unique_ptr<Child> child, int data)
    : mChild(std::move(child)), mReader(data) {}

std::unique_ptr<StreamPeer> StreamPeer::start(size_t bytes) {
    int data = -1;
    std::unique_ptr<Child> child = startPeer(kStreamRole, static_cast<int64_t>(bytes), 0, &data);
    if (child == nullptr) return nullptr;
    return std::unique_ptr<StreamPeer>(new StreamPeer(std::move(child), data));
}

StreamPeer::~StreamPeer() {
    // Members are destroyed after this body, so mReader still empties the socket while the child
    // is being stopped.
    mChild->stop();
}

bool StreamPeer::stream(uint32_t count) {
    // Taken before the request, since messages may arrive while it is being sent. With 500 counted
    // and 100 asked for, the target is 600.
    const uint64_t target = mReader.arrivals().count() + count;
    return sendMessage(mChild->control(), Message{kStream, count, 0, 0}) &&
           mReader.arrivals().waitFor(target, kArrivalBound);
}

RelayPeer::RelayPeer(std::unique_ptr<Child> child, int data)
    : mChild(std::move(child)), mReader(data) {}

std::unique_ptr<RelayPeer> RelayPeer::start(size_t bytes) {
    // The relay writes the group into the last 8 bytes of the frame, which a smaller one would not
    // hold.
    if (bytes < 8) return nullptr;
    int data = -1;
    std::unique_ptr<Child> child = startPeer(kRelayRole, static_cast<int64_t>(bytes), 0, &data);
    if (child == nullptr) return nullptr;
    return std::unique_ptr<RelayPeer>(new RelayPeer(std::move(child), data));
}

RelayPeer::~RelayPeer() {
    mChild->stop();
}

bool RelayPeer::relayPaced(uint32_t groups, std::chrono::nanoseconds period) {
    const uint64_t target = mReader.arrivals().count() + groups;
    Message reply;
    return exchange(mChild->control(), Message{kRelayPaced, groups, period.count(), 0}, &reply) &&
           mReader.arrivals().waitFor(target, kArrivalBound);
}

// Gives the arrival time here less the child's time just before its write, in nanoseconds, or -1
// on failure. Both times must come from one clock that the processes share.
int64_t RelayPeer::relayOne() {
    const uint64_t target = mReader.arrivals().count() + 1;
    Message reply;
    if (!exchange(mChild->control(), Message{kRelay, 0, 0, 0}, &reply)) return -1;
    if (!mReader.arrivals().waitFor(target, kArrivalBound)) return -1;
    return mReader.arrivals().lastNs() - reply.a;
}

}  // namespace fmbench
