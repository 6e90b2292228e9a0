#include "host/BenchListener.h"

#include "host/HostProtocol.h"

namespace fmbench {

void BenchListener::notify(int, int, int, int) {
    mEvents.arrive();
}

void BenchListener::sendRdsInfo(const char*, int) {}

void BenchListener::sendRdsRawData(const char* data, int length) {
    if (length != 8) return;
    mGroups.arrive();
    // Block A, low byte first, is the group's PI.
    const uint16_t pi =
        static_cast<uint16_t>(static_cast<uint8_t>(data[0]) | static_cast<uint8_t>(data[1]) << 8);
    if (pi == kMarkerPi) mMarkers.arrive();
}

}  // namespace fmbench
