// RdsDecoder: what a station says over RDS, decoded with v4l-utils'
// libv4l2rds from the raw data the service relays.
//
// The service relays two kinds of raw data: an RDS group of 8 bytes (blocks
// A to D, each a 16-bit value, low byte first) and the empty RDS packet (the
// single byte 0), sent whenever the RDS state starts again (a new frequency,
// a station found, RDS switched off). add() rebuilds a group into the four
// v4l2_rds_data records that libv4l2rds reads, with block ids A to D, and
// resets the decoder on the empty packet; any other data is not RDS and
// changes nothing.
//
// libv4l2rds accepts a PI once it has received it twice; it also decodes
// music/speech, DI, PTYN and the AF list. The PS and the RadioText are put
// together here, as a listener should see them: only whole and consistent
// (SegmentedText.h), since a station may change its RadioText without
// toggling the A/B flag and vivid sends blocks of its two sets by turns.
// The texts as they fill are kept beside them, for a listener who asks.
// For the same reason PTY, TP and TA count once two groups in a row agree
// on them (TA: two 0A/0B groups), so that a flag or type that flickers
// from group to group is not a change a listener sees. The clock time is read from each 4A group itself,
// from the first one on: the library waits for a second, and its own time_t
// comes from mktime() on a struct tm whose tm_isdst it leaves uninitialised
// (libv4l2rds 1.22), so it is an hour off or not depending on the stack's
// contents. The service relays only error-free groups. With `rbds` the PTY
// names are those of the North American RBDS table.
//
// Not thread-safe: one thread feeds it and reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "fmradio/SegmentedText.h"

struct v4l2_rds;

namespace fmradio {

// A clock time of group 4A: UTC and the station's local offset.
struct RdsClock {
    std::time_t utc = 0;
    int offsetMinutes = 0;

    bool operator==(const RdsClock& o) const {
        return utc == o.utc && offsetMinutes == o.offsetMinutes;
    }
};

// What is known of the tuned station. Texts are UTF-8 as decoded, without
// the trailing spaces RDS pads them with; empty until received.
struct RdsInfo {
    std::optional<uint16_t> pi;
    std::string ps;
    std::optional<uint8_t> pty;
    std::string ptyName;  // the programme type's name in the RDS table
    std::string radioText;
    std::optional<char> radioTextAb;  // 'A' or 'B', the RadioText A/B flag
    std::optional<RdsClock> clock;
    std::optional<bool> tp;       // traffic programme
    std::optional<bool> ta;       // traffic announcement now
    std::optional<bool> music;    // the music/speech flag: true for music
    std::optional<uint8_t> di;    // decoder information, 4 bits
    std::string ptyn;             // programme type name
    std::vector<uint32_t> afKHz;  // alternative frequencies
    // The PS and the RadioText as they fill (SegmentedText::filling()),
    // while that is not the whole text above; empty otherwise. Shown only
    // where asked for (--partial), never kept.
    std::string psPartial;
    std::string radioTextPartial;
};

// Bits of RdsDecoder::Result::changed.
enum RdsField : unsigned {
    kRdsPi = 1u << 0,
    kRdsPs = 1u << 1,
    kRdsPty = 1u << 2,
    kRdsRadioText = 1u << 3,
    kRdsClock = 1u << 4,
    kRdsTraffic = 1u << 5,  // TP or TA
    kRdsMusic = 1u << 6,
    kRdsDi = 1u << 7,
    kRdsPtyn = 1u << 8,
    kRdsAf = 1u << 9,
    kRdsPsPartial = 1u << 10,
    kRdsRadioTextPartial = 1u << 11,
    kRdsAllFields = (1u << 12) - 1,
};

class RdsDecoder {
public:
    enum class Input { Group, Reset, NotRds };
    struct Result {
        Input input = Input::NotRds;
        unsigned changed = 0;   // RdsField bits whose value this input changed
        std::string groupType;  // for a group: "0A", "2A", "4A", ...
    };

    explicit RdsDecoder(bool rbds = false);
    ~RdsDecoder();
    RdsDecoder(const RdsDecoder&) = delete;
    RdsDecoder& operator=(const RdsDecoder&) = delete;

    Result add(const uint8_t* data, size_t length);

    const RdsInfo& info() const { return mInfo; }

private:
    // Forgets the station, as the empty RDS packet does.
    void reset();
    // Sets a partial text from `segments` where it changed; true then.
    static bool updatePartial(const SegmentedText& segments, const std::string& whole,
                              std::string* partial);

    // The value of a field that changes only once two groups in a row
    // agree on it.
    template <typename T>
    class Agreed {
    public:
        // The value, where the group before said the same.
        std::optional<T> take(T value) {
            const bool agreed = mLast == value;
            mLast = value;
            return agreed ? std::optional<T>(value) : std::nullopt;
        }
        void clear() { mLast.reset(); }

    private:
        std::optional<T> mLast;
    };

    v4l2_rds* mHandle;
    RdsInfo mInfo;
    SegmentedText mPs{4, 2};
    SegmentedText mRadioText{16, 4};
    // Which group version carries the RadioText now: 2A takes 4 characters
    // a segment, 2B 2.
    char mRadioTextVersion = 'A';
    Agreed<uint8_t> mPty;
    Agreed<bool> mTp;
    Agreed<bool> mTa;
};

// The station's local time: "2025-03-01 15:03 (UTC+01:00)" for people,
// "2025-03-01T15:03+01:00" (ISO 8601) for scripts.
std::string formatClock(const RdsClock& clock);
std::string isoClock(const RdsClock& clock);

}  // namespace fmradio
