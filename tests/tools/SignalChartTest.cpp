// survey's chart of signal against frequency.
#include "fmradio/SignalChart.h"

#include <gtest/gtest.h>

namespace fmradio {
namespace {

// Samples from 87.5 to 108 MHz, both ends included, in 100 kHz steps, with signal 0 where no
// station is given. A station must lie exactly on a step, or it is silently left out.
std::vector<SignalSample> band(const std::vector<std::pair<uint32_t, uint32_t>>& stations) {
    std::vector<SignalSample> samples;
    for (uint32_t kHz = 87500; kHz <= 108000; kHz += 100) {
        uint32_t signal = 0;
        for (const auto& [at, strength] : stations) {
            if (at == kHz) signal = strength;
        }
        samples.push_back({kHz, signal, false});
    }
    return samples;
}

TEST(SignalChartTest, ShowsEachStationAsAColumnScaledToTheStrongest) {
    // 206 channels in 34 columns: seven a column, each the strongest of them.
    const std::string chart = signalChart(band({{88900, 40000}, {101800, 10000}}), {88900}, 0, 60, 4);
    // At seven channels a column, 88.9 MHz is channel 14, so column 2, and 101.8 MHz is channel
    // 143, so column 20. The strongest fills all four rows and 10000 of 40000 fills one; the top
    // label is 40000 of 65535, 61%.
    EXPECT_EQ(chart,
              "Signal\n"
              "    61% |  #\n"
              "        |  #\n"
              "        |  #\n"
              "        |  #                 #\n"
              "     0% +------------------------------\n"
              "           ^                             stations\n"
              "         88    92    96   100   104   108 MHz\n")
        << chart;
}

TEST(SignalChartTest, DrawsTheSeekThresholdSoThatWeakerStationsStandOut) {
    // The threshold is half the strongest signal, so its line runs through the second of four
    // rows, labelled 31% (30.5 rounded).
    const std::string chart = signalChart(band({{88900, 40000}, {101800, 10000}}), {}, 20000, 60, 4);
    // The weak station stays below it.
    EXPECT_NE(chart.find("    31% |--#---------------------------  seek threshold\n"
                         "        |  #                 #\n"
                         "     0% +"),
              std::string::npos)
        << chart;
    // No station found, no line of marks.
    EXPECT_EQ(chart.find("stations"), std::string::npos) << chart;
}

TEST(SignalChartTest, FitsTheWidthItIsGiven) {
    const std::string chart = signalChart(band({{93300, 55000}}), {93300}, 15000, 80, 12);
    size_t start = 0;
    // Measures each line without its newline, so exactly 80 characters still fit.
    for (size_t end; (end = chart.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LE(end - start, 80u) << chart.substr(start, end - start);
    // Without samples there is no chart at all, not even the axis or the threshold.
    EXPECT_EQ(signalChart({}, {}, 15000, 80, 12), "");
}

}  // namespace
}  // namespace fmradio
