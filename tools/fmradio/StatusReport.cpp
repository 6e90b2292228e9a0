#include "fmradio/StatusReport.h"

#include "fmradio/Frequency.h"
#include "fmradio/ServiceState.h"
#include "fmradio/Session.h"
#include "fmradio/StationTable.h"

namespace fmradio {
namespace {

const char kNotSet[] = "not set";

template <typename T, typename F>
std::string wordOr(const std::optional<T>& value, F word) {
    return value ? word(*value) : std::string(kNotSet);
}

void addSessionLines(const Session& session, StateLines* lines) {
    const Settings& set = session.settings();
    const RdsInfo& rds = session.receiver().rds();
    lines->emplace_back("Frequency", set.frequencyKHz == 0 ? kNotSet : formatFrequency(set.frequencyKHz));
    lines->emplace_back("Muted", wordOr(set.muted, [](bool m) { return m ? "yes" : "no"; }));
    lines->emplace_back("Output", wordOr(set.mono, [](bool m) { return m ? "mono" : "stereo"; }));
    lines->emplace_back("Antenna", wordOr(set.antenna, [](unsigned a) { return std::to_string(a); }));
    lines->emplace_back("RDS", set.rdsOn ? "on" : "off");
    lines->emplace_back("PI", rds.pi ? formatPi(*rds.pi) : "-");
    lines->emplace_back("PS", rds.ps.empty() ? "-" : rds.ps);
    lines->emplace_back("RadioText", rds.radioText.empty() ? "-" : rds.radioText);
}

void addSessionJson(const Session& session, JsonObject* json) {
    const Settings& set = session.settings();
    const RdsInfo& rds = session.receiver().rds();
    if (set.frequencyKHz == 0) {
        json->null("frequency_khz");
    } else {
        json->num("frequency_khz", set.frequencyKHz);
    }
    if (set.muted) json->boolean("muted", *set.muted); else json->null("muted");
    if (set.mono) json->str("mode", *set.mono ? "mono" : "stereo"); else json->null("mode");
    if (set.antenna) json->num("antenna", *set.antenna); else json->null("antenna");
    json->boolean("rds", set.rdsOn);
    if (rds.pi) json->str("pi", formatPi(*rds.pi)); else json->null("pi");
    if (rds.ps.empty()) json->null("ps"); else json->str("ps", rds.ps);
    if (rds.radioText.empty()) json->null("radiotext"); else json->str("radiotext", rds.radioText);
}

}  // namespace

Status showStatus(const android::sp<android::IBinder>& service, std::chrono::seconds timeout,
                  const Session* session, Printer& printer) {
    StateLines lines;
    if (Status status = readServiceState(service, timeout, &lines); !status.isOk()) return status;
    JsonObject json = serviceStateJson(lines);
    json.boolean("session", session != nullptr);
    if (session != nullptr) {
        addSessionLines(*session, &lines);
        addSessionJson(*session, &json);
    }
    printer.result(json, formatServiceState(lines));
    return Status::ok();
}

}  // namespace fmradio
