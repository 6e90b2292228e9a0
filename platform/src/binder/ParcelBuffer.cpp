/*
 * Manages a parcel's bytes, which start in a small inline array and move to the heap when they
 * outgrow it. Growing may move them, so pointers from data() do not outlive it.
 */
#include <binder/Parcel.h>

#include <cstring>
#include <new>

namespace android {

Parcel::Buffer::~Buffer() {
    delete[] mHeap;
}

bool Parcel::Buffer::reserve(size_t capacity) {
    if (capacity <= this->capacity()) return true;
    uint8_t* heap = new (std::nothrow) uint8_t[capacity];
    if (heap == nullptr) return false;
    memcpy(heap, data(), mSize);
    delete[] mHeap;
    mHeap = heap;
    mCapacity = capacity;
    return true;
}

bool Parcel::Buffer::resize(size_t size) {
    if (size > capacity()) {
        const size_t doubled = capacity() * 2;
        // Doubling keeps repeated appends cheap; if that much memory is refused, the exact size is
        // tried.
        if (!reserve(size > doubled ? size : doubled) && !reserve(size)) return false;
    }
    // Bytes past the old size may be left over from before a shrink.
    if (size > mSize) memset(data() + mSize, 0, size - mSize);
    mSize = size;
    return true;
}

void Parcel::Buffer::release() {
    delete[] mHeap;
    mHeap = nullptr;
    mCapacity = 0;
    mSize = 0;
}

void Parcel::Buffer::swap(Buffer& other) {
    // Heap memory changes hands; inline bytes are copied.
    uint8_t inlineBytes[kInline];
    memcpy(inlineBytes, mInline, kInline);
    memcpy(mInline, other.mInline, kInline);
    memcpy(other.mInline, inlineBytes, kInline);
    std::swap(mHeap, other.mHeap);
    std::swap(mCapacity, other.mCapacity);
    std::swap(mSize, other.mSize);
}

}  // namespace android
