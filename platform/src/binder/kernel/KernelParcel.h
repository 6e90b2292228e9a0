// KernelParcel: a Parcel's objects in the kernel driver's layout, both ways.
//
// In a Parcel an object is an item of ParcelObjects::kItemSize bytes, found
// through its table. On the driver's side each is a flat_binder_object (a
// local binder as BINDER_TYPE_BINDER with its node's cookie, a proxy as
// BINDER_TYPE_HANDLE, a descriptor as BINDER_TYPE_FD) in line in the data,
// with the offsets array the driver expects. A null binder stays plain data,
// as it does in a Parcel.
//
// Received buffers come from another process through the driver: every
// offset, size and object type is checked before use. Refused: an offsets
// array that is not whole offsets or lies outside the mapped area, an offset
// out of order, overlapping the previous object or running past the data,
// and any object type but the three above (or a binder that is no node of
// ours). A refused buffer's descriptors are closed.
#pragma once

#include <cstdint>
#include <vector>

#include "BinderUapi.h"

#include <binder/Parcel.h>

namespace android {

class KernelDriver;

class KernelParcel {
public:
    // A parcel ready to send: its data and offsets stay valid while this lives.
    struct Outgoing {
        std::vector<uint8_t> data;
        std::vector<binder_size_t> offsets;
        // The nodes exported for it, released from the send once it is done.
        std::vector<uint64_t> nodes;
    };

    // BAD_TYPE where an object cannot cross the kernel driver (a proxy of
    // another transport, an IBinder that is neither local nor a proxy).
    [[nodiscard]] static status_t flatten(KernelDriver& driver, const Parcel& parcel, Outgoing* out);
    // Fills `parcel` from a received transaction or reply; `why` says what
    // was wrong where it returns BAD_VALUE.
    [[nodiscard]] static status_t unflatten(KernelDriver& driver, const binder_transaction_data& tr,
                                            Parcel* parcel, const char** why);
};

}  // namespace android
