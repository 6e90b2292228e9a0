/*
 * Checks what a Parcel writes, reads back and refuses. A table of item kinds goes through one
 * cycle of write, rewind and read that also measures the padded size, and a table of interface
 * tokens goes through checkInterface. The other tests build small parcels by hand for the edge
 * cases: reads past the end, unpadded data, overwritten objects, ownership of binders and fds, and
 * lengths near the integer limits. Writing and reading share one position, so what was written is
 * read only after setDataPosition moves back to it.
 */
#include <binder/Binder.h>
#include <binder/HostExtensions.h>
#include <binder/Parcel.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace android {
namespace {

// Asks by number alone, so call it before anything else can open a file and be given the same
// number.
bool fdIsOpen(int fd) {
    return fcntl(fd, F_GETFD) != -1;
}

// Duplicates of an fd differ in number but share device and inode. A failed fstat counts as not
// the same.
bool sameFile(int a, int b) {
    struct stat sa, sb;
    return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// One kind of item: how it is written, how much it takes, and a check that
// reading it back yields what was written.
struct ItemCase {
    const char* name;
    std::function<void(Parcel&)> write;
    // Bytes taken with padding but without the marker: three raw bytes count as 4.
    size_t size;
    // Starts at the item's first byte and must consume the whole item, or the marker after it is
    // misread.
    std::function<void(const Parcel&)> readAndCheck;
};

// GoogleTest finds this by argument-dependent lookup and shows the name in place of the raw bytes
// of the struct.
void PrintTo(const ItemCase& item, std::ostream* os) {
    *os << item.name;
}

class ParcelItemTest : public ::testing::TestWithParam<ItemCase> {};

TEST_P(ParcelItemTest, RoundTripsPaddedToFourBytes) {
    const ItemCase& item = GetParam();
    Parcel parcel;
    item.write(parcel);
    ASSERT_EQ(NO_ERROR, parcel.errorCheck());
    // A marker after the item shows that the item takes exactly its padded size.
    parcel.writeInt32(0x5a5a5a5a);
    // For "cstring4", four letters and a terminator pad to 8, and the marker makes 12.
    EXPECT_EQ(item.size + 4, parcel.dataSize());
    EXPECT_EQ(0u, parcel.dataSize() % 4);

    parcel.setDataPosition(0);
    item.readAndCheck(parcel);
    EXPECT_EQ(item.size, parcel.dataPosition());
    EXPECT_EQ(0x5a5a5a5a, parcel.readInt32());
}

// The write and read lambdas capture nothing, so they share this one binder to be able to compare
// identity. The static reference keeps it alive across the cases.
const sp<IBinder>& sharedBinder() {
    static const sp<IBinder> binder = new BBinder();
    return binder;
}

// String sizes count a 4-byte length, then two bytes for each unit and the terminator, padded:
// "radio" takes 4 + 6 * 2 = 16, and the empty string 4 + 2, padded to 8. The token has 11 letters,
// so its text takes 24 bytes, and it is one word longer than the same text from writeString16. The
// last lambda turns the case name into the test's name, so names must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    EveryKind, ParcelItemTest,
    ::testing::Values(
        ItemCase{"int32", [](Parcel& p) { p.writeInt32(-123456); }, 4,
                 [](const Parcel& p) { EXPECT_EQ(-123456, p.readInt32()); }},
        ItemCase{"uint32", [](Parcel& p) { p.writeUint32(0xfedcba98u); }, 4,
                 [](const Parcel& p) { EXPECT_EQ(0xfedcba98u, p.readUint32()); }},
        ItemCase{"int64", [](Parcel& p) { p.writeInt64(-0x123456789abLL); }, 8,
                 [](const Parcel& p) {
                     int64_t v = 0;
                     EXPECT_EQ(NO_ERROR, p.readInt64(&v));
                     EXPECT_EQ(-0x123456789abLL, v);
                 }},
        ItemCase{"uint64", [](Parcel& p) { p.writeUint64(0xfedcba9876543210ull); }, 8,
                 [](const Parcel& p) { EXPECT_EQ(0xfedcba9876543210ull, p.readUint64()); }},
        ItemCase{"float", [](Parcel& p) { p.writeFloat(3.25f); }, 4,
                 [](const Parcel& p) { EXPECT_EQ(3.25f, p.readFloat()); }},
        ItemCase{"double", [](Parcel& p) { p.writeDouble(-1.0e300); }, 8,
                 [](const Parcel& p) { EXPECT_EQ(-1.0e300, p.readDouble()); }},
        ItemCase{"bool", [](Parcel& p) { p.writeBool(true); }, 4,
                 [](const Parcel& p) {
                     // Starts as the opposite of the value written, so a read that leaves it alone
                     // fails.
                     bool v = false;
                     EXPECT_EQ(NO_ERROR, p.readBool(&v));
                     EXPECT_TRUE(v);
                 }},
        ItemCase{"raw3", [](Parcel& p) { p.write("xyz", 3); }, 4,
                 [](const Parcel& p) {
                     // There is no room for the padding byte: read must copy 3 bytes and yet
                     // advance by 4.
                     char buf[3];
                     ASSERT_EQ(NO_ERROR, p.read(buf, 3));
                     EXPECT_EQ(0, memcmp(buf, "xyz", 3));
                 }},
        ItemCase{"raw0", [](Parcel& p) { p.write("", 0); }, 0,
                 [](const Parcel& p) {
                     char buf[1];
                     EXPECT_EQ(NO_ERROR, p.read(buf, 0));
                 }},
        ItemCase{"cstring3", [](Parcel& p) { p.writeCString("abc"); }, 4,
                 [](const Parcel& p) {
                     const char* s = p.readCString();
                     ASSERT_NE(s, nullptr);
                     EXPECT_STREQ("abc", s);
                     // The string is not a copy but points into the parcel's own buffer, so it
                     // must not outlive that data.
                     EXPECT_EQ(reinterpret_cast<const char*>(p.data()), s);
                 }},
        ItemCase{"cstring4", [](Parcel& p) { p.writeCString("abcd"); }, 8,
                 [](const Parcel& p) { EXPECT_STREQ("abcd", p.readCString()); }},
        ItemCase{"string16", [](Parcel& p) { p.writeString16(String16("radio")); }, 4 + 12,
                 [](const Parcel& p) { EXPECT_EQ(String16("radio"), p.readString16()); }},
        ItemCase{"emptyString16", [](Parcel& p) { p.writeString16(String16()); }, 8,
                 [](const Parcel& p) {
                     // Starts with text to show that reading an empty string replaces the old
                     // content.
                     String16 s("not empty");
                     EXPECT_EQ(NO_ERROR, p.readString16(&s));
                     EXPECT_EQ(0u, s.size());
                 }},
        ItemCase{"binder", [](Parcel& p) { p.writeStrongBinder(sharedBinder()); }, 8,
                 [](const Parcel& p) {
                     sp<IBinder> b;
                     EXPECT_EQ(NO_ERROR, p.readStrongBinder(&b));
                     EXPECT_EQ(sharedBinder(), b);
                 }},
        ItemCase{"nullBinder", [](Parcel& p) { p.writeStrongBinder(nullptr); }, 8,
                 [](const Parcel& p) {
                     // Starts non-null to show that a null binder is a successful read that clears
                     // the result.
                     sp<IBinder> b = sharedBinder();
                     EXPECT_EQ(NO_ERROR, p.readStrongBinder(&b));
                     EXPECT_EQ(b, nullptr);
                 }},
        ItemCase{"fd", [](Parcel& p) { ASSERT_EQ(NO_ERROR, p.writeDupFileDescriptor(STDERR_FILENO)); },
                 8,
                 [](const Parcel& p) {
                     // The parcel still owns this fd, so the check does not close it.
                     const int fd = p.readFileDescriptor();
                     ASSERT_GE(fd, 0);
                     EXPECT_NE(STDERR_FILENO, fd);
                     EXPECT_TRUE(sameFile(STDERR_FILENO, fd));
                 }},
        ItemCase{"interfaceToken", [](Parcel& p) { p.writeInterfaceToken(String16("test.IToken")); },
                 4 + 4 + 24,
                 [](const Parcel& p) { EXPECT_TRUE(p.enforceInterface(String16("test.IToken"))); }}),
    [](const ::testing::TestParamInfo<ItemCase>& info) { return std::string(info.param.name); });

TEST(ParcelTest, PaddingBytesAreZero) {
    Parcel parcel;
    // One byte pads to four, and "ab" with its terminator fills three of the next four, so bytes 1
    // to 3 and byte 7 are padding.
    parcel.write("\xff", 1);
    parcel.writeCString("ab");
    ASSERT_EQ(8u, parcel.dataSize());
    const uint8_t expected[8] = {0xff, 0, 0, 0, 'a', 'b', 0, 0};
    EXPECT_EQ(0, memcmp(expected, parcel.data(), 8));
}

TEST(ParcelTest, ValueReadsPastTheEndYieldZeroAndKeepThePosition) {
    Parcel parcel;
    parcel.writeInt32(7);
    parcel.setDataPosition(0);
    EXPECT_EQ(7, parcel.readInt32());
    // The position is now 4, the end of the data. The reads that return a value give zero here,
    // just as for a stored zero; only the form with a status tells the two apart.
    EXPECT_EQ(0, parcel.readInt32());
    EXPECT_EQ(0u, parcel.readUint32());
    EXPECT_EQ(0.0, parcel.readDouble());
    EXPECT_FALSE(parcel.readBool());
    int32_t v = 99;
    EXPECT_EQ(NOT_ENOUGH_DATA, parcel.readInt32(&v));
    EXPECT_EQ(4u, parcel.dataPosition());

    // An 8-byte value with only 4 bytes left is not read in part.
    parcel.setDataPosition(0);
    int64_t wide = 5;
    EXPECT_EQ(NOT_ENOUGH_DATA, parcel.readInt64(&wide));
    EXPECT_EQ(0, parcel.readInt64());
    EXPECT_EQ(0u, parcel.dataPosition());
    // The refused 8-byte reads consumed nothing, so the 4 bytes are still there to read.
    EXPECT_EQ(7, parcel.readInt32());
}

TEST(ParcelTest, ReadRefusesToRunPastTheEnd) {
    Parcel parcel;
    parcel.write("abcdefgh", 8);
    parcel.setDataPosition(4);
    char buf[8] = {};
    // Four bytes are left after position 4, so 5 is refused as a whole and a following read of 4
    // still succeeds.
    EXPECT_EQ(NOT_ENOUGH_DATA, parcel.read(buf, 5));
    EXPECT_EQ(parcel.readInplace(5), nullptr);
    EXPECT_EQ(4u, parcel.dataPosition());
    EXPECT_EQ(NO_ERROR, parcel.read(buf, 4));
    EXPECT_EQ(0, memcmp(buf, "efgh", 4));
}

TEST(ParcelTest, ReadOfUnpaddedDataNeedsThePaddedLength) {
    // Data set from outside need not be padded; a read still takes whole items.
    Parcel parcel;
    // A read of 3 is rounded up to 4, one more than the data holds.
    ASSERT_EQ(NO_ERROR, parcel.setData(reinterpret_cast<const uint8_t*>("abc"), 3));
    char buf[3];
    EXPECT_EQ(NOT_ENOUGH_DATA, parcel.read(buf, 3));
}

TEST(ParcelTest, ReadCStringWithoutTerminatorIsNull) {
    Parcel parcel;
    // The length leaves out the literal's own terminator, so the search for a zero has to stop at
    // the end of the data.
    ASSERT_EQ(NO_ERROR, parcel.setData(reinterpret_cast<const uint8_t*>("abcd"), 4));
    EXPECT_EQ(parcel.readCString(), nullptr);
    EXPECT_EQ(0u, parcel.dataPosition());

    Parcel empty;
    EXPECT_EQ(empty.readCString(), nullptr);
}

TEST(ParcelTest, ReadCStringAtTheUnpaddedEndStopsAtTheEnd) {
    Parcel parcel;
    ASSERT_EQ(NO_ERROR, parcel.setData(reinterpret_cast<const uint8_t*>("ab\0"), 3));
    EXPECT_STREQ("ab", parcel.readCString());
    // The string with its terminator would pad to 4, but the position stops at the data's end, 3.
    EXPECT_EQ(3u, parcel.dataPosition());
    EXPECT_EQ(0, parcel.readInt32());
}

struct TokenCase {
    const char* name;
    std::function<void(Parcel&)> write;
    // What checkInterface must return for the written token.
    bool accepted;
};

void PrintTo(const TokenCase& token, std::ostream* os) {
    *os << token.name;
}

class InterfaceTokenTest : public ::testing::TestWithParam<TokenCase> {};

class TokenBinder : public BBinder {
public:
    // Returns a reference, so the string is static and outlives the call.
    const String16& getInterfaceDescriptor() const override {
        static const String16 descriptor("test.IToken");
        return descriptor;
    }
};

TEST_P(InterfaceTokenTest, CheckInterfaceComparesWithTheBindersDescriptor) {
    Parcel parcel;
    GetParam().write(parcel);
    parcel.setDataPosition(0);
    sp<TokenBinder> binder = new TokenBinder();
    EXPECT_EQ(GetParam().accepted, parcel.checkInterface(binder.get()));
}

// "prefix" and "longer" show that the whole descriptor is compared, not just the part both have in
// common. "empty" has no data at all, and "noDescriptor" ends after one word, before any text.
INSTANTIATE_TEST_SUITE_P(
    Tokens, InterfaceTokenTest,
    ::testing::Values(
        TokenCase{"same", [](Parcel& p) { p.writeInterfaceToken(String16("test.IToken")); }, true},
        TokenCase{"other", [](Parcel& p) { p.writeInterfaceToken(String16("test.IOther")); }, false},
        TokenCase{"prefix", [](Parcel& p) { p.writeInterfaceToken(String16("test.ITok")); }, false},
        TokenCase{"longer", [](Parcel& p) { p.writeInterfaceToken(String16("test.ITokenX")); }, false},
        TokenCase{"empty", [](Parcel&) {}, false},
        TokenCase{"noDescriptor", [](Parcel& p) { p.writeInt32(0); }, false},
        TokenCase{"truncated",
                  [](Parcel& p) {
                      // Cutting 4 bytes removes the last letter and the terminator, while the
                      // stored length still claims the full text.
                      Parcel full;
                      full.writeInterfaceToken(String16("test.IToken"));
                      ASSERT_EQ(NO_ERROR, p.setData(full.data(), full.dataSize() - 4));
                  },
                  false}),
    [](const ::testing::TestParamInfo<TokenCase>& info) { return std::string(info.param.name); });

TEST(ParcelTest, CheckInterfaceOfNullBinderFails) {
    Parcel parcel;
    parcel.writeInterfaceToken(String16(""));
    parcel.setDataPosition(0);
    EXPECT_FALSE(parcel.checkInterface(nullptr));
}

TEST(ParcelTest, PlainDataIsNeverAnObject) {
    sp<IBinder> binder = new BBinder();
    Parcel real;
    real.writeStrongBinder(binder);
    ASSERT_EQ(1u, real.objectsCount());

    // The same bytes copied as plain data, and a parcel whose object was
    // overwritten, hold no object.
    Parcel forged;
    // setData takes over bytes but no record of where objects lie, so readStrongBinder finds no
    // object even though the bytes match a real one.
    ASSERT_EQ(NO_ERROR, forged.setData(real.data(), real.dataSize()));
    // Starts non-null to show that the failed read also clears the result.
    sp<IBinder> read = binder;
    EXPECT_EQ(BAD_TYPE, forged.readStrongBinder(&read));
    EXPECT_EQ(read, nullptr);
    EXPECT_EQ(0u, forged.objectsCount());

    Parcel overwritten;
    overwritten.writeStrongBinder(binder);
    // The binder fills bytes 0 to 7. Writing at 4 touches only its second half, yet the object as
    // a whole must go.
    overwritten.setDataPosition(4);
    overwritten.writeInt32(0);
    EXPECT_EQ(0u, overwritten.objectsCount());
    overwritten.setDataPosition(0);
    EXPECT_EQ(overwritten.readStrongBinder(), nullptr);
}

TEST(ParcelTest, ObjectReadsOnlyAtTheObjectsOffset) {
    sp<IBinder> binder = new BBinder();
    Parcel parcel;
    // The layout is an int at 0, the binder at 4 to 11 and an int at 12. Position 0 is before the
    // object and 8 is inside it, so neither may yield the binder.
    parcel.writeInt32(1);
    parcel.writeStrongBinder(binder);
    parcel.writeInt32(2);
    ASSERT_EQ(1u, parcel.objectsCount());
    EXPECT_EQ(4u, hostext::objectOffset(parcel, 0));

    parcel.setDataPosition(0);
    EXPECT_EQ(parcel.readStrongBinder(), nullptr);
    parcel.setDataPosition(8);
    EXPECT_EQ(parcel.readStrongBinder(), nullptr);
    EXPECT_EQ(-1, parcel.readFileDescriptor());
    parcel.setDataPosition(4);
    EXPECT_EQ(binder, parcel.readStrongBinder());
    // A binder is not an fd, nor an fd a binder.
    parcel.setDataPosition(4);
    EXPECT_EQ(-1, parcel.readFileDescriptor());
}

TEST(ParcelTest, ShrinkingDropsTheObjectsCut) {
    sp<IBinder> binder = new BBinder();
    Parcel parcel;
    parcel.writeStrongBinder(binder);
    ASSERT_EQ(NO_ERROR, parcel.writeDupFileDescriptor(STDERR_FILENO));
    // The binder lies at 0 to 7 and the fd at 8 to 15. A size of 12 cuts the fd in half, which
    // drops and closes it, while the binder stays. The fd's number is read first, as it cannot be
    // read after the cut.
    parcel.setDataPosition(8);
    const int fd = parcel.readFileDescriptor();
    ASSERT_GE(fd, 0);
    ASSERT_EQ(NO_ERROR, parcel.setDataSize(12));
    EXPECT_EQ(1u, parcel.objectsCount());
    EXPECT_FALSE(fdIsOpen(fd));
    parcel.setDataPosition(0);
    EXPECT_EQ(binder, parcel.readStrongBinder());
}

TEST(ParcelTest, BinderIsHeldStronglyUntilTheParcelGoes) {
    sp<IBinder> binder = new BBinder();
    wp<IBinder> weak = binder;
    {
        Parcel parcel;
        parcel.writeStrongBinder(binder);
        // From here the parcel holds the only strong reference. The one made by promote below ends
        // with its statement, so it does not keep the binder alive past the block.
        binder.clear();
        EXPECT_NE(weak.promote(), nullptr);
    }
    EXPECT_EQ(weak.promote(), nullptr);
}

TEST(ParcelTest, FdIsDuplicatedOwnedAndClosed) {
    int pipeFds[2];
    ASSERT_EQ(0, pipe2(pipeFds, O_CLOEXEC));
    // Declared outside the block so that the number can still be tested once the parcel is gone.
    int owned;
    {
        Parcel parcel;
        ASSERT_EQ(NO_ERROR, parcel.writeDupFileDescriptor(pipeFds[1]));
        parcel.setDataPosition(0);
        owned = parcel.readFileDescriptor();
        ASSERT_GE(owned, 0);
        EXPECT_NE(pipeFds[1], owned);
        EXPECT_TRUE(sameFile(pipeFds[1], owned));
        EXPECT_TRUE(fcntl(owned, F_GETFD) & FD_CLOEXEC);
        // Reading does not hand over ownership: a second read sees the same fd.
        parcel.setDataPosition(0);
        EXPECT_EQ(owned, parcel.readFileDescriptor());
    }
    EXPECT_FALSE(fdIsOpen(owned));
    // The parcel closes only its duplicate; the caller's fd stays open and is closed at the end of
    // the test.
    EXPECT_TRUE(fdIsOpen(pipeFds[1]));

    Parcel freed;
    ASSERT_EQ(NO_ERROR, freed.writeDupFileDescriptor(pipeFds[1]));
    freed.setDataPosition(0);
    owned = freed.readFileDescriptor();
    // freeData closes the owned fd at once, without waiting for the destructor.
    freed.freeData();
    EXPECT_FALSE(fdIsOpen(owned));
    EXPECT_EQ(0u, freed.dataSize());

    Parcel bad;
    EXPECT_EQ(-EBADF, bad.writeDupFileDescriptor(-1));
    EXPECT_EQ(-EBADF, bad.errorCheck());
    close(pipeFds[0]);
    close(pipeFds[1]);
}

TEST(ParcelTest, String16LengthIsCheckedAgainstTheData) {
    struct Case {
        // Length in 16-bit units as stored in the parcel. The large values would overflow 32-bit
        // arithmetic: 2^30 units of two bytes make 2^31, too much for an int32_t.
        int32_t length;
        size_t words;
        status_t expected;
    } cases[] = {
        {std::numeric_limits<int32_t>::max(), 2, NOT_ENOUGH_DATA},
        {std::numeric_limits<int32_t>::max() / 2 + 1, 2, NOT_ENOUGH_DATA},
        {-2, 2, BAD_VALUE},
        {std::numeric_limits<int32_t>::min(), 2, BAD_VALUE},
        {4, 2, NOT_ENOUGH_DATA},  // four units fit, the terminator does not
        {3, 2, BAD_VALUE},        // fits, but the unit after the text is not zero
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        Parcel p;
        p.writeInt32(c.length);
        // Each word holds two letters "A", so there is no zero unit that could pass for a
        // terminator. Two words give 8 bytes: a length of 4 needs 10 with its terminator, and a
        // length of 3 needs exactly 8.
        for (size_t i = 0; i < c.words; ++i) p.writeInt32(0x00410041);
        p.setDataPosition(0);
        String16 s("kept");
        EXPECT_EQ(c.expected, p.readString16(&s));
        // A refused read leaves the caller's string alone and the position at the length word.
        EXPECT_EQ(String16("kept"), s);
        EXPECT_EQ(0u, p.dataPosition());
    }
}

TEST(ParcelTest, HugeLengthsAreRefusedWithoutOverflow) {
    Parcel parcel;
    parcel.writeInt32(1);
    parcel.setDataPosition(0);
    char buf[4];
    // Rounding up to a multiple of 4 adds 3, which wraps to 0 for the first two; the maximum less
    // 2 is the smallest length that does so. The third has just the top bit set and would be
    // negative if taken as signed.
    const size_t huge[] = {std::numeric_limits<size_t>::max(), std::numeric_limits<size_t>::max() - 2,
                           std::numeric_limits<size_t>::max() / 2 + 1};
    for (size_t len : huge) {
        SCOPED_TRACE(len);
        EXPECT_EQ(NOT_ENOUGH_DATA, parcel.read(buf, len));
        EXPECT_EQ(parcel.readInplace(len), nullptr);
        EXPECT_EQ(0u, parcel.dataPosition());
    }
    // Past the end and at a huge position, reads find nothing.
    parcel.setDataPosition(std::numeric_limits<size_t>::max());
    // A position past the end is held to the data size.
    EXPECT_EQ(4u, parcel.dataPosition());
    // Adding this length to position 4 gives 2^32, which is zero in 32-bit arithmetic, so a check
    // by plain 32-bit addition would let it through.
    EXPECT_EQ(parcel.readInplace(0xfffffffc), nullptr);

    Parcel writer;
    EXPECT_EQ(writer.writeInplace(std::numeric_limits<size_t>::max()), nullptr);
    EXPECT_EQ(NO_MEMORY, writer.errorCheck());
    // The buffer has only 4 bytes, so the length must be refused before anything is copied.
    EXPECT_EQ(NO_MEMORY, writer.write(buf, std::numeric_limits<size_t>::max() - 1));
    EXPECT_EQ(0u, writer.dataSize());
    EXPECT_EQ(BAD_VALUE, writer.setDataSize(std::numeric_limits<size_t>::max()));
    EXPECT_EQ(BAD_VALUE, writer.setDataCapacity(std::numeric_limits<size_t>::max()));
}

TEST(ParcelTest, FirstWriteErrorIsKept) {
    Parcel parcel;
    EXPECT_EQ(BAD_VALUE, parcel.writeCString(nullptr));
    // A later write still succeeds and returns its own status, while errorCheck keeps the first
    // failure. A run of writes can thus be checked once at its end, and freeData resets the error.
    EXPECT_EQ(NO_ERROR, parcel.writeInt32(1));
    EXPECT_EQ(BAD_VALUE, parcel.errorCheck());
    parcel.freeData();
    EXPECT_EQ(NO_ERROR, parcel.errorCheck());
}

TEST(ParcelTest, WritingInTheMiddleOverwritesInPlace) {
    Parcel parcel;
    parcel.writeInt32(1);
    parcel.writeInt32(2);
    parcel.writeInt32(3);
    parcel.setDataPosition(4);
    parcel.writeInt32(20);
    // A write before the end replaces bytes and does not cut off what follows, so the size stays
    // 12 and the third value survives.
    EXPECT_EQ(12u, parcel.dataSize());
    parcel.setDataPosition(0);
    EXPECT_EQ(1, parcel.readInt32());
    EXPECT_EQ(20, parcel.readInt32());
    EXPECT_EQ(3, parcel.readInt32());
}

}  // namespace
}  // namespace android
