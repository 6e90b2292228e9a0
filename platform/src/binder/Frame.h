// Frame: the unit that binder sends over a connection's SOCK_SEQPACKET socket.
//
// One frame is one socket message:
//   FrameHeader | parcel data (dataSize bytes) | FrameObject[objectCount]
// plus, for fd objects, the descriptors themselves as SCM_RIGHTS, in the
// order of their objects. All fields are in host byte order: both ends run on
// the same machine.
//
// Kinds:
//   kTransaction  a call of `code` on the receiver's object `target`;
//                 `transactionId` is 0 for a one-way call, else the id the
//                 reply will carry. kFrameReplyChannel (two-way only): the
//                 caller waits on the call channel of the id's slot
//                 (ReplyRoutes.h), where the reply may go; an fd beyond
//                 those of the objects is then the slot's new channel. The
//                 slot's later calls may come on the channel itself, with
//                 the flag and no such fd.
//   kReply        the answer to the sender's pending call `transactionId`;
//                 `code` carries the status (data only with NO_ERROR).
//   kRelease      the sender dropped `code` references to the receiver's
//                 object `target`, the number it had received.
//   kReplyElsewhere  on a call channel only: the reply to its call
//                 `transactionId` went over the connection instead, where
//                 the caller is to read it.
// Objects name binders by handle: kSenderBinder is an object of the sender
// (a handle of the sender's table, which the receiver imports as a proxy),
// kReceiverBinder one of the receiver's own (a handle the receiver handed out
// before). An fd object's handle is its index among the frame's fds.
//
// checkFrame() checks everything a frame can be checked for on its own; the
// connection then checks handles and transaction ids against its tables.
#pragma once

#include <cstddef>
#include <cstdint>

#include <utils/Errors.h>

namespace android {

struct FrameHeader {
    uint16_t version;
    uint16_t kind;
    uint32_t flags;
    uint32_t transactionId;
    uint32_t target;
    uint32_t code;
    uint32_t dataSize;
    uint32_t objectCount;
};

struct FrameObject {
    uint32_t offset;
    uint32_t kind;
    uint32_t handle;
};

enum : uint16_t {
    kFrameVersion = 1,
};

enum FrameKind : uint16_t {
    kTransaction = 1,
    kReply = 2,
    kRelease = 3,
    kReplyElsewhere = 4,
};

enum FrameFlag : uint32_t {
    kFrameOneway = 1,
    kFrameReplyChannel = 2,
};

enum FrameObjectKind : uint32_t {
    kSenderBinder = 1,
    kReceiverBinder = 2,
    kFd = 3,
};

// Limits of one frame. A transaction above kMaxTransactionSize (data and
// object table) is refused by its sender.
constexpr size_t kMaxTransactionSize = 128 * 1024;
constexpr size_t kMaxFrameObjects = 256;
constexpr size_t kMaxFrameFds = 16;
constexpr size_t kMaxFrameSize = sizeof(FrameHeader) + kMaxTransactionSize;

// The parts of a received frame, pointing into its buffer.
struct FrameView {
    FrameHeader header;
    const uint8_t* data;
    // Not aligned: read entries with objectAt().
    const uint8_t* objects;

    FrameObject objectAt(size_t index) const;
};

// Checks a received frame of `size` bytes that came with `fdCount` fds.
// Returns NO_ERROR and fills `view`, or BAD_VALUE with `why` set to a
// static text naming the first check that failed.
[[nodiscard]] status_t checkFrame(const uint8_t* frame, size_t size, size_t fdCount, FrameView* view,
                                  const char** why);

// The bytes a transaction of this size takes on the wire, or 0 above the limits.
size_t frameSizeFor(size_t dataSize, size_t objectCount);

}  // namespace android
