#include "fmradio/StationTable.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "fmradio/Frequency.h"
#include "fmradio/Text.h"

namespace fmradio {
namespace {

constexpr size_t kColumns = 5;
using Row = std::array<std::string, kColumns>;

std::string orDash(const std::string& text) { return text.empty() ? "-" : printable(text); }

Row row(const Station& station) {
    std::string mhz = formatFrequency(station.frequencyKHz);
    mhz.resize(mhz.size() - 4);  // the column header names the unit
    const RdsInfo& rds = station.rds;
    return {mhz, rds.pi ? formatPi(*rds.pi) : "-", orDash(rds.ps), orDash(rds.ptyName),
            orDash(rds.radioText)};
}

// Frequencies with their decimal points one above the other: "97.25" and
// "101.8" become " 97.25" and "101.8 ".
void alignDecimalPoints(std::vector<Row>* rows) {
    size_t whole = 0;
    size_t fraction = 0;
    const auto split = [](const std::string& mhz) {
        const size_t point = std::min(mhz.find('.'), mhz.size());
        return std::make_pair(point, mhz.size() - point);
    };
    for (size_t r = 1; r < rows->size(); ++r) {
        const auto [w, f] = split((*rows)[r][0]);
        whole = std::max(whole, w);
        fraction = std::max(fraction, f);
    }
    for (size_t r = 1; r < rows->size(); ++r) {
        std::string& mhz = (*rows)[r][0];
        const auto [w, f] = split(mhz);
        mhz = std::string(whole - w, ' ') + mhz + std::string(fraction - f, ' ');
    }
}

}  // namespace

std::string formatPi(uint16_t pi) {
    char hex[5];
    std::snprintf(hex, sizeof hex, "%04X", pi);
    return hex;
}

std::string formatStationTable(const std::vector<Station>& stations) {
    std::vector<Row> rows = {{"MHz", "PI", "PS", "PTY", "RadioText"}};
    for (const Station& station : stations) rows.push_back(row(station));
    alignDecimalPoints(&rows);

    std::array<size_t, kColumns> width = {};
    for (const Row& r : rows) {
        for (size_t c = 0; c < kColumns; ++c) width[c] = std::max(width[c], displayWidth(r[c]));
    }
    std::string out;
    for (const Row& r : rows) {
        out += padLeft(r[0], width[0]);
        for (size_t c = 1; c < kColumns; ++c) {
            out += "  ";
            out += c + 1 < kColumns ? padRight(r[c], width[c]) : r[c];
        }
        out += "\n";
    }
    return out;
}

JsonObject stationJson(const Station& station) {
    const RdsInfo& rds = station.rds;
    JsonObject json;
    json.str("type", "station").num("frequency_khz", station.frequencyKHz);
    rds.pi ? json.str("pi", formatPi(*rds.pi)) : json.null("pi");
    rds.ps.empty() ? json.null("ps") : json.str("ps", rds.ps);
    rds.pty ? json.num("pty", *rds.pty) : json.null("pty");
    rds.pty ? json.str("pty_name", rds.ptyName) : json.null("pty_name");
    rds.radioText.empty() ? json.null("radiotext") : json.str("radiotext", rds.radioText);
    rds.clock ? json.str("clock", isoClock(*rds.clock)) : json.null("clock");
    return json;
}

}  // namespace fmradio
