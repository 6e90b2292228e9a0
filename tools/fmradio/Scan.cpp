#include "fmradio/Scan.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "fmradio/Frequency.h"
#include "fmradio/StationTable.h"

namespace fmradio {
namespace {

// Enough for PS and a full RadioText at the nominal rate of RDS.
constexpr std::chrono::seconds kRdsListenTime{4};
// More seeks than the band has 100 kHz channels: a tuner that never comes
// back to a station it found cannot keep the scan going for ever.
constexpr unsigned kMaxSeeks = (kBandHighKHz - kBandLowKHz) / 100 + 1;

// Reads RDS of the station just tuned until PS and RadioText are complete
// or the time is up. The service resets the RDS state as it tunes; what
// came before that reset belongs to the previous station.
Status listen(Session& session, unsigned resetsBefore, RdsInfo* rds) {
    Receiver& receiver = session.receiver();
    const auto deadline = Inbox::Clock::now() + kRdsListenTime;
    for (;;) {
        const bool fresh = receiver.resets() > resetsBefore;
        if (fresh && !receiver.rds().ps.empty() && !receiver.rds().radioText.empty()) break;
        std::optional<Item> item = session.radio().next(deadline, false);
        if (!item) break;
        if (item->kind == Item::Kind::Interrupt) return Status::interrupted(item->value);
        if (item->kind == Item::Kind::ServiceDied)
            return Status::failed("the FM radio service has gone away");
    }
    *rds = receiver.resets() > resetsBefore ? receiver.rds() : RdsInfo();
    return Status::ok();
}

}  // namespace

Status scanBand(Session& session) {
    Printer& printer = session.printer();
    Radio& radio = session.radio();
    printer.progress("Searching from " + formatFrequency(kBandLowKHz) + " ...");
    if (Status status = session.tune(kBandLowKHz); !status.isOk()) return status;
    std::vector<uint32_t> found;
    for (unsigned seeks = 0; seeks < kMaxSeeks; ++seeks) {
        uint32_t kHz = 0;
        if (Status status = radio.seek(true, &kHz); !status.isOk()) return status;
        if (std::find(found.begin(), found.end(), kHz) != found.end()) break;
        found.push_back(kHz);
        printer.progress("Searching: " + formatFrequency(kHz) + " (" + std::to_string(found.size()) +
                         " found)");
    }
    std::sort(found.begin(), found.end());

    if (Status status = session.setRds(true); !status.isOk()) return status;
    std::vector<Station> stations;
    for (uint32_t kHz : found) {
        printer.progress("Reading RDS: " + formatFrequency(kHz) + " (" +
                         std::to_string(stations.size() + 1) + " of " + std::to_string(found.size()) +
                         ")");
        const unsigned resetsBefore = session.receiver().resets();
        if (Status status = session.tune(kHz); !status.isOk()) return status;
        Station station{kHz, {}};
        if (Status status = listen(session, resetsBefore, &station.rds); !status.isOk()) return status;
        printer.result(stationJson(station), "");
        stations.push_back(station);
    }
    printer.endProgress();
    printer.text(formatStationTable(stations) + std::to_string(stations.size()) +
                 (stations.size() == 1 ? " station found" : " stations found"));
    return Status::ok();
}

}  // namespace fmradio
