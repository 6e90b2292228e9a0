// SegmentedText: a text an RDS station sends a segment at a time (the PS in
// 4 segments of 2 characters, the RadioText in 16 of 4 or, in 2B groups, of
// 2), as a listener should see it: whole and consistent, never a mix of two
// texts.
//
// A station may change its text without toggling the RadioText's A/B flag,
// and a receiver may hear segments of two texts in turn (vivid sends blocks
// of its two texts by turns, even within one group). So a text is taken
// only when each of its segments has come twice in a row the same, both
// times since the last segment that changed: a text that changes, or
// segments that mix, keep it from being taken until a whole text has come
// twice. The text taken stays until another one is whole.
//
// A RadioText shorter than the whole ends with a carriage return (0x0D);
// the segments after it are not needed.
//
// Not thread-safe: one thread feeds it and reads it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace fmradio {

class SegmentedText {
public:
    SegmentedText(size_t segments, size_t segmentLength);

    // Takes the characters of segment `address`; true when that made a new
    // whole text.
    bool add(unsigned address, std::string_view characters);
    // Forgets every segment and the whole text.
    void clear();

    // The latest whole text, without the carriage return and what follows
    // it; empty before one is whole.
    const std::string& whole() const { return mWhole; }

private:
    struct Segment {
        std::string characters;  // empty before it came
        bool twice = false;      // came twice in a row the same
        bool fresh = false;      // came since the last segment that changed
    };

    // The text where every segment it needs is taken, else nothing.
    bool assemble(std::string* text) const;

    size_t mSegmentLength;
    std::vector<Segment> mSegments;
    std::string mWhole;
};

}  // namespace fmradio
