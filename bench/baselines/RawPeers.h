// RawPeers: the raw socket baselines. Bare SOCK_SEQPACKET sockets between
// this process and a child, no binder, no parcel: what the transport's
// figures are held against, sending the same number of bytes per message as
// the transport puts on the wire for the call it is compared with.
//
// - EchoPeer: a ping-pong. The child answers each request of `requestBytes`
//   with `replyBytes`; roundTrip() is one exchange on the calling thread.
// - StreamPeer: a one-way stream. On request the child sends `count`
//   messages of `bytes` each as fast as the socket takes them; a bare thread
//   here reads them.
// - RelayPeer: the two hops an RDS group crosses. The child writes a 12-byte
//   group record into a socket pair, as the tuner driver does; a bare thread
//   of the child (kRawRelayName), at the RdsThread's priority, reads it and
//   sends `bytes` to this process, where a bare thread reads it. relayOne()
//   is the time from the child's write to that read; relayPaced() has the
//   child write groups on a clock, as the tuner delivers them.
//
// Each owns its child and its reading thread, and ends both on destruction.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "common/Arrivals.h"
#include "common/Children.h"

namespace fmbench {

// The children's roles, for the programs' role lists.
extern const Role kEchoRole;
extern const Role kStreamRole;
extern const Role kRelayRole;

class EchoPeer {
public:
    static std::unique_ptr<EchoPeer> start(size_t requestBytes, size_t replyBytes);
    ~EchoPeer();

    bool roundTrip();
    pid_t pid() const { return mChild->pid(); }

private:
    EchoPeer(std::unique_ptr<Child> child, int data, size_t requestBytes);

    std::unique_ptr<Child> mChild;
    int mData;
    std::vector<uint8_t> mRequest;
    std::vector<uint8_t> mReply;
};

// A bare thread, named kRawReaderName, that reads messages off a socket
// until it closes and counts them in `arrivals`.
constexpr const char* kRawReaderName = "raw-reader";
// The child's thread that relays each group.
constexpr const char* kRawRelayName = "raw-relay";

class RawReader {
public:
    explicit RawReader(int fd);
    ~RawReader();

    Arrivals& arrivals() { return mArrivals; }

private:
    int mFd;
    Arrivals mArrivals;
    std::thread mThread;
};

class StreamPeer {
public:
    static std::unique_ptr<StreamPeer> start(size_t bytes);
    ~StreamPeer();

    // Asks for `count` messages and waits until the reader has them all.
    bool stream(uint32_t count);
    pid_t pid() const { return mChild->pid(); }

private:
    StreamPeer(std::unique_ptr<Child> child, int data);

    std::unique_ptr<Child> mChild;
    RawReader mReader;
};

class RelayPeer {
public:
    static std::unique_ptr<RelayPeer> start(size_t bytes);
    ~RelayPeer();

    // Nanoseconds from the write of one group to its read here; -1 on failure.
    int64_t relayOne();
    // Has the child write `groups` groups one `period` apart and waits
    // until they have all been read here.
    bool relayPaced(uint32_t groups, std::chrono::nanoseconds period);
    pid_t pid() const { return mChild->pid(); }

private:
    RelayPeer(std::unique_ptr<Child> child, int data);

    std::unique_ptr<Child> mChild;
    RawReader mReader;
};

}  // namespace fmbench
