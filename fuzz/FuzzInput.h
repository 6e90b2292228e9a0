// FuzzInput: takes values off the front of a fuzzer's input. Past the end
// every value reads as 0 and every byte string as empty, so a harness can
// decode any input without checking lengths first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : mData(data), mSize(size) {}

    bool empty() const { return mPos >= mSize; }
    size_t remaining() const { return mSize - mPos; }

    uint8_t u8() { return empty() ? 0 : mData[mPos++]; }
    uint16_t u16() { return static_cast<uint16_t>(u8() | u8() << 8); }
    uint32_t u32() { return static_cast<uint32_t>(u16()) | static_cast<uint32_t>(u16()) << 16; }
    uint64_t u64() { return static_cast<uint64_t>(u32()) | static_cast<uint64_t>(u32()) << 32; }

    // Up to `count` bytes (fewer where the input ends).
    std::vector<uint8_t> bytes(size_t count) {
        const size_t n = count < remaining() ? count : remaining();
        std::vector<uint8_t> out(mData + mPos, mData + mPos + n);
        mPos += n;
        return out;
    }
    // A byte string whose length comes first, as one byte.
    std::vector<uint8_t> shortBytes() { return bytes(u8()); }
    // Everything that is left.
    std::vector<uint8_t> rest() { return bytes(remaining()); }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mPos = 0;
};
