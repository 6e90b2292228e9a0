// Connection: what goes to the peer. Frames wait for room in the socket
// briefly at most; those that find none go to the outgoing queue.
#define LOG_TAG "binder"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <log/log.h>

#include "Connection.h"

#include "ErrnoText.h"
#include "ParcelObjects.h"

namespace android {

namespace {

bool namesReceiverObjects(const FrameObject* objects, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (objects[i].kind == kReceiverBinder) return true;
    }
    return false;
}

size_t fdsIn(const Parcel& parcel) {
    size_t fds = 0;
    for (size_t i = 0; i < parcel.objectsCount(); ++i) {
        if (ParcelObjects::fdAt(parcel, i) >= 0) ++fds;
    }
    return fds;
}

}  // namespace

status_t Connection::sendCall(FrameHeader header, const Parcel& data, Call* call, bool* channel) {
    int farEnd = -1;
    // A new channel's end takes a place among the frame's fds.
    *channel = fdsIn(data) < kMaxFrameFds && mCalls.openChannel(call, &farEnd);
    FramePath path;
    if (*channel) {
        header.flags |= kFrameReplyChannel;
        // A new channel's end goes with the frame, over the connection.
        if (farEnd >= 0) {
            path.newChannel = farEnd;
        } else {
            path.channel = call->channel();
        }
    }
    const status_t err = sendParcel(header, data, &call->ticket, path);
    if (farEnd >= 0) {
        close(farEnd);
        // The peer never had it: the slot makes a new one next time.
        if (err != NO_ERROR) {
            mCalls.dropChannel(call);
        } else {
            mCalls.channelDelivered(call);
        }
    }
    return err;
}

status_t Connection::sendFrame(FrameHeader header, const Parcel* parcel, const FrameObject* objects,
                               const int* fds, size_t fdCount, OutgoingQueue::Ticket* ticket,
                               FramePath path) {
    iovec parts[3];
    size_t partCount = 0;
    parts[partCount++] = iovec{&header, sizeof(header)};
    if (header.dataSize > 0) {
        parts[partCount++] = iovec{const_cast<uint8_t*>(parcel->data()), header.dataSize};
    }
    if (header.objectCount > 0) {
        parts[partCount++] =
            iovec{const_cast<FrameObject*>(objects), header.objectCount * sizeof(FrameObject)};
    }
    // A channel carries one call and its reply at a time, so it has room
    // unless its other end broke the rule (or has gone), and then the frame
    // takes the connection; as it does behind frames queued there, whose
    // order it keeps.
    const bool direct = path.channel >= 0 || path.routeSlot >= 0;
    if (direct && !namesReceiverObjects(objects, header.objectCount) && !mOutgoing.backlogged()) {
        if (path.channel >= 0 && writeFrame(path.channel, parts, partCount, fds, fdCount, false) == 0) {
            return NO_ERROR;
        }
        if (path.routeSlot >= 0 && writeOnRoute(path.routeSlot, parts, partCount, fds, fdCount)) {
            return NO_ERROR;
        }
    }
    const status_t status = sendOverConnection(header, parts, partCount, fds, fdCount, ticket);
    if (path.routeSlot >= 0 && status == NO_ERROR) {
        // The caller waits on its channel: told to read the connection.
        FrameHeader notice{kFrameVersion, kReplyElsewhere, 0, header.transactionId, 0, 0, 0, 0};
        iovec part{&notice, sizeof(notice)};
        (void)writeOnRoute(path.routeSlot, &part, 1, nullptr, 0);
    }
    return status;
}

bool Connection::writeOnRoute(int slot, const iovec* parts, size_t partCount, const int* fds,
                              size_t fdCount) {
    if (mSocket.acquire() < 0) return false;
    const int route = mSocket.routes().fdOf(static_cast<size_t>(slot));
    const bool written = route >= 0 && writeFrame(route, parts, partCount, fds, fdCount, false) == 0;
    mSocket.release();
    return written;
}

status_t Connection::sendOverConnection(const FrameHeader& header, const iovec* parts, size_t partCount,
                                        const int* fds, size_t fdCount, OutgoingQueue::Ticket* ticket) {
    // Behind frames already queued, so that each thread's frames keep their order.
    if (!mOutgoing.backlogged()) {
        const int socket = mSocket.acquire();
        if (socket < 0) return DEAD_OBJECT;
        const int err = writeFrame(socket, parts, partCount, fds, fdCount, true);
        mSocket.release();
        if (err != EAGAIN) return writeStatus(err, sizeof(header) + header.dataSize);
    }
    const bool onewayCall = header.kind == kTransaction && (header.flags & kFrameOneway) != 0;
    return mOutgoing.push(parts, partCount, fds, fdCount, ticket, onewayCall);
}

status_t Connection::writeStatus(int err, size_t frameSize) {
    switch (err) {
        case 0: return NO_ERROR;
        case EMSGSIZE:
            ALOGE("connection %s: frame of %zu bytes refused by the socket", mName.c_str(), frameSize);
            return FAILED_TRANSACTION;
        case ENOBUFS:
        case ENOMEM: return NO_MEMORY;
        default: die(errnoText(err).c_str(), false); return DEAD_OBJECT;
    }
}

status_t Connection::sendParcel(FrameHeader header, const Parcel& parcel, OutgoingQueue::Ticket* ticket,
                                FramePath path) {
    const size_t count = parcel.objectsCount();
    if (frameSizeFor(parcel.dataSize(), count) == 0) {
        ALOGE(
            "connection %s: transaction of %zu bytes and %zu objects refused: above the limit "
            "of %zu bytes and %zu objects",
            mName.c_str(), parcel.dataSize(), count, kMaxTransactionSize, kMaxFrameObjects);
        return FAILED_TRANSACTION;
    }
    const size_t fdTotal = fdsIn(parcel);
    if (fdTotal + (path.newChannel >= 0 ? 1 : 0) > kMaxFrameFds) {
        ALOGE("connection %s: transaction with %zu fds refused: the limit is %zu", mName.c_str(),
              fdTotal, kMaxFrameFds);
        return FAILED_TRANSACTION;
    }
    FrameObject objects[kMaxFrameObjects];
    int fds[kMaxFrameFds];
    size_t fdCount = 0;
    // Most frames carry no object, and then have nothing to take the
    // table's lock for.
    if (count > 0) {
        const status_t err = mTable.flatten(parcel, objects, fds, &fdCount);
        if (err != NO_ERROR) return err;
    }
    if (path.newChannel >= 0) fds[fdCount++] = path.newChannel;
    header.dataSize = static_cast<uint32_t>(parcel.dataSize());
    header.objectCount = static_cast<uint32_t>(count);
    return sendFrame(header, &parcel, objects, fds, fdCount, ticket, path);
}

void Connection::sendReply(uint32_t transactionId, status_t status, const Parcel& reply,
                           bool onChannel) {
    FramePath path;
    if (onChannel) path.routeSlot = static_cast<int>(PendingCalls::slotOf(transactionId));
    FrameHeader header{kFrameVersion, kReply, 0, transactionId, 0, static_cast<uint32_t>(status), 0, 0};
    if (status == NO_ERROR) {
        status = sendParcel(header, reply, nullptr, path);
        if (status != FAILED_TRANSACTION && status != NO_MEMORY) return;
        // The caller still gets an answer it can act on.
        header.code = static_cast<uint32_t>(status);
    }
    (void)sendFrame(header, nullptr, nullptr, nullptr, 0, nullptr, path);
}

void Connection::releaseHandle(uint32_t handle) {
    sp<BpBinder> replacement;
    const uint32_t count = mTable.dropImport(handle, &replacement);
    if (count == 0 || mDead) return;
    FrameHeader header{kFrameVersion, kRelease, 0, 0, handle, count, 0, 0};
    (void)sendFrame(header, nullptr, nullptr, nullptr, 0, nullptr);
}

}  // namespace android
