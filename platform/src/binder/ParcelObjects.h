// ParcelObjects: the transport's view of a parcel's object table.
//
// An object item in the data is kItemSize bytes: its type, then a word that
// stays zero. Only the table says whether an item really is an object; the
// bytes in the data are a marker for readers of raw dumps, never trusted.
#pragma once

#include <cstddef>
#include <cstdint>

#include <binder/IBinder.h>
#include <binder/Parcel.h>

namespace android {

class ParcelObjects {
public:
    static constexpr size_t kItemSize = 8;
    enum Type : uint32_t {
        kNullBinder = B_PACK_CHARS('n', 'u', 'l', 'l'),
        kBinder = B_PACK_CHARS('b', 'n', 'd', 'r'),
        kFd = B_PACK_CHARS('f', 'd', 'e', 's'),
    };

    // The binder of object `index`, or null where that object is an fd.
    static const sp<IBinder>& binderAt(const Parcel& parcel, size_t index);
    // The fd of object `index` (still owned by the parcel), or -1.
    static int fdAt(const Parcel& parcel, size_t index);
    // Where object `index` lies in the data; the data's size past the last.
    static size_t offsetAt(const Parcel& parcel, size_t index);

    // Exchanges the whole contents of two parcels.
    static void swap(Parcel* a, Parcel* b);

    // Records an object at `offset` of a parcel being filled from a frame, in
    // increasing offsets; the item must lie within the data. Takes over `fd`.
    [[nodiscard]] static status_t addBinder(Parcel* parcel, size_t offset, const sp<IBinder>& binder);
    [[nodiscard]] static status_t addFd(Parcel* parcel, size_t offset, int fd);
};

}  // namespace android
