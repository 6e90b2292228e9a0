#include "rds/RdsGroupAssembler.h"

#include <linux/videodev2.h>

namespace android {

namespace {

constexpr size_t kNoBlock = 4;

// The place of a block in its group: C' (version B groups) takes C's.
size_t placeOf(uint8_t blockByte) {
    switch (blockByte & V4L2_RDS_BLOCK_MSK) {
        case V4L2_RDS_BLOCK_A:
            return 0;
        case V4L2_RDS_BLOCK_B:
            return 1;
        case V4L2_RDS_BLOCK_C:
        case V4L2_RDS_BLOCK_C_ALT:
            return 2;
        case V4L2_RDS_BLOCK_D:
            return 3;
        default:
            return kNoBlock;
    }
}

}  // namespace

size_t RdsGroupAssembler::add(const uint8_t* data, size_t length, RDSDecoderGroup* groups) {
    size_t count = 0;
    const uint8_t* const end = data + length / kRecordSize * kRecordSize;
    for (const uint8_t* record = data; record < end; record += kRecordSize) {
        if (addRecord(record, &groups[count])) ++count;
    }
    if (length % kRecordSize != 0) clear();
    return count;
}

void RdsGroupAssembler::clear() {
    blocksHeld = 0;
}

bool RdsGroupAssembler::addRecord(const uint8_t* record, RDSDecoderGroup* group) {
    const size_t place = placeOf(record[2]);
    if ((record[2] & V4L2_RDS_BLOCK_ERROR) != 0 || place == kNoBlock) {
        blocksHeld = 0;
        return false;
    }
    if (place == 0) {
        blocksHeld = 0;
    } else if (place != blocksHeld) {
        blocksHeld = 0;
        return false;
    }
    blocks[blocksHeld++] = static_cast<uint16_t>(record[1] << 8 | record[0]);
    if (blocksHeld < 4) return false;
    blocksHeld = 0;
    *group = {blocks[0], blocks[1], blocks[2], blocks[3]};
    return true;
}

}  // namespace android
