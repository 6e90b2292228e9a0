/*
 * Keeps the last characters of each segment with two flags, and after each accepted segment tries
 * to join them into a whole text, which replaces mWhole only when it differs.
 */
#include "fmradio/SegmentedText.h"

namespace fmradio {
namespace {

constexpr char kEndOfText = '\r';

}  // namespace

SegmentedText::SegmentedText(size_t segments, size_t segmentLength)
    : mSegmentLength(segmentLength), mSegments(segments) {}

void SegmentedText::clear() {
    for (Segment& segment : mSegments) segment = Segment();
    mWhole.clear();
}

bool SegmentedText::add(unsigned address, std::string_view characters) {
    if (address >= mSegments.size() || characters.size() != mSegmentLength) return false;
    Segment& segment = mSegments[address];
    if (segment.characters == characters) {
        segment.twice = true;
    } else {
        // A change: what came before it may belong to another text.
        for (Segment& other : mSegments) other.fresh = false;
        segment.characters = characters;
        segment.twice = false;
    }
    segment.fresh = true;
    std::string text;
    // A text equal to the last whole one is no news, so a station repeating its text gets false.
    if (!assemble(&text) || text == mWhole) return false;
    mWhole = std::move(text);
    return true;
}

bool SegmentedText::assemble(std::string* text) const {
    text->clear();
    for (const Segment& segment : mSegments) {
        if (!segment.twice || !segment.fresh) return false;
        // Without a carriage return `end` is npos, and append then takes the whole segment.
        const size_t end = segment.characters.find(kEndOfText);
        text->append(segment.characters, 0, end);
        if (end != std::string::npos) return true;
    }
    return true;
}

}  // namespace fmradio
