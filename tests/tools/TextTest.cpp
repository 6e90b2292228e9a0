// Text from the air and from the service made safe to show, and aligned.
#include "fmradio/Text.h"

#include <gtest/gtest.h>

namespace fmradio {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

TEST(PrintableTest, KeepsValidUtf8) {
    EXPECT_EQ(printable("RADIO 1"), "RADIO 1");
    EXPECT_EQ(printable("K\xC3\xBCnstler \xE2\x82\xAC"), "K\xC3\xBCnstler \xE2\x82\xAC");
}

TEST(PrintableTest, ReplacesWhatCouldDriveATerminal) {
    // An escape sequence, a carriage return, a bell and DEL.
    EXPECT_EQ(printable("A\x1B[2JB\rC\aD\x7F"),
              std::string("A") + kReplacement + "[2JB" + kReplacement + "C" + kReplacement + "D" +
                  kReplacement);
}

TEST(PrintableTest, ReplacesInvalidUtf8ByteByByte) {
    const std::string replaced = std::string(kReplacement);
    EXPECT_EQ(printable("\xFF"), replaced);
    EXPECT_EQ(printable("a\xC3"), "a" + replaced);                    // cut short
    EXPECT_EQ(printable("\xC0\xAF"), replaced + replaced);           // overlong '/'
    EXPECT_EQ(printable("\xED\xA0\x80"), replaced + replaced + replaced);  // a surrogate
    EXPECT_EQ(printable("\xF4\x90\x80\x80"), replaced + replaced + replaced + replaced);
    EXPECT_EQ(printable(std::string("a\0b", 3)), "a" + replaced + "b");
}

TEST(WidthTest, CountsCharactersNotBytes) {
    EXPECT_EQ(displayWidth("K\xC3\xBCnstler"), 8u);
    EXPECT_EQ(padRight("K\xC3\xBC", 4), "K\xC3\xBC  ");
    EXPECT_EQ(padLeft("88.1", 5), " 88.1");
    EXPECT_EQ(padLeft("108.05", 5), "108.05");
}

TEST(WidthTest, TrimsRdsPadding) {
    EXPECT_EQ(trimRight("POP 889 "), "POP 889");
    EXPECT_EQ(trimRight("        "), "");
}

}  // namespace
}  // namespace fmradio
