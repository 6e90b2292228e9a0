// HostProtocol: the requests the benchmark sends the service host over its
// control channel (Control.h), and what each reply carries. The host answers
// each one when it has done it, with the same op.
#pragma once

#include <cstdint>

namespace fmbench {

enum HostOp : uint32_t {
    kHostReady = 1,     // sent by the host once the service is published
    kHostInjectGroup,   // writes one RDS group record; a = nowNs() just before the write
    kHostNotify,        // count events through the service's notifyClient; no reply
    kHostAllocations,   // a = heap allocations so far on the service's threads
    kHostHoldSeeks,     // seeks that start from now on block in the driver
    kHostWaitHeldSeek,  // a = 1 once a seek is blocked in the driver (2 s at most)
    kHostReleaseSeeks,  // lets blocked seeks go on
    kHostDeaths,        // a = client deaths seen so far (binderDied calls)
    kHostWaitDeath,     // waits until death number `count` (2 s at most); a = its nowNs() or -1
    kHostSetRdsRate,    // the tuner sends `count` / 10 RDS groups a second (0: none); a = 1 if set
    kHostInjectMarker,  // as kHostInjectGroup, a group whose PI is kMarkerPi
    kHostRdsReader,     // a = the kernel id of the thread of the latest RDS read (0: none yet)
};

// The PI of a marker group, which no station of the host sends.
constexpr uint16_t kMarkerPi = 0xBEEF;

}  // namespace fmbench
