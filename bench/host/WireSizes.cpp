/*
 * Fills one sample parcel per message and measures it without sending it, so the kind and number
 * of values written matter, not the values themselves.
 */
#include "host/WireSizes.h"

#include <binder/Parcel.h>

#include "Frame.h"

#include "interfaces/IFMRadioClient.h"
#include "interfaces/IFMRadioService.h"

namespace fmbench {

namespace {

using android::Parcel;

size_t frame(const Parcel& parcel) {
    return android::frameSizeFor(parcel.dataSize(), parcel.objectsCount());
}

}  // namespace

WireSizes wireSizes() {
    Parcel request;
    request.writeInterfaceToken(android::IFMRadioService::descriptor);
    request.writeInt32(40);
    Parcel reply;
    reply.writeInt32(1);
    Parcel notify;
    notify.writeInterfaceToken(android::IFMRadioClient::descriptor);
    for (int i = 0; i < 4; ++i) notify.writeInt32(i);
    Parcel group;
    const char bytes[8] = {};
    group.writeInterfaceToken(android::IFMRadioClient::descriptor);
    // The length goes ahead of the bytes: 4 + 8 = 12 bytes after the token, with no padding
    // needed.
    group.writeInt32(sizeof bytes);
    group.write(bytes, sizeof bytes);
    // Filled by position, so this order must match the fields of WireSizes.
    return WireSizes{frame(request),     frame(reply),     frame(notify),    frame(group),
                     request.dataSize(), reply.dataSize(), notify.dataSize()};
}

}  // namespace fmbench
