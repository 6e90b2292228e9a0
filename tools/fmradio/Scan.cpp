#include "fmradio/Scan.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "fmradio/Frequency.h"
#include "fmradio/Presets.h"
#include "fmradio/StationTable.h"

namespace fmradio {
namespace {

// Enough for PS and a full RadioText at the nominal rate of RDS.
constexpr std::chrono::seconds kRdsListenTime{4};
// A station that has sent no RDS group in this time sends none: at the
// nominal rate of about 11 groups a second, one comes within a tenth.
constexpr std::chrono::milliseconds kNoRdsTime{1000};
// Nor a RadioText when none of this many groups was one: stations send a
// 2A group at least every few groups while they have a text.
constexpr unsigned kGroupsWithoutRadioText = 16;
// More seeks than the band has 100 kHz channels: a tuner that never comes
// back to a station it found cannot keep the scan going for ever.
constexpr unsigned kMaxSeeks = (kBandHighKHz - kBandLowKHz) / 100 + 1;

// Reads RDS of the station just tuned until PS and RadioText are complete
// (or PS, where the station turns out to send no RadioText), the station
// turns out to send no RDS, or the time is up. The service resets
// the RDS state as it tunes; what came before that reset belongs to the
// previous station.
Status listen(Session& session, unsigned resetsBefore, RdsInfo* rds) {
    Receiver& receiver = session.receiver();
    const auto start = Inbox::Clock::now();
    const auto deadline = start + kRdsListenTime;
    for (;;) {
        const bool fresh = receiver.resets() > resetsBefore;
        const bool noRadioText = receiver.radioTextGroupsSinceReset() == 0 &&
                                 receiver.groupsSinceReset() >= kGroupsWithoutRadioText;
        if (fresh && !receiver.rds().ps.empty() && (!receiver.rds().radioText.empty() || noRadioText))
            break;
        const bool silent = !fresh || receiver.groupsSinceReset() == 0;
        const auto until = silent ? std::min(deadline, start + kNoRdsTime) : deadline;
        std::optional<Item> item = session.radio().next(until, false);
        if (!item) break;
        if (item->kind == Item::Kind::Interrupt) return Status::interrupted(item->value);
        if (item->kind == Item::Kind::ServiceDied)
            return Status::failed("the FM radio service has gone away");
    }
    *rds = receiver.resets() > resetsBefore ? receiver.rds() : RdsInfo();
    return Status::ok();
}

// The table as it grows: the header before the first row, a count at the end.
class Table {
public:
    explicit Table(Printer& printer) : mPrinter(printer), mWidth(printer.width()) {}

    void add(const Station& station) {
        if (mRows++ == 0) mPrinter.text(stationHeader());
        mPrinter.result(stationJson(station), stationRow(station, mWidth));
        mStations.push_back(station);
    }
    const std::vector<Station>& stations() const { return mStations; }
    void end(const char* after) {
        mPrinter.text(std::to_string(mRows) + (mRows == 1 ? " station found" : " stations found") + after);
    }

private:
    Printer& mPrinter;
    const size_t mWidth;
    unsigned mRows = 0;
    std::vector<Station> mStations;
};

Status save(Printer& printer, const Command& command, const std::vector<Station>& stations) {
    const std::string path = command.saveTo.empty() ? defaultPresetsPath() : command.saveTo;
    if (path.empty()) return Status::failed("no file to save the presets to: HOME is not set");
    if (Status status = savePresets(path, stations); !status.isOk()) return status;
    printer.result(JsonObject().str("type", "saved").str("path", path).num("presets", stations.size()),
                   "Saved " + std::to_string(stations.size()) + " presets to " + path);
    return Status::ok();
}

// Tunes to the band's start and seeks up until the search comes back to a
// station it found; `found` in the order found.
Status search(Session& session, std::vector<uint32_t>* found) {
    Printer& printer = session.printer();
    printer.progress("Searching from " + formatFrequency(kBandLowKHz) + " ...");
    if (Status status = session.tune(kBandLowKHz); !status.isOk()) return status;
    for (unsigned seeks = 0; seeks < kMaxSeeks; ++seeks) {
        uint32_t kHz = 0;
        Status status = session.seek(true, &kHz);
        if (!status.isOk()) return found->empty() && status.code == Status::Code::Failed
                                       ? Status::failed("no stations found")
                                       : status;
        if (std::find(found->begin(), found->end(), kHz) != found->end()) break;
        found->push_back(kHz);
        printer.progress("Searching: " + formatFrequency(kHz) + " (" + std::to_string(found->size()) +
                         " found)");
    }
    return Status::ok();
}

}  // namespace

Status scanBand(Session& session, const Command& command) {
    const bool quick = command.quick;
    Printer& printer = session.printer();
    Table table(printer);
    std::vector<uint32_t> found;
    Status status = search(session, &found);
    std::sort(found.begin(), found.end());
    if (!status.isOk() || quick) {
        // What the search found is kept, also when it was stopped.
        printer.endProgress();
        for (uint32_t kHz : found) table.add(Station{kHz, {}});
        if (!found.empty() || status.isOk()) table.end(status.isOk() ? "" : " before the scan was stopped");
        if (status.isOk() && command.save) return save(printer, command, table.stations());
        return status;
    }

    if (!session.settings().rdsOn) status = session.setRds(true);
    size_t read = 0;
    for (; status.isOk() && read < found.size(); ++read) {
        const uint32_t kHz = found[read];
        printer.progress("Reading RDS: " + formatFrequency(kHz) + " (" + std::to_string(read + 1) +
                         " of " + std::to_string(found.size()) + ")");
        const unsigned resetsBefore = session.receiver().resets();
        Station station{kHz, {}};
        status = session.tune(kHz);
        if (status.isOk()) status = listen(session, resetsBefore, &station.rds);
        printer.endProgress();
        if (status.isOk()) table.add(station);
    }
    table.end(status.isOk() ? "" : " before the scan was stopped");
    if (status.isOk() && command.save) return save(printer, command, table.stations());
    return status;
}

}  // namespace fmradio
