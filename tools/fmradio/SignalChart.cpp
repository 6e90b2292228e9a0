/*
 * Draws the samples as text, row by row from the top, in the order given. Neighbouring samples are
 * first merged into columns by their maximum; bars, station marks and MHz labels then all place
 * sample i at column i / perColumn, which keeps them aligned.
 */
#include "fmradio/SignalChart.h"

#include <algorithm>

#include "fmradio/ServiceState.h"

namespace fmradio {
namespace {

constexpr size_t kAxisWidth = 9;  // "    55% |"
constexpr char kThresholdNote[] = "  seek threshold";
// Beyond the columns: the threshold's note, or the last label and " MHz".
constexpr size_t kRightMargin = sizeof kThresholdNote;
constexpr uint32_t kLabelEveryKHz = 2000;

// Right-aligned to 7 characters, the axis width without " |": "55%" gets 4 spaces. The min keeps
// the unsigned subtraction from wrapping.
std::string axisLabel(uint32_t signal) {
    const std::string percent = std::to_string(signalPercent(signal)) + "%";
    return std::string(kAxisWidth - 2 - std::min(percent.size(), kAxisWidth - 2), ' ') + percent;
}

}  // namespace

std::string signalChart(const std::vector<SignalSample>& samples,
                        const std::vector<uint32_t>& stationsKHz, uint32_t threshold, size_t width,
                        size_t height) {
    // Also guards the arithmetic below: the width left for columns cannot wrap, and neither
    // samples nor height is 0.
    if (samples.empty() || width <= kAxisWidth + kRightMargin + 8 || height < 2) return "";
    const size_t columns = std::min(samples.size(), width - kAxisWidth - kRightMargin);
    // Both divisions round up. 206 samples at width 80 have 54 columns to use: 4 samples go in
    // each, which fills 52.
    const size_t perColumn = (samples.size() + columns - 1) / columns;
    const size_t used = (samples.size() + perColumn - 1) / perColumn;
    std::vector<uint32_t> strongest(used, 0);
    for (size_t i = 0; i < samples.size(); ++i)
        strongest[i / perColumn] = std::max(strongest[i / perColumn], samples[i].signal);
    uint32_t top = *std::max_element(strongest.begin(), strongest.end());
    // Counting the threshold in keeps its row on the chart; the 1 avoids a division by 0 when all
    // is 0.
    top = std::max({top, threshold, 1u});

    // Row r (from the top, 0) shows the signals at or above its level.
    const auto level = [&](size_t row) {
        // Rounded up, so the lowest level is at least 1 and a signal of 0 draws no bar.
        return static_cast<uint32_t>((static_cast<uint64_t>(top) * (height - row) + height - 1) /
                                     height);
    };
    // With threshold 13000, top 40000 and height 10, 3.25 rounds up to 4, giving row 6 with level
    // 16000: a bar reaching the row is at or above the threshold. Threshold 0 gives a row never
    // drawn.
    const size_t thresholdRow =
        threshold == 0
            ? height
            : static_cast<size_t>(height - (static_cast<uint64_t>(threshold) * height + top - 1) / top);
    std::string chart = "Signal\n";
    for (size_t row = 0; row < height; ++row) {
        const bool thresholdHere = row == thresholdRow;
        std::string line = row == 0        ? axisLabel(top)
                           : thresholdHere ? axisLabel(threshold)
                                           : std::string(kAxisWidth - 2, ' ');
        line += " |";
        for (uint32_t signal : strongest)
            line += signal >= level(row) ? '#' : thresholdHere ? '-' : ' ';
        if (thresholdHere) line += kThresholdNote;
        while (!line.empty() && line.back() == ' ') line.pop_back();
        chart += line + "\n";
    }
    chart += axisLabel(0) + " +" + std::string(used, '-') + "\n";
    std::string marks(used, ' ');
    for (size_t i = 0; i < samples.size(); ++i) {
        for (uint32_t kHz : stationsKHz) {
            if (samples[i].frequencyKHz == kHz) marks[i / perColumn] = '^';
        }
    }
    if (!stationsKHz.empty()) chart += std::string(kAxisWidth, ' ') + marks + "  stations\n";
    // The MHz below the column that holds each whole even MHz.
    std::string labels(kAxisWidth + used + 4, ' ');
    size_t free = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        const uint32_t kHz = samples[i].frequencyKHz;
        if (kHz % kLabelEveryKHz != 0) continue;
        const size_t at = kAxisWidth + i / perColumn;
        const std::string mhz = std::to_string(kHz / 1000);
        // Skips a label that would come within two spaces of the last: "100" at 20 leaves 25 as
        // the next free place.
        if (at < free || at + mhz.size() > labels.size()) continue;
        labels.replace(at, mhz.size(), mhz);
        free = at + mhz.size() + 2;
    }
    while (!labels.empty() && labels.back() == ' ') labels.pop_back();
    chart += labels + " MHz\n";
    return chart;
}

}  // namespace fmradio
