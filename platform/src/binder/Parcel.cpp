/*
 * Stores typed values as 4-byte-padded items in one growable buffer, and keeps binders and file
 * descriptors in a table beside it, keyed by their offset in the data. Writes go through
 * writeInplace(), which grows the buffer and drops the objects it overwrites; reads check what is
 * left, then move the same position that writes use. An item counts as an object because the table
 * has an entry at its offset, not because of its bytes. The ParcelObjects functions at the end
 * give the transport direct access to that table.
 */
#include <binder/Parcel.h>

#include <binder/HostExtensions.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include <binder/IBinder.h>

#include "ParcelObjects.h"

namespace android {

// An entry covers kItem bytes from `offset`. The table stays sorted by offset without overlaps,
// which the binary searches rely on. The parcel owns `fd` and closes it when the entry is erased.
struct Parcel::Object {
    size_t offset;
    sp<IBinder> binder;
    int fd;  // -1 for a binder
};

namespace {

// Sizes cross the wire and the String16 layout as int32, so no parcel grows
// past what an int32 can count.
constexpr size_t kMaxDataSize = static_cast<size_t>(std::numeric_limits<int32_t>::max());

// The first word of an interface token.
constexpr int32_t kStrictModePenaltyGather = 1 << 30;

constexpr size_t kItem = ParcelObjects::kItemSize;

// False where the padded length would not fit a parcel.
bool padded(size_t len, size_t* out) {
    // Checked before rounding, so that adding 3 cannot wrap. A length of 5 becomes 8, and 8 stays
    // 8.
    if (len > kMaxDataSize) return false;
    *out = (len + 3) & ~static_cast<size_t>(3);
    return true;
}

}  // namespace

Parcel::Parcel() = default;

// The table holds fds as plain ints, so destroying the vector alone would leak them; freeData()
// closes them.
Parcel::~Parcel() {
    freeData();
}

const uint8_t* Parcel::data() const {
    return mData.data();
}

size_t Parcel::dataSize() const {
    return mData.size();
}

size_t Parcel::dataAvail() const {
    return mData.size() - mPos;
}

size_t Parcel::dataPosition() const {
    return mPos;
}

size_t Parcel::dataCapacity() const {
    return mData.capacity();
}

status_t Parcel::setError(status_t err) {
    // The first error sticks until freeData(), so a caller can make a run of writes and look at
    // errorCheck() once.
    if (mError == NO_ERROR) mError = err;
    return err;
}

status_t Parcel::setDataSize(size_t size) {
    if (size > kMaxDataSize) return BAD_VALUE;
    if (!mData.resize(size)) return NO_MEMORY;
    // An object cut even in part goes: with one at offset 8, a new size of 12 erases it, as it
    // reaches to 16. The upper bound lies beyond the offset of an object that fits a parcel.
    eraseObjects(size, kMaxDataSize + kItem);
    // The position must not pass the end: the readers compute mData.size() - mPos unsigned, and it
    // would wrap.
    if (mPos > size) mPos = size;
    return NO_ERROR;
}

void Parcel::setDataPosition(size_t pos) const {
    mPos = std::min(pos, mData.size());
}

status_t Parcel::setDataCapacity(size_t size) {
    if (size > kMaxDataSize) return BAD_VALUE;
    return mData.reserve(size) ? NO_ERROR : NO_MEMORY;
}

// Replaces the contents with plain bytes. The object table stays empty, so an item in them that
// looks like a binder or fd will not read as one until addBinder() or addFd() records it.
status_t Parcel::setData(const uint8_t* buffer, size_t len) {
    freeData();
    if (len == 0) return NO_ERROR;
    if (buffer == nullptr) return BAD_VALUE;
    status_t err = setDataSize(len);
    if (err != NO_ERROR) return err;
    memcpy(mData.data(), buffer, len);
    return NO_ERROR;
}

void Parcel::freeData() {
    eraseObjects(0, kMaxDataSize + kItem);
    mData.release();
    mPos = 0;
    mError = NO_ERROR;
}

// Erases each object that overlaps [begin, end), closing its fd. For begin 12 and end 16, an
// object at 8 goes because it covers 8 to 16, while one at 16 stays.
void Parcel::eraseObjects(size_t begin, size_t end) {
    // Appending past the last object is the common case and costs nothing.
    if (mObjects.empty() || mObjects.back().offset + kItem <= begin) return;
    auto first = std::find_if(mObjects.begin(), mObjects.end(),
                              [begin](const Object& o) { return o.offset + kItem > begin; });
    auto last = std::find_if(first, mObjects.end(), [end](const Object& o) { return o.offset >= end; });
    for (auto it = first; it != last; ++it) {
        if (it->fd >= 0) close(it->fd);
    }
    mObjects.erase(first, last);
}

// Matches an exact offset only: a position in the middle of an object's item finds nothing.
const Parcel::Object* Parcel::objectAtPosition() const {
    auto it = std::lower_bound(mObjects.begin(), mObjects.end(), mPos,
                               [](const Object& o, size_t pos) { return o.offset < pos; });
    if (it == mObjects.end() || it->offset != mPos) return nullptr;
    return &*it;
}

status_t Parcel::writeInterfaceToken(const String16& interface) {
    status_t err = writeInt32(kStrictModePenaltyGather);
    if (err != NO_ERROR) return err;
    return writeString16(interface);
}

bool Parcel::checkInterface(IBinder* binder) const {
    if (binder == nullptr) return false;
    return enforceInterface(binder->getInterfaceDescriptor());
}

bool Parcel::enforceInterface(const String16& interface, IPCThreadState* /*threadState*/) const {
    int32_t strictMode;
    // The first word must be present, but its value is not compared.
    if (readInt32(&strictMode) != NO_ERROR) return false;
    size_t count;
    status_t err;
    const uint8_t* units = readString16Inplace(&count, &err);
    // The lengths are compared first, so memcmp() stays within both strings. Comparing bytes also
    // avoids reading unaligned char16_t units from the data.
    return units != nullptr && count == interface.size() &&
           memcmp(units, interface.string(), count * sizeof(char16_t)) == 0;
}

// Makes room for `len` bytes at the position and moves past them and their padding. Before the end
// of the data this overwrites in place, without shrinking the rest. The pointer holds only until
// the buffer next reallocates or is released.
void* Parcel::writeInplace(size_t len) {
    size_t size;
    if (!padded(len, &size) || mPos > kMaxDataSize - size) {
        (void)setError(NO_MEMORY);
        return nullptr;
    }
    const size_t end = mPos + size;
    if (end > mData.size() && !mData.resize(end)) {
        (void)setError(NO_MEMORY);
        return nullptr;
    }
    // Done after the resize, so a failed allocation leaves the objects as they were.
    eraseObjects(mPos, end);
    uint8_t* item = mData.data() + mPos;
    // Clears the padding, which may hold bytes of an overwritten item: a length of 5 takes 8
    // bytes, the last 3 zeroed.
    memset(item + len, 0, size - len);
    mPos = end;
    return item;
}

status_t Parcel::write(const void* data, size_t len) {
    if (len > 0 && data == nullptr) return setError(BAD_VALUE);
    void* item = writeInplace(len);
    // writeInplace() has already recorded the error.
    if (item == nullptr) return NO_MEMORY;
    if (len > 0) memcpy(item, data, len);
    return NO_ERROR;
}

template <typename T>
status_t Parcel::writeAligned(T val) {
    static_assert(sizeof(T) % 4 == 0, "items are padded to 4 bytes");
    return write(&val, sizeof(val));
}

status_t Parcel::writeInt32(int32_t val) {
    return writeAligned(val);
}

status_t Parcel::writeUint32(uint32_t val) {
    return writeAligned(val);
}

status_t Parcel::writeInt64(int64_t val) {
    return writeAligned(val);
}

status_t Parcel::writeUint64(uint64_t val) {
    return writeAligned(val);
}

status_t Parcel::writeFloat(float val) {
    return writeAligned(val);
}

status_t Parcel::writeDouble(double val) {
    return writeAligned(val);
}

status_t Parcel::writeBool(bool val) {
    return writeInt32(val ? 1 : 0);
}

status_t Parcel::writeCString(const char* str) {
    if (str == nullptr) return setError(BAD_VALUE);
    return write(str, strlen(str) + 1);
}

status_t Parcel::writeString16(const String16& str) {
    const size_t units = str.size();
    // Keeps the count within an int32 and the byte count below from wrapping. The string "ab"
    // takes 12 bytes: 4 for the count, then 6 for two units and the zero, padded to 8.
    if (units >= kMaxDataSize / sizeof(char16_t)) return setError(NO_MEMORY);
    const size_t pos = mPos;
    status_t err = writeInt32(static_cast<int32_t>(units));
    if (err != NO_ERROR) return err;
    // The units and their terminating zero; c_str() carries the zero.
    err = write(str.string(), (units + 1) * sizeof(char16_t));
    // Steps back over the count, so that the next write replaces it instead of following a count
    // with no string.
    if (err != NO_ERROR) mPos = pos;
    return err;
}

// Writes the 8-byte marker and records the object for it. The parcel owns `fd` only on success; on
// failure it is still the caller's to close. A null binder gets no table entry, which is how
// readStrongBinder() recognises it.
status_t Parcel::writeObject(uint32_t type, const sp<IBinder>& binder, int fd) {
    const uint32_t item[2] = {type, 0};
    const size_t offset = mPos;
    status_t err = write(item, sizeof(item));
    if (err != NO_ERROR) return err;
    if (binder == nullptr && fd < 0) return NO_ERROR;
    // The item was just written over [offset, offset + kItem), where
    // eraseObjects() left no other object.
    auto it = std::lower_bound(mObjects.begin(), mObjects.end(), offset,
                               [](const Object& o, size_t pos) { return o.offset < pos; });
    try {
        // Inserted in order, not appended, since the position may have been moved back before
        // existing objects.
        mObjects.insert(it, Object{offset, binder, fd});
    } catch (const std::bad_alloc&) {
        return setError(NO_MEMORY);
    }
    return NO_ERROR;
}

status_t Parcel::writeStrongBinder(const sp<IBinder>& val) {
    if (val == nullptr) return writeObject(ParcelObjects::kNullBinder, nullptr, -1);
    return writeObject(ParcelObjects::kBinder, val, -1);
}

status_t Parcel::writeDupFileDescriptor(int fd) {
    // The parcel gets its own duplicate, so the caller keeps `fd` and may close it at any time.
    const int dupFd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (dupFd < 0) return setError(-errno);
    status_t err = writeObject(ParcelObjects::kFd, nullptr, dupFd);
    if (err != NO_ERROR) close(dupFd);
    return err;
}

const void* Parcel::readInplace(size_t len) const {
    size_t size;
    // Compares with what is left instead of adding to the position, which could overflow. The
    // padding must be present too: 5 bytes need 8 left. A failed read does not move the position.
    if (!padded(len, &size) || size > mData.size() - mPos) return nullptr;
    const uint8_t* item = mData.data() + mPos;
    mPos += size;
    return item;
}

status_t Parcel::read(void* outData, size_t len) const {
    const void* item = readInplace(len);
    if (item == nullptr) return NOT_ENOUGH_DATA;
    if (len > 0) memcpy(outData, item, len);
    return NO_ERROR;
}

// Needs no rounding, since the write side admits only sizes that are multiples of 4. memcpy() is
// used because the position may be unaligned for T.
template <typename T>
status_t Parcel::readAligned(T* out) const {
    if (sizeof(T) > mData.size() - mPos) return NOT_ENOUGH_DATA;
    memcpy(out, mData.data() + mPos, sizeof(T));
    mPos += sizeof(T);
    return NO_ERROR;
}

// A failed read gives 0, just like a stored 0; callers that must tell them apart use the overload
// with a status. The other by-value number readers work the same way.
int32_t Parcel::readInt32() const {
    int32_t v = 0;
    return readAligned(&v) == NO_ERROR ? v : 0;
}

status_t Parcel::readInt32(int32_t* pArg) const {
    return readAligned(pArg);
}

uint32_t Parcel::readUint32() const {
    uint32_t v = 0;
    return readAligned(&v) == NO_ERROR ? v : 0;
}

status_t Parcel::readUint32(uint32_t* pArg) const {
    return readAligned(pArg);
}

int64_t Parcel::readInt64() const {
    int64_t v = 0;
    return readAligned(&v) == NO_ERROR ? v : 0;
}

status_t Parcel::readInt64(int64_t* pArg) const {
    return readAligned(pArg);
}

uint64_t Parcel::readUint64() const {
    uint64_t v = 0;
    return readAligned(&v) == NO_ERROR ? v : 0;
}

status_t Parcel::readUint64(uint64_t* pArg) const {
    return readAligned(pArg);
}

float Parcel::readFloat() const {
    float v = 0;
    return readAligned(&v) == NO_ERROR ? v : 0;
}

status_t Parcel::readFloat(float* pArg) const {
    return readAligned(pArg);
}

double Parcel::readDouble() const {
    double v = 0;
    return readAligned(&v) == NO_ERROR ? v : 0;
}

status_t Parcel::readDouble(double* pArg) const {
    return readAligned(pArg);
}

bool Parcel::readBool() const {
    return readInt32() != 0;
}

status_t Parcel::readBool(bool* pArg) const {
    int32_t v;
    status_t err = readInt32(&v);
    if (err == NO_ERROR) *pArg = v != 0;
    return err;
}

const char* Parcel::readCString() const {
    const size_t avail = mData.size() - mPos;
    if (avail == 0) return nullptr;
    const char* str = reinterpret_cast<const char*>(mData.data() + mPos);
    // Bounded by the data left, so an unterminated string gives null and leaves the position
    // alone.
    const void* eos = memchr(str, 0, avail);
    if (eos == nullptr) return nullptr;
    const size_t len = static_cast<const char*>(eos) - str;
    size_t size = 0;
    (void)padded(len + 1, &size);
    // Data set from outside may end without the padding.
    mPos += std::min(size, avail);
    return str;
}

String16 Parcel::readString16() const {
    String16 str;
    (void)readString16(&str);
    return str;
}

// Returns a pointer to the units inside the parcel, checked for length and terminator. On failure
// the position is back where it started and `err` is set; `err` is not written on success.
const uint8_t* Parcel::readString16Inplace(size_t* count, status_t* err) const {
    const size_t start = mPos;
    int32_t units;
    if (readInt32(&units) != NO_ERROR) {
        *err = NOT_ENOUGH_DATA;
        return nullptr;
    }
    // Units and terminator must fit what is left: compare without multiplying.
    const size_t avail = mData.size() - mPos;
    // A count of 2 needs 3 units with the zero. With 4 bytes left, 4 / 2 is 2 and it fails; with 6
    // left it passes here.
    if (units < 0 || static_cast<size_t>(units) >= avail / sizeof(char16_t)) {
        mPos = start;
        *err = units < 0 ? BAD_VALUE : NOT_ENOUGH_DATA;
        return nullptr;
    }
    *count = static_cast<size_t>(units);
    const auto* item = static_cast<const uint8_t*>(readInplace((*count + 1) * sizeof(char16_t)));
    // Still possible after the check above: a count of 2 with 6 bytes left passes it, but the
    // padded item needs 8.
    if (item == nullptr) {
        mPos = start;
        *err = NOT_ENOUGH_DATA;
        return nullptr;
    }
    char16_t terminator;
    memcpy(&terminator, item + *count * sizeof(char16_t), sizeof(terminator));
    if (terminator != 0) {
        mPos = start;
        *err = BAD_VALUE;
        return nullptr;
    }
    return item;
}

status_t Parcel::readString16(String16* pArg) const {
    size_t count;
    status_t err;
    const uint8_t* item = readString16Inplace(&count, &err);
    if (item == nullptr) return err;
    // The data need not be aligned for char16_t: copy the units out.
    std::u16string units16(count, u'\0');
    if (count > 0) memcpy(units16.data(), item, count * sizeof(char16_t));
    *pArg = String16(units16.data(), count);
    return NO_ERROR;
}

sp<IBinder> Parcel::readStrongBinder() const {
    sp<IBinder> binder;
    (void)readStrongBinder(&binder);
    return binder;
}

// Takes the binder from the table; the type word matters only where there is no entry. Too little
// data leaves the position alone, but a wrong item is skipped before BAD_TYPE is returned.
status_t Parcel::readStrongBinder(sp<IBinder>* val) const {
    *val = nullptr;
    if (mData.size() - mPos < kItem) return NOT_ENOUGH_DATA;
    const Object* object = objectAtPosition();
    uint32_t type;
    memcpy(&type, mData.data() + mPos, sizeof(type));
    mPos += kItem;
    if (object != nullptr && object->binder != nullptr) {
        *val = object->binder;
        return NO_ERROR;
    }
    // A null binder is written as plain data; any other item is not an object.
    return object == nullptr && type == ParcelObjects::kNullBinder ? NO_ERROR : BAD_TYPE;
}

// The fd stays the parcel's and is closed with its object, so a caller that needs it longer must
// duplicate it. An item that is no fd is skipped too, and gives -1.
int Parcel::readFileDescriptor() const {
    if (mData.size() - mPos < kItem) return -1;
    const Object* object = objectAtPosition();
    mPos += kItem;
    return object != nullptr ? object->fd : -1;
}

size_t Parcel::objectsCount() const {
    return mObjects.size();
}

status_t Parcel::errorCheck() const {
    return mError;
}

size_t ParcelObjects::offsetAt(const Parcel& parcel, size_t index) {
    return index < parcel.mObjects.size() ? parcel.mObjects[index].offset : parcel.mData.size();
}

size_t hostext::objectOffset(const Parcel& parcel, size_t index) {
    return ParcelObjects::offsetAt(parcel, index);
}

// `index` is not checked here or in fdAt(): it must be below objectsCount().
const sp<IBinder>& ParcelObjects::binderAt(const Parcel& parcel, size_t index) {
    return parcel.mObjects[index].binder;
}

int ParcelObjects::fdAt(const Parcel& parcel, size_t index) {
    return parcel.mObjects[index].fd;
}

// Ownership of the fds moves with the tables, so none is closed or duplicated. Read positions and
// sticky errors change sides as well.
void ParcelObjects::swap(Parcel* a, Parcel* b) {
    a->mData.swap(b->mData);
    std::swap(a->mPos, b->mPos);
    a->mObjects.swap(b->mObjects);
    std::swap(a->mError, b->mError);
}

status_t ParcelObjects::addBinder(Parcel* parcel, size_t offset, const sp<IBinder>& binder) {
    if (binder == nullptr) return BAD_VALUE;
    if (offset > parcel->mData.size() || parcel->mData.size() - offset < kItemSize) return BAD_VALUE;
    // Refusing an offset below the end of the last object keeps the table sorted, so appending is
    // enough: after one at 8, the next may start at 16 or later.
    if (!parcel->mObjects.empty() && parcel->mObjects.back().offset + kItemSize > offset) {
        return BAD_VALUE;
    }
    try {
        parcel->mObjects.push_back(Parcel::Object{offset, binder, -1});
    } catch (const std::bad_alloc&) {
        return NO_MEMORY;
    }
    return NO_ERROR;
}

status_t ParcelObjects::addFd(Parcel* parcel, size_t offset, int fd) {
    if (fd < 0 || offset > parcel->mData.size() || parcel->mData.size() - offset < kItemSize ||
        (!parcel->mObjects.empty() && parcel->mObjects.back().offset + kItemSize > offset)) {
        // The fd is closed on failure as well, so the caller must not close it whatever the
        // result.
        if (fd >= 0) close(fd);
        return BAD_VALUE;
    }
    try {
        parcel->mObjects.push_back(Parcel::Object{offset, nullptr, fd});
    } catch (const std::bad_alloc&) {
        close(fd);
        return NO_MEMORY;
    }
    return NO_ERROR;
}

}  // namespace android
