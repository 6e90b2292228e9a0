// Fuzzes Parcel reading: every read kind, setDataPosition, the interface
// token checks and object reads, over a parcel built from the input.
//
// The input first builds a parcel: either plain bytes (setData) or a list of
// typed items written with the write calls (ints, floats, C strings,
// String16s, binders, interface tokens, raw bytes, in-place items, fds).
// Typed items are then read back in order and must come back equal, each
// read ending exactly where its write ended. Then the rest of the input is a
// program of reads and position moves, run over the parcel and over a
// plain-data copy of it, where every result is checked against the bytes:
// - no read goes past the data, and every value or pointer is the data's own;
// - the status and value forms of a read agree;
// - a string or token that reads back is in the bytes that the read consumed;
// - objects come only from the object table: the copy yields no binder and
//   no fd, the original only binders and fds that were written;
// - reads change nothing, and the parcel's fds are closed with it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <binder/Binder.h>
#include <binder/Parcel.h>

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "ProcessCounters.h"

using namespace android;

namespace {

// A local binder with a descriptor of its own, for checkInterface().
class NamedBinder : public BBinder {
public:
    // The string is copied into the binder, so a descriptor decoded from the input need not
    // outlive this call.
    explicit NamedBinder(const String16& descriptor) : mDescriptor(descriptor) {}
    const String16& getInterfaceDescriptor() const override { return mDescriptor; }

private:
    const String16 mDescriptor;
};

// What all inputs share. Binders are recognised by pointer and descriptors by the pipe's inode, so
// these objects must stay the same from one input to the next.
struct Fixtures {
    sp<IBinder> binders[2] = {sp<NamedBinder>(new NamedBinder(String16("fuzz.First"))),
                              sp<NamedBinder>(new NamedBinder(String16("fuzz.Second")))};
    String16 descriptors[3] = {String16("olvane.IFMRadioService"), String16("olvane.IFMRadioClient"),
                               String16("")};
    // Only the read end, pipeEnds[0], is ever written to a parcel.
    int pipeEnds[2] = {-1, -1};
    ino_t pipeInode = 0;

    Fixtures() {
        FUZZ_CHECK(pipe(pipeEnds) == 0, "no pipe");
        struct stat st;
        FUZZ_CHECK(fstat(pipeEnds[0], &st) == 0, "fstat");
        pipeInode = st.st_ino;
    }
};

// Built on the first call and never deleted, so the binders and both pipe ends stay valid for
// every input that follows.
Fixtures& fixtures() {
    static Fixtures* const f = new Fixtures();
    return *f;
}

// A duplicate has another number but the same inode, so this recognises the descriptors that a
// parcel made from pipeEnds[0]. A closed or invalid number fails fstat() and gives false.
bool isPipeFd(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && st.st_ino == fixtures().pipeInode;
}

// Takes two bytes per unit, low byte first, and drops an odd last byte: 41 00 42 gives the single
// unit 0x0041. Surrogates are not checked, so unpaired ones get through as well.
String16 toString16(const std::vector<uint8_t>& bytes) {
    std::u16string units;
    // Written as i + 1 < size() because size() - 1 would wrap round for an empty vector.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        units.push_back(static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8));
    }
    return String16(units.data(), units.size());
}

// Whether the code units of `s` lie, as bytes, within [begin, end).
bool containsUnits(const uint8_t* begin, const uint8_t* end, const String16& s) {
    const size_t len = s.size() * sizeof(char16_t);
    if (len == 0) return true;
    // Checked before the loop so that p + len is never formed beyond the end of the range.
    if (static_cast<size_t>(end - begin) < len) return false;
    // Moves by one byte, not one unit, as a read may start at an odd position and other fields may
    // precede the text. For 4 bytes of text in a 12-byte range, offsets 0 to 8 are tried.
    for (const uint8_t* p = begin; p + len <= end; ++p) {
        if (memcmp(p, s.string(), len) == 0) return true;
    }
    return false;
}

// Copies instead of casting the pointer, since a position move can leave p at an address that is
// not aligned for T.
template <typename T>
T bytesAt(const uint8_t* p) {
    T v;
    memcpy(&v, p, sizeof(v));
    return v;
}

// Compares representations, because == would call a NaN different from itself and 0.0 equal to
// -0.0. The floats here are made from arbitrary input bits, so both cases occur.
template <typename T>
bool sameBits(T a, T b) {
    return memcmp(&a, &b, sizeof(T)) == 0;
}

// An input byte modulo Count picks the kind, so with 14 kinds a byte of 16 means Int64. Adding or
// reordering kinds changes what stored inputs decode to. Count must stay last.
enum class Kind : uint8_t {
    Int32,
    Uint32,
    Int64,
    Uint64,
    Float,
    Double,
    Bool,
    CString,
    String16,
    Binder,
    Token,
    Bytes,
    Inplace,
    Fd,
    Count
};

// What was written and where, kept as the expectation for readBackItem(). Besides kind, start and
// end, only the field that belongs to the kind is filled; the others keep their defaults.
struct Item {
    Kind kind;
    size_t start = 0;
    size_t end = 0;
    uint64_t number = 0;         // the numbers' bits, the bool
    std::vector<uint8_t> bytes;  // C string (no zero), raw and in-place bytes
    android::String16 text;      // String16, token descriptor
    // Stays null when the input chose to write a null binder.
    sp<IBinder> binder;
};

// Appends one item and records its value and its span. The position must be at the end of the
// parcel on entry, and is there again on return. Once the input has run out its values read as 0,
// so the remaining items become Int32 zeros.
void writeItem(Parcel& p, FuzzInput& in, Item& item) {
    item.start = p.dataPosition();
    status_t err = NO_ERROR;
    switch (item.kind) {
        case Kind::Int32:
            // The 32 bits are stored zero-extended; the casts here and in readBackItem() narrow
            // them the same way, so 0xFFFFFFFF is written as -1 and expected as -1.
            item.number = in.u32();
            err = p.writeInt32(static_cast<int32_t>(item.number));
            break;
        case Kind::Uint32:
            item.number = in.u32();
            err = p.writeUint32(static_cast<uint32_t>(item.number));
            break;
        case Kind::Int64:
            item.number = in.u64();
            err = p.writeInt64(static_cast<int64_t>(item.number));
            break;
        case Kind::Uint64:
            item.number = in.u64();
            err = p.writeUint64(item.number);
            break;
        case Kind::Float: {
            item.number = in.u32();
            float f;
            uint32_t bits = static_cast<uint32_t>(item.number);
            // The bits are copied, not converted, so NaNs, infinities and denormals are written
            // too.
            memcpy(&f, &bits, sizeof(f));
            err = p.writeFloat(f);
            break;
        }
        case Kind::Double: {
            item.number = in.u64();
            double d;
            memcpy(&d, &item.number, sizeof(d));
            err = p.writeDouble(d);
            break;
        }
        case Kind::Bool:
            item.number = in.u8() & 1;
            err = p.writeBool(item.number != 0);
            break;
        case Kind::CString: {
            item.bytes = in.shortBytes();
            // A zero inside would end the C string early and the read-back would come out shorter
            // than item.bytes. Turning zeros into ones keeps the lengths equal: 41 00 42 is
            // written as 41 01 42.
            for (uint8_t& b : item.bytes) b = b == 0 ? 1 : b;
            std::string s(item.bytes.begin(), item.bytes.end());
            err = p.writeCString(s.c_str());
            break;
        }
        case Kind::String16:
            item.text = toString16(in.shortBytes());
            err = p.writeString16(item.text);
            break;
        case Kind::Binder: {
            const uint8_t which = in.u8() % 3;
            // 0 and 1 pick a fixture binder; 2 leaves item.binder null, so that null binders are
            // written and read back as well.
            if (which < 2) item.binder = fixtures().binders[which];
            err = p.writeStrongBinder(item.binder);
            break;
        }
        case Kind::Token: {
            const uint8_t which = in.u8() % 4;
            // 0 to 2 use the descriptors that Read::Token later asks for, so the read program can
            // meet a token it must accept; 3 takes a descriptor of up to 127 units from the input.
            item.text = which < 3 ? fixtures().descriptors[which] : toString16(in.shortBytes());
            err = p.writeInterfaceToken(item.text);
            break;
        }
        case Kind::Bytes:
            item.bytes = in.shortBytes();
            err = p.write(item.bytes.data(), item.bytes.size());
            break;
        case Kind::Inplace: {
            item.bytes = in.shortBytes();
            // The position has already moved past the reserved space when this returns. The
            // pointer is into the parcel's own buffer, so it is filled at once, before another
            // write can make that buffer grow and move.
            void* dest = p.writeInplace(item.bytes.size());
            FUZZ_CHECK(dest != nullptr, "writeInplace(%zu) failed", item.bytes.size());
            // The data() of an empty vector may be null, which memcpy() must not be given even for
            // a length of 0.
            if (!item.bytes.empty()) memcpy(dest, item.bytes.data(), item.bytes.size());
            break;
        }
        // The parcel gets a duplicate of its own, so the fixture's end stays open when the parcel
        // is destroyed.
        case Kind::Fd: err = p.writeDupFileDescriptor(fixtures().pipeEnds[0]); break;
        case Kind::Count: break;
    }
    FUZZ_CHECK(err == NO_ERROR, "write of kind %d failed: %d", static_cast<int>(item.kind), err);
    item.end = p.dataPosition();
    // Holds because every item is appended; a position short of the size would make the next item
    // overwrite this one.
    FUZZ_CHECK(item.end == p.dataSize(), "a write at the end left the position at %zu of %zu", item.end,
               p.dataSize());
    // Each item fills whole 4-byte words, so 5 raw bytes take up 8. An item may also take no space
    // at all: end may equal start, as for empty raw bytes.
    FUZZ_CHECK(item.end >= item.start && (item.end - item.start) % 4 == 0,
               "item of kind %d is not padded: [%zu, %zu)", static_cast<int>(item.kind), item.start,
               item.end);
}

// Checks one item against what writeItem() recorded. Items must be read in the order they were
// written: each call starts where the previous one stopped, and the checks at both ends catch any
// drift at the item that caused it.
void readBackItem(const Parcel& p, const Item& item) {
    const int kind = static_cast<int>(item.kind);
    FUZZ_CHECK(p.dataPosition() == item.start, "kind %d: read starts at %zu, write at %zu", kind,
               p.dataPosition(), item.start);
    switch (item.kind) {
        case Kind::Int32: {
            int32_t v;
            FUZZ_CHECK(p.readInt32(&v) == NO_ERROR && v == static_cast<int32_t>(item.number), "int32");
            break;
        }
        case Kind::Uint32:
            FUZZ_CHECK(p.readUint32() == static_cast<uint32_t>(item.number), "uint32");
            break;
        case Kind::Int64: {
            int64_t v;
            FUZZ_CHECK(p.readInt64(&v) == NO_ERROR && v == static_cast<int64_t>(item.number), "int64");
            break;
        }
        case Kind::Uint64: FUZZ_CHECK(p.readUint64() == item.number, "uint64"); break;
        case Kind::Float: {
            float expected;
            uint32_t bits = static_cast<uint32_t>(item.number);
            memcpy(&expected, &bits, sizeof(expected));
            FUZZ_CHECK(sameBits(p.readFloat(), expected), "float");
            break;
        }
        case Kind::Double: {
            double expected;
            memcpy(&expected, &item.number, sizeof(expected));
            double v;
            FUZZ_CHECK(p.readDouble(&v) == NO_ERROR && sameBits(v, expected), "double");
            break;
        }
        case Kind::Bool: {
            bool v;
            FUZZ_CHECK(p.readBool(&v) == NO_ERROR && v == (item.number != 0), "bool");
            break;
        }
        case Kind::CString: {
            const char* s = p.readCString();
            // The string is a pointer into the parcel's buffer, not a copy, so it must be the
            // address of the item's first byte and is never freed here.
            FUZZ_CHECK(s == reinterpret_cast<const char*>(p.data() + item.start),
                       "C string not read in place");
            FUZZ_CHECK(std::string(s) == std::string(item.bytes.begin(), item.bytes.end()),
                       "C string differs");
            break;
        }
        case Kind::String16: {
            String16 s;
            FUZZ_CHECK(p.readString16(&s) == NO_ERROR && s == item.text, "String16 differs");
            break;
        }
        case Kind::Binder: {
            sp<IBinder> b;
            // Compares pointers: a local binder must come back as the very same object, and a null
            // one as null.
            FUZZ_CHECK(p.readStrongBinder(&b) == NO_ERROR && b == item.binder,
                       "binder %p read back as %p", static_cast<void*>(item.binder.get()),
                       static_cast<void*>(b.get()));
            break;
        }
        case Kind::Token: {
            std::u16string longer(item.text.string(), item.text.size());
            longer.push_back(u'+');
            // One unit more than the written descriptor must be refused, which a comparison of
            // only the stored length would miss: a token "ab" must not satisfy "ab+".
            FUZZ_CHECK(!p.enforceInterface(String16(longer.data(), longer.size())),
                       "token taken for a longer descriptor");
            // Each token check moves the position, and where a refused one leaves it is not relied
            // on, so the next check starts again from the item.
            p.setDataPosition(item.start);
            sp<NamedBinder> named = new NamedBinder(item.text);
            FUZZ_CHECK(p.checkInterface(named.get()), "checkInterface refused its own token");
            FUZZ_CHECK(p.dataPosition() == item.end, "checkInterface ended at %zu, token at %zu",
                       p.dataPosition(), item.end);
            p.setDataPosition(item.start);
            // Comes last without a rewind, so that the position check at the end of this function
            // covers enforceInterface() too.
            FUZZ_CHECK(p.enforceInterface(item.text), "enforceInterface refused its own token");
            break;
        }
        case Kind::Bytes: {
            std::vector<uint8_t> out(item.bytes.size());
            FUZZ_CHECK(p.read(out.data(), out.size()) == NO_ERROR && out == item.bytes, "raw bytes");
            break;
        }
        case Kind::Inplace: {
            const void* in = p.readInplace(item.bytes.size());
            FUZZ_CHECK(in == p.data() + item.start, "in-place item not read in place");
            FUZZ_CHECK(item.bytes.empty() || memcmp(in, item.bytes.data(), item.bytes.size()) == 0,
                       "in-place bytes");
            break;
        }
        case Kind::Fd: {
            // The descriptor still belongs to the parcel and is not closed here; closing it would
            // leave the parcel to close the same number again.
            const int fd = p.readFileDescriptor();
            FUZZ_CHECK(fd >= 0 && fd != fixtures().pipeEnds[0] && isPipeFd(fd), "fd read back as %d",
                       fd);
            break;
        }
        case Kind::Count: break;
    }
    FUZZ_CHECK(p.dataPosition() == item.end, "kind %d: read ended at %zu, write at %zu", kind,
               p.dataPosition(), item.end);
}

// The opcodes of the read program, numbered separately from Kind. With 15 of them, a byte of 17
// means Uint32; as with Kind, reordering changes what stored inputs do.
enum class Read : uint8_t {
    Position,
    Int32,
    Uint32,
    Int64,
    Uint64,
    Float,
    Double,
    Bool,
    Bytes,
    Inplace,
    CString,
    String16,
    Binder,
    Token,
    Fd,
    Count
};

// A fixed-size read: the status form succeeds exactly when the value lies
// within the data, and yields the data's bytes; the value form at the same
// position agrees and ends at the same place.
template <typename T>
void checkValueRead(const Parcel& p, status_t (Parcel::*statusForm)(T*) const,
                    T (Parcel::*valueForm)() const, const char* what) {
    const size_t pos = p.dataPosition();
    const size_t size = p.dataSize();
    T v{};
    const status_t err = (p.*statusForm)(&v);
    const size_t after = p.dataPosition();
    // A 4-byte value at 4 of 8 must be read, and one at 6 of 8 must be refused. The sum cannot
    // wrap, since the position never exceeds the size.
    if (pos + sizeof(T) <= size) {
        FUZZ_CHECK(err == NO_ERROR, "%s at %zu of %zu refused: %d", what, pos, size, err);
        FUZZ_CHECK(sameBits(v, bytesAt<T>(p.data() + pos)), "%s at %zu is not the data", what, pos);
        FUZZ_CHECK(after == pos + sizeof(T), "%s at %zu ended at %zu", what, pos, after);
    } else {
        FUZZ_CHECK(err != NO_ERROR, "%s at %zu of %zu read past the end", what, pos, size);
    }
    // The position is mutable state even of a const Parcel, so it is put back to give both forms
    // the same start.
    p.setDataPosition(pos);
    const T w = (p.*valueForm)();
    // After a refusal the value form has no status to return and must yield zero bits.
    FUZZ_CHECK(sameBits(w, err == NO_ERROR ? v : T{}), "%s forms disagree at %zu", what, pos);
    FUZZ_CHECK(p.dataPosition() == after, "%s forms end apart: %zu, %zu", what, after,
               p.dataPosition());
}

// Runs the read program in `in` over `p`; `plain` is set for the copy, which
// holds no objects.
void runReads(const Parcel& p, FuzzInput in, bool plain) {
    const Fixtures& f = fixtures();
    const uint8_t* d = p.data();
    const size_t n = p.dataSize();
    while (!in.empty()) {
        const size_t pos = p.dataPosition();
        const Read op = static_cast<Read>(in.u8() % static_cast<uint8_t>(Read::Count));
        switch (op) {
            case Read::Position: {
                const size_t to = in.u16();
                p.setDataPosition(to);
                // A target past the end is cut to the size: 20 in a parcel of 8 gives 8. Targets
                // need not be multiples of 4, so later reads also start at unaligned positions.
                FUZZ_CHECK(p.dataPosition() == (to < n ? to : n),
                           "setDataPosition(%zu) of %zu gave %zu", to, n, p.dataPosition());
                break;
            }
            case Read::Int32:
                checkValueRead<int32_t>(p, &Parcel::readInt32, &Parcel::readInt32, "int32");
                break;
            case Read::Uint32:
                checkValueRead<uint32_t>(p, &Parcel::readUint32, &Parcel::readUint32, "uint32");
                break;
            case Read::Int64:
                checkValueRead<int64_t>(p, &Parcel::readInt64, &Parcel::readInt64, "int64");
                break;
            case Read::Uint64:
                checkValueRead<uint64_t>(p, &Parcel::readUint64, &Parcel::readUint64, "uint64");
                break;
            case Read::Float:
                checkValueRead<float>(p, &Parcel::readFloat, &Parcel::readFloat, "float");
                break;
            case Read::Double:
                checkValueRead<double>(p, &Parcel::readDouble, &Parcel::readDouble, "double");
                break;
            case Read::Bool: {
                bool v = false;
                const status_t err = p.readBool(&v);
                const size_t after = p.dataPosition();
                // A bool is stored as a 32-bit value and any nonzero one is true, so the bytes 00
                // 01 00 00 must read as true.
                if (pos + 4 <= n) {
                    FUZZ_CHECK(err == NO_ERROR && v == (bytesAt<int32_t>(d + pos) != 0), "bool at %zu",
                               pos);
                } else {
                    FUZZ_CHECK(err != NO_ERROR, "bool at %zu of %zu read past the end", pos, n);
                }
                p.setDataPosition(pos);
                FUZZ_CHECK(p.readBool() == (err == NO_ERROR && v), "bool forms disagree at %zu", pos);
                FUZZ_CHECK(p.dataPosition() == after, "bool forms end apart");
                break;
            }
            case Read::Bytes: {
                const size_t len = in.u16() % 1024;
                std::vector<uint8_t> out(len);
                const status_t err = p.read(out.data(), len);
                if (err == NO_ERROR) {
                    FUZZ_CHECK(pos + len <= n, "read(%zu) at %zu of %zu went past the end", len, pos,
                               n);
                    FUZZ_CHECK(len == 0 || memcmp(out.data(), d + pos, len) == 0,
                               "read(%zu) at %zu is not the data", len, pos);
                    FUZZ_CHECK(p.dataPosition() >= pos + len, "read(%zu) at %zu moved to %zu", len, pos,
                               p.dataPosition());
                } else {
                    // Bytes that fit may still be refused, which leaves room for a reader that
                    // counts padding: 5 bytes at 0 of 6 fit, but not padded to 8. Such a refusal
                    // must leave the position alone.
                    FUZZ_CHECK(pos + len > n || p.dataPosition() == pos,
                               "read(%zu) at %zu refused and moved", len, pos);
                }
                break;
            }
            case Read::Inplace: {
                const size_t len = in.u16() % 1024;
                const void* item = p.readInplace(len);
                if (item != nullptr) {
                    // Applies to a length of 0 as well: whenever a pointer comes back, it must be
                    // the current position.
                    FUZZ_CHECK(item == d + pos, "readInplace(%zu) at %zu points elsewhere", len, pos);
                    FUZZ_CHECK(pos + len <= n, "readInplace(%zu) at %zu of %zu went past the end", len,
                               pos, n);
                    FUZZ_CHECK(p.dataPosition() >= pos + len, "readInplace moved to %zu",
                               p.dataPosition());
                } else {
                    FUZZ_CHECK(pos + len > n || p.dataPosition() == pos,
                               "readInplace refused and moved");
                }
                break;
            }
            case Read::CString: {
                const char* s = p.readCString();
                // Searches the data independently of the parcel to learn whether a string can end
                // here. At the end of the data there is nothing to search, and d may be null in an
                // empty parcel.
                const void* zero = pos < n ? memchr(d + pos, 0, n - pos) : nullptr;
                if (zero == nullptr) {
                    FUZZ_CHECK(s == nullptr, "C string at %zu without a zero in the data", pos);
                } else {
                    FUZZ_CHECK(s == reinterpret_cast<const char*>(d + pos),
                               "C string at %zu points elsewhere", pos);
                    const size_t len = static_cast<const uint8_t*>(zero) - (d + pos);
                    // The read must also consume the zero: "abc" at 4 has its zero at 7, so the
                    // position must be at least 8.
                    FUZZ_CHECK(p.dataPosition() > pos + len, "C string of %zu at %zu moved to %zu", len,
                               pos, p.dataPosition());
                }
                break;
            }
            case Read::String16: {
                String16 s;
                const status_t err = p.readString16(&s);
                const size_t after = p.dataPosition();
                if (err == NO_ERROR) {
                    // An empty string is found in any range, so after > pos is what still demands
                    // that the read consumed something.
                    FUZZ_CHECK(after > pos && containsUnits(d + pos, d + after, s),
                               "String16 of %zu units at %zu is not in the bytes it read", s.size(),
                               pos);
                }
                p.setDataPosition(pos);
                FUZZ_CHECK(p.readString16() == (err == NO_ERROR ? s : String16()),
                           "String16 forms disagree");
                FUZZ_CHECK(p.dataPosition() == after, "String16 forms end apart");
                break;
            }
            case Read::Binder: {
                sp<IBinder> b;
                const status_t err = p.readStrongBinder(&b);
                const size_t after = p.dataPosition();
                // A null binder with NO_ERROR is allowed, since null can be written; a binder
                // together with an error is not.
                FUZZ_CHECK(b == nullptr || err == NO_ERROR, "binder with status %d", err);
                if (plain) {
                    FUZZ_CHECK(b == nullptr, "plain data at %zu read as a binder", pos);
                } else {
                    FUZZ_CHECK(b == nullptr || b == f.binders[0] || b == f.binders[1],
                               "a binder at %zu that was never written", pos);
                }
                p.setDataPosition(pos);
                FUZZ_CHECK(p.readStrongBinder() == b, "binder forms disagree at %zu", pos);
                FUZZ_CHECK(p.dataPosition() == after, "binder forms end apart");
                break;
            }
            case Read::Token: {
                const uint8_t which = in.u8() % 3;
                const String16& descriptor = f.descriptors[which];
                const bool accepted = p.enforceInterface(descriptor);
                const size_t after = p.dataPosition();
                if (accepted) {
                    FUZZ_CHECK(after > pos && containsUnits(d + pos, d + after, descriptor),
                               "token accepted at %zu without its descriptor", pos);
                }
                // The end position was saved above, so checkInterface() can be run from the same
                // start and must match enforceInterface() in both answer and end, also when the
                // token is refused.
                p.setDataPosition(pos);
                sp<NamedBinder> named = new NamedBinder(descriptor);
                FUZZ_CHECK(p.checkInterface(named.get()) == accepted, "token checks disagree at %zu",
                           pos);
                FUZZ_CHECK(p.dataPosition() == after, "token checks end apart");
                break;
            }
            case Read::Fd: {
                const int fd = p.readFileDescriptor();
                if (plain) {
                    FUZZ_CHECK(fd == -1, "plain data at %zu read as fd %d", pos, fd);
                } else {
                    // -1 is the only sign of failure here. Any other result must be a duplicate of
                    // the pipe's read end, never the fixture's own number.
                    FUZZ_CHECK(fd == -1 || (fd != f.pipeEnds[0] && isPipeFd(fd)),
                               "fd %d at %zu that was never written", fd, pos);
                }
                break;
            }
            case Read::Count: break;
        }
        FUZZ_CHECK(p.dataSize() == n && p.data() == d, "a read changed the data");
        FUZZ_CHECK(p.dataPosition() <= n, "position %zu past the end %zu", p.dataPosition(), n);
        // The subtraction cannot wrap, because the check before it has bounded the position by n.
        FUZZ_CHECK(p.dataAvail() == n - p.dataPosition(), "dataAvail %zu at %zu of %zu", p.dataAvail(),
                   p.dataPosition(), n);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Called before the first count, so that the pipe opened on the first input is not taken for a
    // leak.
    fixtures();
    const size_t fdsBefore = fuzz::openDescriptors();
    FuzzInput in(data, size);
    {
        // Both parcels live in this inner block, so their destructors have closed any duplicated
        // descriptors before the second count.
        Parcel p;
        const uint8_t header = in.u8();
        // The top bit selects plain bytes, at most 4095 of them. Otherwise the header modulo 48 is
        // the number of items: 0x35 is 53, which gives 5.
        if (header & 0x80) {
            const std::vector<uint8_t> bytes = in.bytes(in.u16() % 4096);
            FUZZ_CHECK(p.setData(bytes.data(), bytes.size()) == NO_ERROR, "setData");
            FUZZ_CHECK(p.dataSize() == bytes.size() && p.dataPosition() == 0 &&
                           (bytes.empty() || memcmp(p.data(), bytes.data(), bytes.size()) == 0),
                       "setData did not copy the bytes");
        } else {
            std::vector<Item> items(header % 48);
            for (Item& item : items) {
                item.kind = static_cast<Kind>(in.u8() % static_cast<uint8_t>(Kind::Count));
                writeItem(p, in, item);
            }
            p.setDataPosition(0);
            for (const Item& item : items) readBackItem(p, item);
        }
        // A snapshot taken before the read program runs, to compare the parcel with afterwards.
        const std::vector<uint8_t> bytes(p.data(), p.data() + p.dataSize());
        const std::vector<uint8_t> program = in.rest();

        p.setDataPosition(0);
        runReads(p, FuzzInput(program.data(), program.size()), false);
        FUZZ_CHECK(bytes.empty() || memcmp(p.data(), bytes.data(), bytes.size()) == 0,
                   "reads changed the bytes");

        Parcel copy;
        // Only the bytes are carried over. Those of written binders and descriptors are still in
        // the copy, but with no object table entries they must not be read as objects.
        FUZZ_CHECK(copy.setData(p.data(), p.dataSize()) == NO_ERROR, "setData of a copy");
        FUZZ_CHECK(copy.objectsCount() == 0, "a plain copy holds objects");
        // A fresh reader over the same program, so the copy goes through the same operations from
        // the start.
        runReads(copy, FuzzInput(program.data(), program.size()), true);
    }
    const size_t fdsAfter = fuzz::openDescriptors();
    FUZZ_CHECK(fdsAfter == fdsBefore, "%zu descriptors open before, %zu after", fdsBefore, fdsAfter);
    return 0;
}
