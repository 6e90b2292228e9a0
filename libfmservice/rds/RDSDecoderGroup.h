// RDSDecoderGroup: one RDS group, the 16 information bits of its four blocks.
#pragma once

#include <cstdint>

namespace android {

struct RDSDecoderGroup {
    uint16_t blockA;
    uint16_t blockB;
    uint16_t blockC;
    uint16_t blockD;
};

}  // namespace android
