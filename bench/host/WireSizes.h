// WireSizes: how many bytes the socket transport puts on the wire for each
// message the figures compare, so that a raw baseline sends the same number:
// the size the transport's own frameSizeFor() gives (its frame header and
// object table around the parcel) for the parcel of the call (interface
// token and arguments), built here with the platform's Parcel exactly as the
// proxies build it. The kernel's driver copies the parcel's data alone (no
// frame; these calls carry no objects), so the bare kernel baselines send
// the parcel sizes.
#pragma once

#include <cstddef>

namespace fmbench {

struct WireSizes {
    size_t callRequest;  // setFMRssiThreshold(int32)
    size_t callReply;    // its int32 result
    size_t notify;       // notify(4 x int32), one-way
    size_t rdsGroup;     // sendRdsRawData(8 bytes), one-way
    // The parcels' own data, as the kernel driver carries them.
    size_t callRequestData;
    size_t callReplyData;
    size_t notifyData;
};

WireSizes wireSizes();

}  // namespace fmbench
