/*
 * Encodes a station's data as RDS groups of four 16-bit blocks and decides which group is sent
 * next. Even slots carry the station name. Odd slots carry the clock once per minute, otherwise
 * radio text, or the name again if there is no text. The position in the cycle lives in RdsCycle,
 * while the group builders depend only on their arguments.
 */
#include "RdsCycle.h"

#include <cstdlib>

namespace tunersim {

namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kMjdOfUnixEpoch = 40587;  // 1970-01-01
constexpr char kTextEnd = 0x0D;

// From the top: four bits of group type, a version bit left 0 (version A), TP, five bits of PTY
// and five bits that depend on the type. Type 2 with TP set and PTY 10 gives 0x2540 before low5.
uint16_t blockB(const Station& station, unsigned groupType, uint16_t low5) {
    return static_cast<uint16_t>(groupType << 12 | (station.tp ? 1u : 0u) << 10 |
                                 (station.pty & 0x1Fu) << 5 | (low5 & 0x1Fu));
}

// Positions past the end read as spaces, which pads short names and the last text segment.
uint16_t twoChars(const std::string& text, size_t at) {
    auto ch = [&](size_t i) -> uint16_t {
        return i < text.size() ? static_cast<unsigned char>(text[i]) : ' ';
    };
    return static_cast<uint16_t>(ch(at) << 8 | ch(at + 1));
}

// Plain division rounds toward zero; this rounds down, so second -1 falls on day -1 and not on day
// 0.
int64_t floorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

}  // namespace

unsigned radioTextSegments(const std::string& text) {
    if (text.empty()) return 0;
    // A text below the maximum length needs room for its end mark: 4 characters become 5 and take
    // two segments. One that fills the maximum has no end mark.
    const size_t chars = text.size() < kMaxRadioTextLength ? text.size() + 1 : kMaxRadioTextLength;
    return static_cast<unsigned>((chars + 3) / 4);
}

RdsGroup psGroup(const Station& station, unsigned segment) {
    segment &= 3;
    // Decoder identification: segment 0 d3 (dynamic PTY), 1 d2 (compressed),
    // 2 d1 (artificial head), 3 d0 (stereo); only stereo is ever set here.
    const bool di = segment == 3 && station.stereo;
    const uint16_t low5 = static_cast<uint16_t>(
        (station.ta ? 1u : 0u) << 4 | (station.music ? 1u : 0u) << 3 | (di ? 1u : 0u) << 2 | segment);
    // Block C: no alternative frequencies (224 = none follow, 205 = filler).
    return {station.pi, blockB(station, 0, low5), 0xE0CD, twoChars(station.ps, 2 * segment)};
}

RdsGroup radioTextGroup(const Station& station, unsigned segment) {
    std::string text = station.radioText;
    if (text.size() < kMaxRadioTextLength) text += kTextEnd;
    segment &= 15;
    const uint16_t low5 = static_cast<uint16_t>((station.textAB ? 1u : 0u) << 4 | segment);
    return {station.pi, blockB(station, 2, low5), twoChars(text, 4 * segment),
            twoChars(text, 4 * segment + 2)};
}

RdsGroup clockGroup(const Station& station, std::time_t utc, int offsetHalfHours) {
    const int64_t seconds = static_cast<int64_t>(utc);
    const int64_t days = floorDiv(seconds, kSecondsPerDay);
    const int64_t ofDay = seconds - days * kSecondsPerDay;
    // The day number has 17 bits: the top two go into block B, the other 15 into block C. Day
    // 40587 (0x9E8B) gives 1 in block B and, at hour 0, 0x3D16 in block C.
    const uint32_t mjd = static_cast<uint32_t>(kMjdOfUnixEpoch + days) & 0x1FFFF;
    const uint32_t hour = static_cast<uint32_t>(ofDay / 3600);
    const uint32_t minute = static_cast<uint32_t>(ofDay / 60 % 60);
    // The offset is sent as magnitude and separate sign bit, so -7 half hours becomes 7 with bit 5
    // set.
    const uint32_t offset = static_cast<uint32_t>(std::abs(offsetHalfHours)) & 0x1F;
    const uint16_t c = static_cast<uint16_t>((mjd & 0x7FFF) << 1 | (hour >> 4 & 1));
    const uint16_t d = static_cast<uint16_t>((hour & 0xF) << 12 | minute << 6 |
                                             (offsetHalfHours < 0 ? 1u : 0u) << 5 | offset);
    return {station.pi, blockB(station, 4, static_cast<uint16_t>(mjd >> 15)), c, d};
}

void RdsCycle::restart() {
    *this = RdsCycle();
}

RdsGroup RdsCycle::next(const Station& station, std::time_t utc, int offsetHalfHours) {
    const bool odd = mSlot++ % 2 == 1;
    if (odd) {
        const int64_t minute = floorDiv(static_cast<int64_t>(utc), 60);
        // Any change of minute counts, so the clock is also sent after the time has been set back.
        // Text segments do not advance in this slot, so none is skipped.
        if (mClockMinute != minute) {
            mClockMinute = minute;
            return clockGroup(station, utc, offsetHalfHours);
        }
        const unsigned segments = radioTextSegments(station.radioText);
        // The modulo is taken against the current text, so the segment stays valid when the text
        // changes length between calls.
        if (segments > 0) return radioTextGroup(station, mTextSegment++ % segments);
    }
    return psGroup(station, mPsSegment++ % 4);
}

}  // namespace tunersim
