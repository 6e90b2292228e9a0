// RawData: the bytes of one sendRdsRawData() callback, held inline so that an
// RDS group reaches the inbox without a heap allocation.
//
// Holds at most kMaxLength bytes, the most the client stub hands over; a
// longer input keeps its first kMaxLength. A plain value: copy it freely.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace fmradio {

class RawData {
public:
    static constexpr size_t kMaxLength = 64;

    RawData() = default;
    RawData(const uint8_t* bytes, size_t count) : mSize(std::min(count, kMaxLength)) {
        std::copy(bytes, bytes + mSize, mBytes.begin());
    }

    const uint8_t* data() const { return mBytes.data(); }
    size_t size() const { return mSize; }
    bool empty() const { return mSize == 0; }
    const uint8_t* begin() const { return data(); }
    const uint8_t* end() const { return data() + mSize; }
    uint8_t operator[](size_t i) const { return mBytes[i]; }

private:
    std::array<uint8_t, kMaxLength> mBytes{};
    size_t mSize = 0;
};

}  // namespace fmradio
