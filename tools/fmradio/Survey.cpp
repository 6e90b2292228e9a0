/*
 * Runs the session's scan by signal and keeps what its callbacks report: a sample for each channel
 * read and the frequency of each station found. The samples go out as results while the scan runs,
 * and the chart is drawn from both lists after it has ended, even if it ended early.
 */
#include "fmradio/Survey.h"

#include <vector>

#include "fmradio/Frequency.h"
#include "fmradio/SignalChart.h"

namespace fmradio {
namespace {

constexpr size_t kChartHeight = 12;
constexpr size_t kDefaultWidth = 80;

}  // namespace

Status surveyBand(Session& session) {
    Printer& printer = session.printer();
    const uint32_t before = session.settings().frequencyKHz;
    std::vector<SignalSample> samples;
    std::vector<uint32_t> stations;
    Status status = session.scanBySignal(
        [&](const FoundStation& station) { stations.push_back(station.frequencyKHz); },
        [&](uint32_t kHz) { printer.progress("Surveying " + formatFrequency(kHz)); },
        [&](uint32_t kHz, const Reception& reception) {
            samples.push_back({kHz, reception.signal, reception.stereo});
            // The text form is empty because people get the chart instead.
            printer.result(JsonObject()
                               .str("type", "survey")
                               .num("frequency_khz", kHz)
                               .num("signal", reception.signal)
                               .num("signal_percent", signalPercent(reception.signal))
                               .boolean("stereo", reception.stereo),
                           "");
        });
    printer.endProgress();
    const size_t width = printer.width() != 0 ? printer.width() : kDefaultWidth;
    // A threshold the service does not say is left out of the chart.
    uint32_t threshold = 0;
    if (!session.seekThreshold(&threshold).isOk()) threshold = 0;
    if (!samples.empty()) printer.text(signalChart(samples, stations, threshold, width, kChartHeight));
    // An interrupted survey still tunes back, a failed one does not, and 0 means there was no
    // frequency to return to. A failure to tune back replaces only an ok status, so an
    // interruption keeps its own exit code.
    if (before != 0 && status.code != Status::Code::Failed) {
        if (Status back = session.tune(before); !back.isOk() && status.isOk()) status = back;
    }
    return status;
}

}  // namespace fmradio
