// Text from the air and from the service made safe to show, and aligned.
#include "fmradio/Text.h"

#include <gtest/gtest.h>

namespace fmradio {
namespace {

// U+FFFD in UTF-8: three bytes, one character on the screen.
constexpr char kReplacement[] = "\xEF\xBF\xBD";

TEST(PrintableTest, KeepsValidUtf8) {
    EXPECT_EQ(printable("RADIO 1"), "RADIO 1");
    EXPECT_EQ(printable("K\xC3\xBCnstler \xE2\x82\xAC"), "K\xC3\xBCnstler \xE2\x82\xAC");
}

// Only the control byte itself is replaced. What follows ESC, "[2J", stays as ordinary text,
// because without its ESC a terminal does not take it for a command.
TEST(PrintableTest, ReplacesWhatCouldDriveATerminal) {
    // An escape sequence, a carriage return, a bell and DEL.
    EXPECT_EQ(printable("A\x1B[2JB\rC\aD\x7F"), std::string("A") + kReplacement + "[2JB" +
                                                    kReplacement + "C" + kReplacement + "D" +
                                                    kReplacement);
}

// Each byte of a malformed sequence gets its own replacement, so the count of replacements equals
// the count of bad bytes: two for the overlong form, three for the surrogate.
TEST(PrintableTest, ReplacesInvalidUtf8ByteByByte) {
    const std::string replaced = std::string(kReplacement);
    EXPECT_EQ(printable("\xFF"), replaced);
    EXPECT_EQ(printable("a\xC3"), "a" + replaced);                         // cut short
    EXPECT_EQ(printable("\xC0\xAF"), replaced + replaced);                 // overlong '/'
    EXPECT_EQ(printable("\xED\xA0\x80"), replaced + replaced + replaced);  // a surrogate
    // Would decode to U+110000, one past the last code point, U+10FFFF.
    EXPECT_EQ(printable("\xF4\x90\x80\x80"), replaced + replaced + replaced + replaced);
    // The length is given because a string built from the bare literal would end at the NUL.
    EXPECT_EQ(printable(std::string("a\0b", 3)), "a" + replaced + "b");
}

// `name` becomes part of the test's name, so it must be unique and hold only letters and digits.
struct ControlCase {
    const char* name;
    const char* text;
    const char* shown;
};

// GoogleTest calls this to describe a parameter. Giving the name keeps the raw control characters
// of `text` out of the test's own output.
void PrintTo(const ControlCase& c, std::ostream* os) {
    *os << c.name;
}

class ControlCharacterTest : public testing::TestWithParam<ControlCase> {};

// Controls beyond C0 that a terminal acts on, each replaced by one U+FFFD;
// the printable characters around them stay.
TEST_P(ControlCharacterTest, IsReplaced) {
    EXPECT_EQ(printable(GetParam().text), GetParam().shown);
}

// The cases sit at the edges of the replaced ranges: U+0080 and U+009F for C1, U+202A and U+202E
// for the embeddings and overrides, U+2066 and U+2069 for the isolates. Literals are split after
// an escape such as \x9B because a hex escape takes in every hex digit that follows, and would
// swallow the 2 of "2J".
INSTANTIATE_TEST_SUITE_P(
    TextFromTheAir, ControlCharacterTest,
    testing::Values(ControlCase{"FirstC1", "a\xC2\x80z", "a\xEF\xBF\xBDz"},
                    ControlCase{"Csi",
                                "P\xC2\x9B"
                                "2J",
                                "P\xEF\xBF\xBD"
                                "2J"},
                    ControlCase{"Osc",
                                "\xC2\x9D"
                                "0;title\xC2\x9C",
                                "\xEF\xBF\xBD"
                                "0;title\xEF\xBF\xBD"},
                    ControlCase{"LastC1", "\xC2\x9F", "\xEF\xBF\xBD"},
                    ControlCase{"LeftToRightEmbedding", "\xE2\x80\xAAx", "\xEF\xBF\xBDx"},
                    ControlCase{"RightToLeftOverride", "txt.\xE2\x80\xAEgpj", "txt.\xEF\xBF\xBDgpj"},
                    ControlCase{"LeftToRightIsolate", "\xE2\x81\xA6x", "\xEF\xBF\xBDx"},
                    ControlCase{"PopDirectionalIsolate", "x\xE2\x81\xA9", "x\xEF\xBF\xBD"},
                    // Their neighbours are text: NBSP, the Latin-1 letters, the dash and
                    // the word joiner (U+2060) before the isolates.
                    ControlCase{"NoBreakSpace", "a\xC2\xA0z", "a\xC2\xA0z"},
                    ControlCase{"LatinLetter", "\xC3\xA9", "\xC3\xA9"},
                    ControlCase{"BeforeTheEmbeddings", "\xE2\x80\xA9", "\xE2\x80\xA9"},
                    ControlCase{"AfterTheOverrides", "\xE2\x80\xAF", "\xE2\x80\xAF"},
                    ControlCase{"WordJoiner", "\xE2\x81\xA0", "\xE2\x81\xA0"},
                    ControlCase{"AfterTheIsolates", "\xE2\x81\xAA", "\xE2\x81\xAA"}),
    [](const testing::TestParamInfo<ControlCase>& info) { return std::string(info.param.name); });

// The name has 8 characters in 9 bytes. Padding counted in bytes would add one blank too few after
// "K\xC3\xBC". Text already wider than the column, like the six characters of "108.05" in 5, comes
// back whole: padding does not cut.
TEST(WidthTest, CountsCharactersNotBytes) {
    EXPECT_EQ(displayWidth("K\xC3\xBCnstler"), 8u);
    EXPECT_EQ(padRight("K\xC3\xBC", 4), "K\xC3\xBC  ");
    EXPECT_EQ(padLeft("88.1", 5), " 88.1");
    EXPECT_EQ(padLeft("108.05", 5), "108.05");
}

// RDS sends a PS as eight characters, filled up with blanks. Only those at the end go, so the one
// inside "POP 889" stays, and a name of nothing but blanks becomes empty.
TEST(WidthTest, TrimsRdsPadding) {
    EXPECT_EQ(trimRight("POP 889 "), "POP 889");
    EXPECT_EQ(trimRight("        "), "");
}

}  // namespace
}  // namespace fmradio
