/*
 * Turns one station at a time into a line of an aligned table or into a JSON object.
 * stationHeader() and stationRow() both go through line(), so the heading and the rows share one
 * set of widths. shownText() and orDash() pass RDS text through printable() before line() measures
 * it, since displayWidth() counts characters correctly only in valid UTF-8. addRdsJson() appends
 * to an object its caller owns, which lets stationJson() and the status report write the same RDS
 * keys.
 */
#include "fmradio/StationTable.h"

#include <algorithm>
#include <cstdio>

#include "fmradio/Frequency.h"
#include "fmradio/Text.h"

namespace fmradio {
namespace {

// MHz, signal, stereo, PI, PS, PTY; the RadioText takes the rest.
constexpr size_t kColumns = 6;
constexpr size_t kWidths[kColumns] = {6, 6, 6, 4, 8, 16};
constexpr char kGap[] = "  ";
const char kEllipsis[] = "\u2026";

std::string orDash(const std::string& text) {
    return text.empty() ? "-" : printable(text);
}
std::string orDash(const std::string& whole, const std::string& partial) {
    const std::string text = shownText(whole, partial);
    return text.empty() ? "-" : text;
}

// "88.9" becomes " 88.9 ", so that decimal points stand one above the other
// for steps down to 10 kHz ("97.25").
std::string alignedMHz(uint32_t kHz) {
    std::string mhz = formatFrequency(kHz);
    mhz.resize(mhz.size() - 4);  // the column header names the unit
    // Without a point find() gives npos, which min() turns into the length: "100" has whole 3 and
    // fraction 0 and gets three spaces after it. "97.25" has whole 2 and fraction 3, so one space
    // goes before it and none after.
    const size_t whole = std::min(mhz.find('.'), mhz.size());
    const size_t fraction = mhz.size() - whole;  // with the point
    return std::string(whole < 3 ? 3 - whole : 0, ' ') + mhz +
           std::string(fraction < 3 ? 3 - fraction : 0, ' ');
}

// Numbers stand right-aligned, words left.
std::string line(const std::string (&cells)[kColumns], const std::string& text, size_t maxWidth) {
    std::string out = padLeft(cells[0], kWidths[0]) + kGap + padLeft(cells[1], kWidths[1]);
    for (size_t c = 2; c < kColumns; ++c) out += kGap + padRight(cells[c], kWidths[c]);
    out += kGap;
    // Counted in characters, not bytes, because a PS or PTY cell may hold multi-byte text.
    const size_t used = displayWidth(out);
    if (maxWidth == 0 || used + displayWidth(text) <= maxWidth) return out + text + "\n";
    // Cut at a character, never inside one.
    std::string cut;
    // The columns and gaps take 46 + 12 = 58 characters when no cell overflows its width, so a
    // maxWidth of 80 leaves 80 - 58 - 1 = 21 for the text, the 1 being the ellipsis. The
    // comparison comes first because the unsigned subtraction would wrap.
    size_t room = maxWidth > used + 1 ? maxWidth - used - 1 : 0;
    for (size_t i = 0; i < text.size() && room > 0; ++i) {
        cut += text[i];
        // A byte of the form 10xxxxxx belongs to the character before it, so room drops only after
        // a character's last byte: "é" (C3 A9) is copied whole and costs 1.
        const bool continues =
            i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80;
        if (!continues) --room;
    }
    return out + cut + kEllipsis + "\n";
}

}  // namespace

std::string formatPi(uint16_t pi) {
    char hex[5];
    // %04X keeps leading zeros, so 0x1C gives "001C". Sixteen bits never need more than four
    // digits, and the fifth char holds the NUL.
    std::snprintf(hex, sizeof hex, "%04X", pi);
    return hex;
}

// A partial text wins over a whole one, and the ellipsis marks it as unfinished. The result is
// empty only when both are, which is what orDash() tests.
std::string shownText(const std::string& whole, const std::string& partial) {
    return partial.empty() ? printable(whole) : printable(partial) + kEllipsis;
}

std::string stationHeader() {
    return line({"MHz", "Signal", "Stereo", "PI", "PS", "PTY"}, "RadioText", 0);
}

std::string stationRow(const Station& station, size_t maxWidth) {
    const RdsInfo& rds = station.rds;
    const std::optional<Reception>& reception = station.reception;
    const std::string signal = reception ? std::to_string(signalPercent(reception->signal)) + "%" : "-";
    const std::string stereo = reception ? (reception->stereo ? "yes" : "no") : "-";
    // An empty rdsRead does not equal false, so a station from outside a scan takes the full row
    // below and shows "-" for missing RDS, not "?".
    if (station.rdsRead == false) {
        return line({alignedMHz(station.frequencyKHz), signal, stereo, "?", "?", "?"}, "(RDS not read)",
                    maxWidth);
    }
    return line({alignedMHz(station.frequencyKHz), signal, stereo, rds.pi ? formatPi(*rds.pi) : "-",
                 orDash(rds.ps, rds.psPartial), orDash(rds.ptyName)},
                orDash(rds.radioText, rds.radioTextPartial), maxWidth);
}

void addRdsJson(const RdsInfo& rds, unsigned fields, JsonObject* json) {
    const auto has = [fields](unsigned field) { return (fields & field) != 0; };
    const auto flag = [&](const char* key, const std::optional<bool>& value) {
        value ? json->boolean(key, *value) : json->null(key);
    };
    if (has(kRdsPi)) rds.pi ? json->str("pi", formatPi(*rds.pi)) : json->null("pi");
    if (has(kRdsPs)) rds.ps.empty() ? json->null("ps") : json->str("ps", rds.ps);
    if (has(kRdsPty)) {
        rds.pty ? json->num("pty", *rds.pty) : json->null("pty");
        // The name hangs on the PTY code, not on its own text, so pty and pty_name are null
        // together.
        rds.pty ? json->str("pty_name", rds.ptyName) : json->null("pty_name");
    }
    if (has(kRdsRadioText)) {
        rds.radioText.empty() ? json->null("radiotext") : json->str("radiotext", rds.radioText);
        rds.radioTextAb ? json->str("radiotext_ab", std::string(1, *rds.radioTextAb))
                        : json->null("radiotext_ab");
    }
    if (has(kRdsClock)) rds.clock ? json->str("clock", isoClock(*rds.clock)) : json->null("clock");
    if (has(kRdsTraffic)) {
        flag("tp", rds.tp);
        flag("ta", rds.ta);
    }
    if (has(kRdsMusic)) flag("music", rds.music);
    if (has(kRdsDi)) rds.di ? json->num("di", *rds.di) : json->null("di");
    if (has(kRdsPtyn)) rds.ptyn.empty() ? json->null("ptyn") : json->str("ptyn", rds.ptyn);
    if (has(kRdsAf)) {
        std::vector<int64_t> af(rds.afKHz.begin(), rds.afKHz.end());
        json->numbers("af_khz", af);
    }
    // Unlike the keys above, the two partial texts are left out when empty rather than written as
    // null.
    if (has(kRdsPsPartial) && !rds.psPartial.empty()) json->str("ps_partial", rds.psPartial);
    if (has(kRdsRadioTextPartial) && !rds.radioTextPartial.empty())
        json->str("radiotext_partial", rds.radioTextPartial);
}

JsonObject stationJson(const Station& station) {
    JsonObject json;
    json.str("type", "station").num("frequency_khz", station.frequencyKHz);
    addRdsJson(station.rds, kRdsAllFields, &json);
    // Without a reception these three keys are absent, not null; rds_read below is likewise absent
    // when the scan state is unknown.
    if (station.reception) {
        json.num("signal", station.reception->signal)
            .num("signal_percent", signalPercent(station.reception->signal))
            .boolean("stereo", station.reception->stereo);
    }
    if (station.rdsRead) json.boolean("rds_read", *station.rdsRead);
    return json;
}

}  // namespace fmradio
