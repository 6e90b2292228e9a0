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

// Reads RDS of the station just found until PS and RadioText are complete
// or the time is up. The service resets the RDS state after the seek's
// event; what came before that reset belongs to the previous station.
Status listen(Session& session, unsigned resetsBefore, RdsInfo* rds) {
    Receiver& receiver = session.receiver();
    const auto deadline = Inbox::Clock::now() + kRdsListenTime;
    for (;;) {
        const bool fresh = receiver.resets() > resetsBefore;
        if (fresh && !receiver.rds().ps.empty() && !receiver.rds().radioText.empty()) break;
        std::optional<Item> item = session.radio().next(deadline, false);
        if (!item) break;
        if (item->kind == Item::Kind::Interrupt) return Status::interrupted();
        if (item->kind == Item::Kind::ServiceDied)
            return Status::failed("the FM radio service has gone away");
    }
    *rds = receiver.resets() > resetsBefore ? receiver.rds() : RdsInfo();
    return Status::ok();
}

}  // namespace

Status scanBand(Session& session) {
    Printer& printer = session.printer();
    printer.progress("Scanning the band from " + formatFrequency(kBandLowKHz) + " ...");
    if (Status status = session.radio().tune(kBandLowKHz); !status.isOk()) return status;
    if (Status status = session.setRds(true); !status.isOk()) return status;

    std::vector<Station> stations;
    for (unsigned seeks = 0; seeks < kMaxSeeks; ++seeks) {
        const unsigned resetsBefore = session.receiver().resets();
        uint32_t found = 0;
        if (Status status = session.radio().seek(true, &found); !status.isOk()) return status;
        const bool seen = std::any_of(stations.begin(), stations.end(),
                                      [found](const Station& s) { return s.frequencyKHz == found; });
        if (seen) break;

        printer.progress("Scanning: " + formatFrequency(found) + ", reading RDS ... (" +
                         std::to_string(stations.size() + 1) + " found)");
        Station station{found, {}};
        if (Status status = listen(session, resetsBefore, &station.rds); !status.isOk())
            return status;
        printer.result(stationJson(station), "");
        stations.push_back(station);
    }
    printer.endProgress();

    std::sort(stations.begin(), stations.end(),
              [](const Station& a, const Station& b) { return a.frequencyKHz < b.frequencyKHz; });
    printer.text(formatStationTable(stations) + std::to_string(stations.size()) +
                 (stations.size() == 1 ? " station" : " stations"));
    return Status::ok();
}

}  // namespace fmradio
