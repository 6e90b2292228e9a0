/*
 * Turns the bytes of one received message into a bounds-checked FrameView, and computes what a
 * message of given sizes takes on the wire. checkFrame() copies the header out, settles the limits
 * and the exact total, applies the rules of the frame's kind, then walks the object table through
 * objectAt(). The order matters: the table is read only once the total has proved that it lies
 * within the buffer. The view points into the caller's buffer, which must outlive it.
 */
#include "Frame.h"

#include <cstring>

#include "ParcelObjects.h"

namespace android {

// The index is not checked here: it must be below header.objectCount, and the view must have its
// objects pointer set.
FrameObject FrameView::objectAt(size_t index) const {
    FrameObject object;
    memcpy(&object, objects + index * sizeof(FrameObject), sizeof(object));
    return object;
}

size_t frameSizeFor(size_t dataSize, size_t objectCount) {
    // Bounding both inputs first keeps the sum small, at most 131072 + 256 * 12 = 134144. The
    // second check limits them together, so 131072 bytes of data with one object gives 0.
    if (objectCount > kMaxFrameObjects || dataSize > kMaxTransactionSize) return 0;
    const size_t payload = dataSize + objectCount * sizeof(FrameObject);
    if (payload > kMaxTransactionSize) return 0;
    return sizeof(FrameHeader) + payload;
}

status_t checkFrame(const uint8_t* frame, size_t size, size_t fdCount, FrameView* view,
                    const char** why) {
    auto refuse = [why](const char* reason) {
        *why = reason;
        return BAD_VALUE;
    };
    if (size < sizeof(FrameHeader)) return refuse("shorter than a header");
    // The view is filled in as the checks go, so its contents mean nothing after BAD_VALUE.
    FrameHeader& h = view->header;
    memcpy(&h, frame, sizeof(h));
    if (h.version != kFrameVersion) return refuse("unknown version");
    if (h.dataSize > kMaxTransactionSize || h.objectCount > kMaxFrameObjects) {
        return refuse("sizes above the limits");
    }
    // Both counts are bounded above, so this cannot overflow.
    if (frameSizeFor(h.dataSize, h.objectCount) != size) return refuse("sizes do not add up");
    if (fdCount > kMaxFrameFds) return refuse("too many fds");

    switch (h.kind) {
        case kTransaction:
            if ((h.flags & ~static_cast<uint32_t>(kFrameOneway | kFrameReplyChannel)) != 0) {
                return refuse("unknown flags");
            }
            // One-way needs id 0 and two-way a nonzero id. One-way with id 7 and two-way with id 0
            // are both refused.
            if (((h.flags & kFrameOneway) != 0) != (h.transactionId == 0)) {
                return refuse("transaction id does not match the one-way flag");
            }
            if ((h.flags & (kFrameOneway | kFrameReplyChannel)) ==
                (kFrameOneway | kFrameReplyChannel)) {
                return refuse("reply channel on a one-way transaction");
            }
            break;
        case kReply:
            if (h.flags != 0 || h.transactionId == 0 || h.target != 0) return refuse("malformed reply");
            if (h.code != NO_ERROR && (h.dataSize != 0 || h.objectCount != 0 || fdCount != 0)) {
                return refuse("failed reply with data");
            }
            break;
        case kRelease:
            if (h.flags != 0 || h.transactionId != 0 || h.code == 0 || h.dataSize != 0 ||
                h.objectCount != 0 || fdCount != 0) {
                return refuse("malformed release");
            }
            break;
        case kReplyElsewhere:
            if (h.flags != 0 || h.transactionId == 0 || h.target != 0 || h.code != 0 ||
                h.dataSize != 0 || h.objectCount != 0 || fdCount != 0) {
                return refuse("malformed notice of a reply");
            }
            break;
        default: return refuse("unknown kind");
    }

    view->data = frame + sizeof(FrameHeader);
    view->objects = view->data + h.dataSize;
    size_t nextFree = 0;
    size_t fdsSeen = 0;
    for (size_t i = 0; i < h.objectCount; ++i) {
        const FrameObject o = view->objectAt(i);
        // In increasing order, not overlapping, and whole within the data.
        if (o.offset < nextFree || o.offset > h.dataSize ||
            h.dataSize - o.offset < ParcelObjects::kItemSize) {
            // The test of offset against dataSize comes before the subtraction, which is unsigned
            // and would wrap for an offset past the end.
            return refuse("object outside the data or out of order");
        }
        nextFree = o.offset + ParcelObjects::kItemSize;
        switch (o.kind) {
            case kSenderBinder:
            case kReceiverBinder: break;
            case kFd:
                // Handles must count 0, 1, 2 in table order, so each descriptor belongs to one
                // object and unflattenLocked() can index its fds by handle.
                if (o.handle != fdsSeen) return refuse("fd object out of order");
                ++fdsSeen;
                break;
            default: return refuse("unknown object kind");
        }
    }
    const bool channel = h.kind == kTransaction && (h.flags & kFrameReplyChannel) != 0;
    // With two fd objects, a transaction with kFrameReplyChannel may bring 2 or 3 fds; any other
    // frame must bring exactly 2.
    if (fdCount != fdsSeen && !(channel && fdCount == fdsSeen + 1)) {
        return refuse("fds do not match their objects");
    }
    return NO_ERROR;
}

}  // namespace android
