/*
 * Translates between a Parcel, whose objects are short items, and the driver's data, where each
 * object takes kFlat bytes, so everything behind an object shifts by the difference. flatten()
 * copies the plain stretches between objects and writes the driver's form in place of each item;
 * its caller owes endSend() for the nodes it lists. unflatten() goes the other way with data from
 * another process: it checks every offset, builds the shrunken data, and only then attaches the
 * objects.
 */
#include "KernelParcel.h"

#include <unistd.h>

#include <cstring>

#include <binder/BpBinder.h>
#include <binder/HostExtensions.h>

#include "../ParcelObjects.h"
#include "KernelDriver.h"

namespace android {

namespace {

constexpr size_t kFlat = sizeof(flat_binder_object);
// The code copies between the two structs with memcpy and steps over any object by kFlat, so a
// difference in size would break both.
static_assert(sizeof(binder_fd_object) == kFlat, "every object kind is one size");

const uint8_t* pointerAt(binder_uintptr_t address) {
    return reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(address));
}

// Closes the descriptors the driver installed for a buffer that is refused.
void closeFds(const uint8_t* data, size_t size, const binder_size_t* offsets, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        // These may be the very offsets that failed the check, so each is tested again before it
        // is read. With `offset > size` ruled out first, the subtraction cannot wrap: for size 40
        // and kFlat 24, offset 16 passes and 17 is skipped.
        if (offsets[i] > size || size - offsets[i] < kFlat) continue;
        binder_fd_object object;
        memcpy(&object, data + offsets[i], sizeof(object));
        if (object.hdr.type == BINDER_TYPE_FD && static_cast<int>(object.fd) >= 0) {
            close(static_cast<int>(object.fd));
        }
    }
}

}  // namespace

// Goes front to back, `copied` marking the end of the parcel's data already taken. On BAD_TYPE the
// nodes of earlier objects are already exported and listed in out->nodes, so the caller has to
// pass them to endSend() on failure too.
status_t KernelParcel::flatten(KernelDriver& driver, const Parcel& parcel, Outgoing* out) {
    const uint8_t* data = parcel.data();
    const size_t count = parcel.objectsCount();
    // Each object grows by the difference of the two sizes: if an item took 8 bytes and kFlat were
    // 24, 100 bytes with two objects would become 132.
    out->data.reserve(parcel.dataSize() + count * (kFlat - ParcelObjects::kItemSize));
    out->offsets.reserve(count);
    size_t copied = 0;
    for (size_t i = 0; i < count; ++i) {
        const size_t offset = hostext::objectOffset(parcel, i);
        out->data.insert(out->data.end(), data + copied, data + offset);
        copied = offset + ParcelObjects::kItemSize;
        flat_binder_object flat{};
        const int fd = ParcelObjects::fdAt(parcel, i);
        if (fd >= 0) {
            binder_fd_object object{};
            object.hdr.type = BINDER_TYPE_FD;
            object.fd = static_cast<__u32>(fd);
            memcpy(&flat, &object, sizeof(flat));
        } else {
            const sp<IBinder>& binder = ParcelObjects::binderAt(parcel, i);
            BpBinder* proxy = binder->remoteBinder();
            if (binder->localBinder() != nullptr) {
                const uint64_t cookie = driver.exportNode(binder);
                out->nodes.push_back(cookie);
                flat.hdr.type = BINDER_TYPE_BINDER;
                flat.flags = FLAT_BINDER_FLAG_ACCEPTS_FDS;
                flat.binder = cookie;
                flat.cookie = cookie;
            } else if (proxy != nullptr && hostext::remoteConnection(*proxy).get() == &driver) {
                // A handle number has meaning only on the connection that gave it out, hence the
                // test for this very driver; other proxies end in BAD_TYPE.
                flat.hdr.type = BINDER_TYPE_HANDLE;
                flat.flags = FLAT_BINDER_FLAG_ACCEPTS_FDS;
                flat.handle = static_cast<__u32>(proxy->handle());
            } else {
                return BAD_TYPE;
            }
        }
        // The driver wants the position in the outgoing data, which differs from the parcel's own
        // offset once an earlier object has grown. It is taken before the object's bytes are
        // appended.
        out->offsets.push_back(out->data.size());
        const auto* bytes = reinterpret_cast<const uint8_t*>(&flat);
        out->data.insert(out->data.end(), bytes, bytes + kFlat);
    }
    out->data.insert(out->data.end(), data + copied, data + parcel.dataSize());
    return NO_ERROR;
}

status_t KernelParcel::unflatten(KernelDriver& driver, const binder_transaction_data& tr,
                                 Parcel* parcel, const char** why) {
    const size_t size = tr.data_size;
    const size_t offsetsSize = tr.offsets_size;
    // size_t can be narrower than the driver's sizes, so a value changed by the conversion is
    // refused instead of cut. An empty buffer or array needs no address in the mapping.
    if (tr.data_size != size || tr.offsets_size != offsetsSize ||
        (size > 0 && !driver.inMapping(tr.data.ptr.buffer, size)) ||
        (offsetsSize > 0 && !driver.inMapping(tr.data.ptr.offsets, offsetsSize))) {
        *why = "buffer outside the mapped area";
        return BAD_VALUE;
    }
    const uint8_t* data = pointerAt(tr.data.ptr.buffer);
    // The offsets need not be aligned for binder_size_t in the mapping.
    std::vector<binder_size_t> offsets(offsetsSize / sizeof(binder_size_t));
    // Has to come before the copy: the vector holds whole offsets only, so with 8-byte offsets an
    // array of 20 bytes would get room for 16 and the memcpy would write past it.
    if (offsetsSize % sizeof(binder_size_t) != 0) {
        *why = "offsets array of a partial offset";
        return BAD_VALUE;
    }
    if (offsetsSize > 0) memcpy(offsets.data(), pointerAt(tr.data.ptr.offsets), offsetsSize);

    // Checked whole before anything is taken, so a refusal leaves no object half-made.
    size_t end = 0;
    for (binder_size_t offset : offsets) {
        binder_object_header header;
        // `end` is where the previous object stops: after an object at 0 with kFlat 24, offset 16
        // overlaps and is refused, while 24 is accepted.
        if (offset < end || offset > size || size - offset < kFlat) {
            *why = "object offset out of order or past the data";
            closeFds(data, size, offsets.data(), offsets.size());
            return BAD_VALUE;
        }
        memcpy(&header, data + offset, sizeof(header));
        if (header.type != BINDER_TYPE_BINDER && header.type != BINDER_TYPE_HANDLE &&
            header.type != BINDER_TYPE_FD) {
            *why = "object of a kind not accepted";
            closeFds(data, size, offsets.data(), offsets.size());
            return BAD_VALUE;
        }
        end = offset + kFlat;
    }

    // The data with each object shrunk to a Parcel's item.
    const size_t itemSize = ParcelObjects::kItemSize;
    std::vector<uint8_t> bytes;
    std::vector<size_t> at(offsets.size());
    // Cannot underflow, as the loop above showed that the objects do not overlap and that each has
    // its kFlat bytes within the data.
    bytes.reserve(size - offsets.size() * (kFlat - itemSize));
    size_t from = 0;
    for (size_t i = 0; i < offsets.size(); ++i) {
        bytes.insert(bytes.end(), data + from, data + offsets[i]);
        // Where the item lies in the shrunken data; the attaching loop below needs this position,
        // not the one in the driver's buffer.
        at[i] = bytes.size();
        binder_object_header header;
        memcpy(&header, data + offsets[i], sizeof(header));
        const uint32_t marker[2] = {
            header.type == BINDER_TYPE_FD ? ParcelObjects::kFd : ParcelObjects::kBinder, 0};
        const auto* item = reinterpret_cast<const uint8_t*>(marker);
        bytes.insert(bytes.end(), item, item + itemSize);
        from = offsets[i] + kFlat;
    }
    bytes.insert(bytes.end(), data + from, data + size);
    status_t err = parcel->setData(bytes.data(), bytes.size());
    if (err != NO_ERROR) {
        closeFds(data, size, offsets.data(), offsets.size());
        *why = "no memory for the data";
        return err;
    }
    for (size_t i = 0; i < offsets.size(); ++i) {
        flat_binder_object flat;
        memcpy(&flat, data + offsets[i], sizeof(flat));
        if (flat.hdr.type == BINDER_TYPE_FD) {
            binder_fd_object object;
            memcpy(&object, &flat, sizeof(object));
            err = ParcelObjects::addFd(parcel, at[i], static_cast<int>(object.fd));
        } else if (flat.hdr.type == BINDER_TYPE_HANDLE) {
            // importHandle() queues commands that take references, so the caller may queue the
            // buffer's BC_FREE_BUFFER only after this function returns.
            err = ParcelObjects::addBinder(parcel, at[i], driver.importHandle(flat.handle));
        } else {
            sp<IBinder> local = driver.nodeBinder(flat.cookie);
            err = local != nullptr ? ParcelObjects::addBinder(parcel, at[i], local) : BAD_VALUE;
        }
        if (err != NO_ERROR) {
            *why = "object that cannot be taken (no node of ours, or a bad descriptor)";
            // Only the descriptors behind object i are closed here. Those before it were already
            // handed to the parcel, and a second close could hit a number that has been reused.
            closeFds(data, size, offsets.data() + i + 1, offsets.size() - i - 1);
            parcel->freeData();
            return BAD_VALUE;
        }
    }
    parcel->setDataPosition(0);
    return NO_ERROR;
}

}  // namespace android
