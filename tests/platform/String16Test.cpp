/*
 * Checks the 16-bit string and its narrowing to String8: construction from bytes and from code
 * units, explicit lengths, null sources, ordering and the replacement of characters that do not
 * fit.
 */
#include <utils/String16.h>

#include <gtest/gtest.h>

namespace android {
namespace {

TEST(String16Test, WidensEachByteOfText) {
    const String16 s("olvane.IFMRadioClient");
    ASSERT_EQ(s.size(), 21u);
    EXPECT_EQ(s.c_str()[0], u'o');
    EXPECT_EQ(s.c_str()[21], u'\0');
    EXPECT_EQ(std::u16string(s.c_str()), u"olvane.IFMRadioClient");
    // Where char is signed this byte is negative, and widening it directly would give 0xffe9
    // instead of 0xe9.
    const char high[] = "\xe9";
    EXPECT_EQ(String16(high).c_str()[0], char16_t{0xe9});
}

TEST(String16Test, LengthLimitedAndNullSources) {
    EXPECT_EQ(String16("abcdef", 3), String16("abc"));
    const char withNul[] = {'a', '\0', 'b'};
    // A given length wins over an embedded NUL, so all three units are kept.
    EXPECT_EQ(String16(withNul, 3).size(), 3u);
    EXPECT_EQ(String16(static_cast<const char*>(nullptr)).size(), 0u);
    EXPECT_EQ(String16(u"xyz", 2), String16("xy"));
}

TEST(String16Test, ComparesByCodeUnits) {
    EXPECT_EQ(String16("abc"), String16(u"abc", 3));
    EXPECT_NE(String16("abc"), String16("abd"));
    EXPECT_NE(String16("ab"), String16("abc"));
    // A string that is a prefix of another sorts before it.
    EXPECT_TRUE(String16("ab") < String16("abc"));
    EXPECT_TRUE(String16("abc") < String16("abd"));
}

TEST(String16Test, String8NarrowsAndMarksNonAscii) {
    const char16_t units[] = {u'F', u'M', 0x00e9, 0x263a, u'!'};
    EXPECT_STREQ(String8(String16(units, 5)).c_str(), "FM?" "?!");
    EXPECT_EQ(String8(String16("fmradioservice")), String8("fmradioservice"));
    EXPECT_STREQ(String8(static_cast<const char*>(nullptr)).c_str(), "");
}

}  // namespace
}  // namespace android
