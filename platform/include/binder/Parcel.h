// Parcel: the flat container that carries a binder transaction's data.
//
// Layout: a byte buffer of items, each padded to a multiple of 4 bytes, and a
// table of the offsets at which binder objects lie. Integers are in host byte
// order. An object item is only ever read back at an offset recorded in the
// table, so plain data can never be taken for an object.
//
// Reading never goes out of bounds and never trusts a size from the data:
// - readInt32() and the other value reads yield 0 past the end (and the
//   status forms return NOT_ENOUGH_DATA);
// - read() and readInplace() refuse a length that runs past the end;
// - readCString() points into the parcel's own data, or is null when no zero
//   byte lies within the remaining data;
// - readString16() refuses a length that does not fit the data;
// - readStrongBinder() yields null (status BAD_TYPE) where no object lies.
// Writes grow the buffer; they fail with NO_MEMORY rather than overflow a size.
//
// A parcel is not thread-safe; one transaction uses it on one thread at a time.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include <utils/Errors.h>
#include <utils/RefBase.h>
#include <utils/String16.h>

namespace android {

class IBinder;
class IPCThreadState;

class Parcel {
public:
    Parcel();
    ~Parcel();

    Parcel(const Parcel&) = delete;
    Parcel& operator=(const Parcel&) = delete;

    const uint8_t* data() const;
    size_t dataSize() const;
    size_t dataAvail() const;
    size_t dataPosition() const;
    size_t dataCapacity() const;

    [[nodiscard]] status_t setDataSize(size_t size);
    // Moves the read/write position; a position past the end is clamped to it.
    void setDataPosition(size_t pos) const;
    [[nodiscard]] status_t setDataCapacity(size_t size);
    // Replaces the contents with a copy of plain bytes (no objects).
    [[nodiscard]] status_t setData(const uint8_t* buffer, size_t len);
    void freeData();

    // The interface token: a strict-mode header and the descriptor.
    status_t writeInterfaceToken(const String16& interface);
    // Reads the token and compares it with binder->getInterfaceDescriptor().
    bool checkInterface(IBinder* binder) const;
    // `threadState` is unused here: the transport carries no strict-mode policy.
    bool enforceInterface(const String16& interface, IPCThreadState* threadState = nullptr) const;

    status_t write(const void* data, size_t len);
    // Reserves len bytes (padded) at the position and returns them, or null.
    void* writeInplace(size_t len);
    status_t writeInt32(int32_t val);
    status_t writeUint32(uint32_t val);
    status_t writeInt64(int64_t val);
    status_t writeUint64(uint64_t val);
    status_t writeFloat(float val);
    status_t writeDouble(double val);
    status_t writeBool(bool val);
    // The bytes of `str` and its terminating zero, padded.
    status_t writeCString(const char* str);
    status_t writeString16(const String16& str);
    status_t writeStrongBinder(const sp<IBinder>& val);
    // A file descriptor, duplicated into the parcel, which owns and closes it.
    status_t writeDupFileDescriptor(int fd);

    status_t read(void* outData, size_t len) const;
    const void* readInplace(size_t len) const;
    int32_t readInt32() const;
    status_t readInt32(int32_t* pArg) const;
    uint32_t readUint32() const;
    status_t readUint32(uint32_t* pArg) const;
    int64_t readInt64() const;
    status_t readInt64(int64_t* pArg) const;
    uint64_t readUint64() const;
    status_t readUint64(uint64_t* pArg) const;
    float readFloat() const;
    status_t readFloat(float* pArg) const;
    double readDouble() const;
    status_t readDouble(double* pArg) const;
    bool readBool() const;
    status_t readBool(bool* pArg) const;
    const char* readCString() const;
    String16 readString16() const;
    status_t readString16(String16* pArg) const;
    sp<IBinder> readStrongBinder() const;
    status_t readStrongBinder(sp<IBinder>* val) const;
    // The descriptor stays owned by the parcel; -1 where none lies.
    int readFileDescriptor() const;

    // Binder objects and fds carried by the parcel (where they lie:
    // hostext::objectOffset(), binder/HostExtensions.h).
    size_t objectsCount() const;
    // The error of the first failed write, or NO_ERROR.
    status_t errorCheck() const;

private:
    // The transport reads and builds the object table through ParcelObjects.
    friend class ParcelObjects;
    struct Object;

    [[nodiscard]] status_t setError(status_t err);
    [[nodiscard]] status_t writeObject(uint32_t type, const sp<IBinder>& binder, int fd);
    const Object* objectAtPosition() const;
    // Drops the objects whose item overlaps [begin, end), closing their fds.
    void eraseObjects(size_t begin, size_t end);
    template <typename T>
    status_t writeAligned(T val);
    template <typename T>
    status_t readAligned(T* out) const;

    // The data's bytes: inline up to kInline, so that the parcels of most
    // calls never touch the heap; above that on the heap, growing by doubling.
    // Bytes added by resize() are zero.
    class Buffer {
    public:
        static constexpr size_t kInline = 256;

        Buffer() = default;
        ~Buffer();
        Buffer(const Buffer&) = delete;
        Buffer& operator=(const Buffer&) = delete;

        uint8_t* data() { return mHeap != nullptr ? mHeap : mInline; }
        const uint8_t* data() const { return mHeap != nullptr ? mHeap : mInline; }
        size_t size() const { return mSize; }
        size_t capacity() const { return mHeap != nullptr ? mCapacity : kInline; }
        // False where the memory cannot be had; nothing changes then.
        [[nodiscard]] bool reserve(size_t capacity);
        [[nodiscard]] bool resize(size_t size);
        // Empties the buffer and gives back its heap memory.
        void release();
        void swap(Buffer& other);

    private:
        uint8_t* mHeap = nullptr;
        size_t mCapacity = 0;
        size_t mSize = 0;
        alignas(8) uint8_t mInline[kInline];
    };

    // Reads a String16 item and returns its units (not aligned for
    // char16_t) in place, or null with the position unchanged.
    const uint8_t* readString16Inplace(size_t* count, status_t* err) const;

    Buffer mData;
    mutable size_t mPos = 0;
    std::vector<Object> mObjects;
    status_t mError = NO_ERROR;
};

}  // namespace android
