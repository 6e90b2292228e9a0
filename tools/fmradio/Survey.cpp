#include "fmradio/Survey.h"

#include <cstdlib>
#include <vector>

#include "fmradio/Frequency.h"
#include "fmradio/SignalChart.h"

namespace fmradio {
namespace {

constexpr size_t kChartHeight = 12;
constexpr size_t kDefaultWidth = 80;

uint32_t seekThreshold(const Session& session) {
    StateLines lines;
    if (!session.serviceState(&lines).isOk()) return 0;
    const std::string* value = findState(lines, "seekRssiThreshold");
    if (value == nullptr) return 0;
    const long threshold = std::strtol(value->c_str(), nullptr, 10);
    return threshold > 0 && threshold <= 65535 ? static_cast<uint32_t>(threshold) : 0;
}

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
    if (!samples.empty())
        printer.text(signalChart(samples, stations, seekThreshold(session), width, kChartHeight));
    if (before != 0 && status.code != Status::Code::Failed) {
        if (Status back = session.tune(before); !back.isOk() && status.isOk()) status = back;
    }
    return status;
}

}  // namespace fmradio
