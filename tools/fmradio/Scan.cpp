#include "fmradio/Scan.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "fmradio/Frequency.h"
#include "fmradio/Presets.h"
#include "fmradio/StationTable.h"

namespace fmradio {
namespace {

// Enough for PS and a full RadioText to come twice, as they must to be
// shown (SegmentedText.h), where a station sends a RadioText segment in
// every other group at the nominal rate of RDS: 2.8 s a round.
constexpr std::chrono::seconds kRdsListenTime{6};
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
    unsigned rows() const { return mRows; }
    void end(const char* after) {
        mPrinter.text(std::to_string(mRows) + (mRows == 1 ? " station found" : " stations found") +
                      after);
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

bool hasStation(const std::vector<Station>& stations, uint32_t kHz) {
    return std::any_of(stations.begin(), stations.end(),
                       [kHz](const Station& s) { return s.frequencyKHz == kHz; });
}

Station notReadYet(uint32_t kHz, std::optional<Reception> reception) {
    Station station{kHz, {}, reception, false};
    return station;
}

// The tuner's own seek, up from the band's start, until it comes back to a
// station it found; false in `works` where its first seek was refused,
// failed or did not move.
Status searchBySeeking(Session& session, std::vector<Station>* stations, bool* works) {
    Printer& printer = session.printer();
    *works = true;
    for (unsigned seeks = 0; seeks < kMaxSeeks; ++seeks) {
        std::optional<uint32_t> kHz;
        if (Status status = session.hardwareSeek(true, &kHz); !status.isOk()) return status;
        if (!kHz) {
            *works = !stations->empty();
            return Status::ok();
        }
        if (hasStation(*stations, *kHz)) break;
        stations->push_back(notReadYet(*kHz, session.reception()));
        printer.progress("Searching: " + formatFrequency(*kHz) + " (" +
                         std::to_string(stations->size()) + " found)");
    }
    return Status::ok();
}

// Tunes to the band's start and finds its stations, by the tuner's seek
// where that works, else by signal; `stations` in the order found, each
// with the reception the tuner reported on it.
Status search(Session& session, std::vector<Station>* stations) {
    Printer& printer = session.printer();
    printer.progress("Searching from " + formatFrequency(kBandLowKHz) + " ...");
    if (Status status = session.tune(kBandLowKHz); !status.isOk()) return status;
    if (!session.searchesBySignal()) {
        bool works = true;
        if (Status status = searchBySeeking(session, stations, &works); !status.isOk()) return status;
        if (!works) session.searchBySignal();
    }
    if (session.searchesBySignal()) {
        Status status = session.scanBySignal(
            [&](const FoundStation& found) {
                stations->push_back(notReadYet(found.frequencyKHz, found.reception));
            },
            [&](uint32_t kHz) {
                printer.progress("Searching by signal: " + formatFrequency(kHz) + " (" +
                                 std::to_string(stations->size()) + " found)");
            });
        if (!status.isOk()) return status;
    }
    if (stations->empty()) return Status::failed("no stations found");
    return Status::ok();
}

// What the scan found and read, printed as it ends: a search stopped before
// its end keeps what it found, a reading of RDS stopped keeps the stations
// not read yet, each saying so.
Status readStations(Session& session, const Command& command, std::vector<Station> found, Status status,
                    Table* table) {
    Printer& printer = session.printer();
    if (!status.isOk() || command.quick) {
        printer.endProgress();
        for (const Station& station : found) table->add(station);
        return status;
    }
    if (!session.settings().rdsOn) status = session.setRds(true);
    size_t read = 0;
    for (; status.isOk() && read < found.size(); ++read) {
        Station station = found[read];
        const uint32_t kHz = station.frequencyKHz;
        printer.progress("Reading RDS: " + formatFrequency(kHz) + " (" + std::to_string(read + 1) +
                         " of " + std::to_string(found.size()) + ")");
        const unsigned resetsBefore = session.receiver().resets();
        status = session.tune(kHz);
        if (status.isOk()) status = listen(session, resetsBefore, &station.rds);
        printer.endProgress();
        if (!status.isOk()) break;
        station.rdsRead = true;
        table->add(station);
    }
    for (; read < found.size(); ++read) table->add(found[read]);
    return status;
}

}  // namespace

Status scanBand(Session& session, const Command& command) {
    Printer& printer = session.printer();
    const uint32_t before = session.tunedFrequency();
    Table table(printer);
    std::vector<Station> found;
    Status status = search(session, &found);
    std::sort(found.begin(), found.end(),
              [](const Station& a, const Station& b) { return a.frequencyKHz < b.frequencyKHz; });
    status = readStations(session, command, std::move(found), status, &table);
    if (table.rows() != 0 || status.isOk())
        table.end(status.isOk() ? "" : " before the scan was stopped");
    // Back where the radio was, also after a Ctrl-C.
    if (before != 0 && session.radio().binder()->isBinderAlive()) {
        const Status back = session.tune(before);
        if (status.isOk()) status = back;
    }
    if (status.isOk() && command.save) return save(printer, command, table.stations());
    return status;
}

}  // namespace fmradio
