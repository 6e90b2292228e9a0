// RawPeer: a connection to a published service made by hand, speaking the
// frame format directly, as a hostile or careless peer would: frames with
// any fds, calls whose replies it reads or never reads, or nothing at all.
//
// Every wait is bounded by the caller. Not thread-safe: one test thread
// uses one peer.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Frame.h"

namespace hostile {

class RawPeer {
public:
    // A connection to the socket at `path`; null (errno set) where refused.
    static std::unique_ptr<RawPeer> connect(const std::string& path);
    ~RawPeer();
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    // A dump transaction to the service handing it `fds` (the first is the
    // dump's), one-way or as call `id`. False where the socket refused it.
    bool sendDump(const std::vector<int>& fds, uint32_t id);
    bool sendPing(uint32_t id);

    enum class Next { kReply, kClosed, kTimedOut };
    // The next frame from the service, a reply whose status goes to
    // *status; kClosed where the service ended the connection.
    Next receive(std::chrono::milliseconds bound, int32_t* status = nullptr, uint32_t* id = nullptr);

private:
    explicit RawPeer(int fd) : mFd(fd) {}
    bool send(const android::FrameHeader& header, const std::vector<uint8_t>& data,
              const std::vector<android::FrameObject>& objects, const std::vector<int>& fds);

    const int mFd;
};

// The write end of a pipe: nobody reads it (kReaderless), or its reader
// stays but never reads and the pipe is full (kFull). The read end of a full
// pipe is in *reader, for the test to close or keep.
enum class PipeKind { kReaderless, kFull };
int makePipe(PipeKind kind, int* reader);
// One end of a socket pair whose other end is closed (kReaderless), or
// whose other end never reads and is full (kFull), as makePipe().
int makeSocket(PipeKind kind, int* reader);

}  // namespace hostile
