// Frequencies as people write them, and as fmradio prints them.
#include "fmradio/Frequency.h"

#include <gtest/gtest.h>

namespace fmradio {
namespace {

struct Accepted {
    const char* text;
    uint32_t kHz;
};

// Test names show the case, not its bytes.
void PrintTo(const Accepted& p, std::ostream* os) {
    *os << "'" << p.text << "'";
}

class FrequencyAcceptedTest : public testing::TestWithParam<Accepted> {};

TEST_P(FrequencyAcceptedTest, Parses) {
    uint32_t kHz = 0;
    std::string error;
    ASSERT_TRUE(parseFrequency(GetParam().text, &kHz, &error)) << error;
    EXPECT_EQ(kHz, GetParam().kHz);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, FrequencyAcceptedTest,
    testing::Values(Accepted{"98.1", 98100}, Accepted{"98.1MHz", 98100}, Accepted{"98.1 MHz", 98100},
                    Accepted{"98.1mhz", 98100}, Accepted{" 98.1 ", 98100}, Accepted{"98100kHz", 98100},
                    Accepted{"98100 KHZ", 98100}, Accepted{"98100", 98100}, Accepted{"98", 98000},
                    Accepted{"100.05", 100050}, Accepted{"100.062", 100062}, Accepted{"98.1000", 98100},
                    Accepted{"98100.0kHz", 98100}, Accepted{"87.5", 87500}, Accepted{"108", 108000},
                    Accepted{"108000kHz", 108000}, Accepted{"88.9M", 88900}, Accepted{"88900k", 88900},
                    Accepted{"88,9", 88900}, Accepted{"88,9 MHz", 88900}));

struct Rejected {
    const char* text;
    const char* error;
};

// Test names show the case, not its bytes.
void PrintTo(const Rejected& p, std::ostream* os) {
    *os << "'" << p.text << "'";
}

class FrequencyRejectedTest : public testing::TestWithParam<Rejected> {};

TEST_P(FrequencyRejectedTest, SaysWhy) {
    uint32_t kHz = 12345;
    std::string error;
    ASSERT_FALSE(parseFrequency(GetParam().text, &kHz, &error));
    EXPECT_EQ(error, GetParam().error);
    EXPECT_EQ(kHz, 12345u);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, FrequencyRejectedTest,
    testing::Values(
        Rejected{"", "no frequency given (write it as 98.1, 98.1MHz or 98100kHz)"},
        Rejected{"abc", "'abc' is not a frequency (write it as 98.1, 98.1MHz or 98100kHz)"},
        Rejected{"98.1GHz", "'98.1GHz' is not a frequency (write it as 98.1, 98.1MHz or 98100kHz)"},
        Rejected{"88,9.1", "'88,9.1' is not a frequency (write it as 98.1, 98.1MHz or 98100kHz)"},
        Rejected{"98.", "'98.' is not a frequency (write it as 98.1, 98.1MHz or 98100kHz)"},
        Rejected{".5", "'.5' is not a frequency (write it as 98.1, 98.1MHz or 98100kHz)"},
        Rejected{"-98.1", "'-98.1' is not a frequency (write it as 98.1, 98.1MHz or 98100kHz)"},
        Rejected{"98.1.2", "'98.1.2' is not a frequency (write it as 98.1, 98.1MHz or 98100kHz)"},
        Rejected{"9 8", "'9 8' is not a frequency (write it as 98.1, 98.1MHz or 98100kHz)"},
        Rejected{"87.4", "'87.4' is outside the FM band (87.5 to 108 MHz)"},
        Rejected{"108.001", "'108.001' is outside the FM band (87.5 to 108 MHz)"},
        Rejected{"108001", "'108001' is outside the FM band (87.5 to 108 MHz)"},
        Rejected{"0", "'0' is outside the FM band (87.5 to 108 MHz)"},
        Rejected{"99999999999999999999",
                 "'99999999999999999999' is outside the FM band (87.5 to 108 MHz)"},
        Rejected{"98.1234", "'98.1234' is finer than 1 kHz"},
        Rejected{"98100.5kHz", "'98100.5kHz' is finer than 1 kHz"}));

TEST(FrequencyFormatTest, ShowsMHzWithTheDecimalsNeeded) {
    EXPECT_EQ(formatFrequency(98100), "98.1 MHz");
    EXPECT_EQ(formatFrequency(100050), "100.05 MHz");
    EXPECT_EQ(formatFrequency(100062), "100.062 MHz");
    EXPECT_EQ(formatFrequency(100000), "100.0 MHz");
    EXPECT_EQ(formatFrequency(87500), "87.5 MHz");
}

}  // namespace
}  // namespace fmradio
