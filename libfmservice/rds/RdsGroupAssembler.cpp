#include "rds/RdsGroupAssembler.h"

#include <linux/videodev2.h>

namespace android {

namespace {

constexpr size_t kNoBlock = 4;

// The place of a block in its group: C' (version B groups) takes C's.
size_t placeOf(uint8_t blockByte) {
    switch (blockByte & V4L2_RDS_BLOCK_MSK) {
        case V4L2_RDS_BLOCK_A: return 0;
        case V4L2_RDS_BLOCK_B: return 1;
        case V4L2_RDS_BLOCK_C:
        case V4L2_RDS_BLOCK_C_ALT: return 2;
        case V4L2_RDS_BLOCK_D: return 3;
        default: return kNoBlock;
    }
}

}  // namespace

// Every record of the read says block A (number 0), as the block bytes of a
// driver that leaves them 0, or marks them only as corrected (0x40), do. A
// driver that numbers its blocks never sends a whole group's worth of them.
bool RdsGroupAssembler::unnumbered(const uint8_t* data, size_t length) {
    const size_t records = length / kRecordSize;
    if (records < 4) return false;
    for (size_t i = 0; i < records; ++i) {
        if ((data[i * kRecordSize + 2] & V4L2_RDS_BLOCK_MSK) != V4L2_RDS_BLOCK_A) return false;
    }
    return true;
}

size_t RdsGroupAssembler::addByPosition(const uint8_t* data, size_t length, RDSDecoderGroup* groups) {
    clear();
    size_t count = 0;
    for (size_t at = 0; at + 4 * kRecordSize <= length; at += 4 * kRecordSize) {
        const uint8_t* r = data + at;
        if (((r[2] | r[5] | r[8] | r[11]) & V4L2_RDS_BLOCK_ERROR) != 0) continue;
        groups[count++] = {
            static_cast<uint16_t>(r[1] << 8 | r[0]), static_cast<uint16_t>(r[4] << 8 | r[3]),
            static_cast<uint16_t>(r[7] << 8 | r[6]), static_cast<uint16_t>(r[10] << 8 | r[9])};
    }
    return count;
}

size_t RdsGroupAssembler::add(const uint8_t* data, size_t length, RDSDecoderGroup* groups) {
    if (unnumbered(data, length)) return addByPosition(data, length, groups);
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
