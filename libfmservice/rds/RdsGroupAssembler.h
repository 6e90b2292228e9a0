// RdsGroupAssembler: puts RDS groups together from the stream of 3-byte
// v4l2_rds_data records (lsb, msb, block byte) that the tuner's reads yield.
//
// A driver hands out blocks as they arrive, so a read may start and end
// anywhere in a group; the assembler carries a partial group from one read
// to the next. Each record is placed by the block number in its block byte
// (V4L2_RDS_BLOCK_MSK: A 0, B 1, C 2, C' 4, D 3), never by its position in
// the read. A group is complete when its four records arrived in the order
// A, B, C or C', D, none of them with V4L2_RDS_BLOCK_ERROR. Any other record
// ends the partial group unused: a block with that error, a block out of
// sequence, a number that names no block. A block A always starts a new
// group, so the next clean group after a fault is never lost.
//
// A driver may leave the block numbers out: every block byte 0, or only the
// corrected bit (0x40) set. A read whose records all say block A and that
// holds at least a group's worth of them carries no usable numbers: its
// records are taken by their position instead, four to a group from the
// start of the read (A, B, C, D), each group kept when none of its blocks has
// V4L2_RDS_BLOCK_ERROR; records after the last whole group are dropped, and
// so is any partial group held from the read before. Reads that carry
// numbers are assembled by them, so a numbering driver loses nothing: it
// never sends four blocks A in a row where a group could be made.
//
// A read whose length is not a multiple of 3 ends in part of a record, which
// no driver sends: those bytes are dropped, and with them the partial group,
// since nothing then says where the next record starts.
//
// clear() forgets the partial group, so blocks heard before a retune or a
// search can never join blocks of the next station.
//
// Not thread-safe: the RdsThread uses it under its decoderLock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rds/RDSDecoderGroup.h"

namespace android {

class RdsGroupAssembler {
public:
    static constexpr size_t kRecordSize = 3;

    // Takes the records in data[0, length) in order and stores each group
    // they complete in `groups`, which has room for (3 + length / 3) / 4.
    // Returns how many it stored.
    size_t add(const uint8_t* data, size_t length, RDSDecoderGroup* groups);
    void clear();

private:
    static bool unnumbered(const uint8_t* data, size_t length);
    // The read's whole groups of four records, by position.
    size_t addByPosition(const uint8_t* data, size_t length, RDSDecoderGroup* groups);
    // Takes one record; true when it completed a clean group in `group`.
    bool addRecord(const uint8_t* record, RDSDecoderGroup* group);

    uint16_t blocks[4] = {};
    size_t blocksHeld = 0;  // A to blocksHeld - 1 are in `blocks`
};

}  // namespace android
