#include "fmradio/RdsDecoder.h"

#include <libv4l2rds.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "fmradio/Text.h"

namespace fmradio {
namespace {

constexpr size_t kGroupLength = 8;

// The Modified Julian Day of 1970-01-01.
constexpr long kMjdOfEpoch = 40587;

std::string text(const uint8_t* chars) {
    return std::string(trimRight(reinterpret_cast<const char*>(chars)));
}

// The clock of a 4A group: MJD in block B bits 1-0 and block C bits 15-1,
// the UTC hour in block C bit 0 and block D bits 15-12, the minute in block
// D bits 11-6, the local offset in half hours in bits 4-0 with its sign in
// bit 5. Nothing for values no clock has.
std::optional<RdsClock> clockOf(const v4l2_rds_group& group) {
    const unsigned blockC = group.data_c_msb << 8 | group.data_c_lsb;
    const unsigned blockD = group.data_d_msb << 8 | group.data_d_lsb;
    const long mjd = static_cast<long>((group.data_b_lsb & 0x3u) << 15 | blockC >> 1);
    const unsigned hour = (blockC & 0x1u) << 4 | blockD >> 12;
    const unsigned minute = (blockD >> 6) & 0x3Fu;
    const int halfHours = static_cast<int>(blockD & 0x1Fu);
    if (hour > 23 || minute > 59 || halfHours > 24) return std::nullopt;
    RdsClock clock;
    clock.utc = static_cast<std::time_t>((mjd - kMjdOfEpoch) * 86400 + hour * 3600 + minute * 60);
    clock.offsetMinutes = (blockD & 0x20u ? -30 : 30) * halfHours;
    return clock;
}

// "+01:00"
std::string offsetText(int minutes) {
    char text[16];
    std::snprintf(text, sizeof text, "%c%02d:%02d", minutes < 0 ? '-' : '+', std::abs(minutes) / 60,
                  std::abs(minutes) % 60);
    return text;
}

// The local date and time of the clock in `format` (strftime's).
std::string localText(const RdsClock& clock, const char* format) {
    const std::time_t local = clock.utc + clock.offsetMinutes * 60;
    std::tm parts = {};
    char out[32] = "";
    if (gmtime_r(&local, &parts) == nullptr || std::strftime(out, sizeof out, format, &parts) == 0)
        return "?";
    return out;
}

}  // namespace

RdsDecoder::RdsDecoder(bool rbds) : mHandle(v4l2_rds_create(rbds)) {
    // Only a failed allocation makes it null, which nothing here can recover from.
    if (mHandle == nullptr) std::abort();
}

RdsDecoder::~RdsDecoder() {
    v4l2_rds_destroy(mHandle);
}

void RdsDecoder::reset() {
    v4l2_rds_reset(mHandle, true);
    mInfo = RdsInfo();
    mPs.clear();
    mRadioText.clear();
    mPty.clear();
    mTp.clear();
    mTa.clear();
}

bool RdsDecoder::updatePartial(const SegmentedText& segments, const std::string& whole,
                               std::string* partial) {
    std::string now = text(reinterpret_cast<const uint8_t*>(segments.filling().c_str()));
    if (now == whole) now.clear();
    if (now == *partial) return false;
    *partial = std::move(now);
    return true;
}

RdsDecoder::Result RdsDecoder::add(const uint8_t* data, size_t length) {
    Result result;
    if (length == 1 && data[0] == 0) {
        reset();
        result.input = Input::Reset;
        return result;
    }
    if (length != kGroupLength) return result;

    result.input = Input::Group;
    uint32_t updated = 0;
    for (uint8_t block = 0; block < 4; ++block) {
        v4l2_rds_data record = {};
        record.lsb = data[2 * block];
        record.msb = data[2 * block + 1];
        record.block = block;  // V4L2_RDS_BLOCK_A .. V4L2_RDS_BLOCK_D
        updated |= v4l2_rds_add(mHandle, &record);
    }
    // Four clean blocks in order always complete a group.
    const v4l2_rds_group& group = *v4l2_rds_get_group(mHandle);
    result.groupType = std::to_string(group.group_id) + group.group_version;

    const v4l2_rds& h = *mHandle;
    const auto take = [&](uint32_t libraryBit, RdsField field, auto&& apply) {
        if (!(updated & libraryBit) || !(h.valid_fields & libraryBit)) return;
        if (apply()) result.changed |= field;
    };
    take(V4L2_RDS_PI, kRdsPi, [&] {
        if (mInfo.pi == h.pi) return false;
        mInfo.pi = h.pi;
        return true;
    });
    const unsigned blockB = data[2] | data[3] << 8;
    const unsigned blockC = data[4] | data[5] << 8;
    const unsigned blockD = data[6] | data[7] << 8;
    const auto chars = [](std::initializer_list<unsigned> blocks) {
        std::string out;
        for (unsigned block : blocks) {
            out += static_cast<char>(block >> 8);
            out += static_cast<char>(block & 0xFF);
        }
        return out;
    };
    const bool versionB = (blockB & 0x800u) != 0;
    if (group.group_id == 0 && mPs.add(blockB & 0x3u, chars({blockD}))) {
        mInfo.ps = text(reinterpret_cast<const uint8_t*>(mPs.whole().c_str()));
        result.changed |= kRdsPs;
    }
    if (group.group_id == 0 && updatePartial(mPs, mInfo.ps, &mInfo.psPartial))
        result.changed |= kRdsPsPartial;
    if (group.group_id == 2) {
        const char version = versionB ? 'B' : 'A';
        if (version != mRadioTextVersion) {
            mRadioText = SegmentedText(16, versionB ? 2 : 4);
            mRadioTextVersion = version;
        }
        const std::string segment = versionB ? chars({blockD}) : chars({blockC, blockD});
        if (mRadioText.add(blockB & 0xFu, segment)) {
            mInfo.radioText = text(reinterpret_cast<const uint8_t*>(mRadioText.whole().c_str()));
            mInfo.radioTextAb = (blockB & 0x10u) ? 'B' : 'A';
            result.changed |= kRdsRadioText;
        }
        if (updatePartial(mRadioText, mInfo.radioText, &mInfo.radioTextPartial))
            result.changed |= kRdsRadioTextPartial;
    }
    if (const std::optional<uint8_t> pty = mPty.take(static_cast<uint8_t>((blockB >> 5) & 0x1Fu));
        pty && mInfo.pty != pty) {
        mInfo.pty = pty;
        // The library names the type of the group it has just taken.
        mInfo.ptyName = h.pty == *pty ? v4l2_rds_get_pty_str(mHandle) : "";
        result.changed |= kRdsPty;
    }
    const auto flag = [](std::optional<bool>* field, bool value) {
        if (*field == value) return false;
        *field = value;
        return true;
    };
    // TP stands in block B of every group, TA in that of groups 0A and 0B:
    // read there, they are known from the first groups on, also when false
    // (the library reports them only as they change).
    if (const std::optional<bool> tp = mTp.take((blockB >> 10) & 1u); tp && flag(&mInfo.tp, *tp))
        result.changed |= kRdsTraffic;
    if (group.group_id == 0) {
        if (const std::optional<bool> ta = mTa.take((blockB >> 4) & 1u); ta && flag(&mInfo.ta, *ta))
            result.changed |= kRdsTraffic;
    }
    take(V4L2_RDS_MS, kRdsMusic, [&] { return flag(&mInfo.music, h.ms); });
    take(V4L2_RDS_DI, kRdsDi, [&] {
        if (mInfo.di == h.di) return false;
        mInfo.di = h.di;
        return true;
    });
    take(V4L2_RDS_PTYN, kRdsPtyn, [&] {
        std::string ptyn = text(h.ptyn);
        if (ptyn == mInfo.ptyn) return false;
        mInfo.ptyn = std::move(ptyn);
        return true;
    });
    take(V4L2_RDS_AF, kRdsAf, [&] {
        std::vector<uint32_t> af;
        for (uint8_t i = 0; i < h.rds_af.size && i < MAX_AF_CNT; ++i)
            af.push_back(h.rds_af.af[i] / 1000);
        if (af == mInfo.afKHz) return false;
        mInfo.afKHz = std::move(af);
        return true;
    });
    if (group.group_id == 4 && group.group_version == 'A') {
        const std::optional<RdsClock> clock = clockOf(group);
        if (clock && !(mInfo.clock == clock)) {
            mInfo.clock = clock;
            result.changed |= kRdsClock;
        }
    }
    return result;
}

std::string formatClock(const RdsClock& clock) {
    return localText(clock, "%Y-%m-%d %H:%M") + " (UTC" + offsetText(clock.offsetMinutes) + ")";
}

std::string isoClock(const RdsClock& clock) {
    return localText(clock, "%Y-%m-%dT%H:%M") + offsetText(clock.offsetMinutes);
}

}  // namespace fmradio
