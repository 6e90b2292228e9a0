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
    set.frequencyKHz != 0 ? json->num("frequency_khz", set.frequencyKHz) : json->null("frequency_khz");
    set.muted ? json->boolean("muted", *set.muted) : json->null("muted");
    set.mono ? json->str("mode", *set.mono ? "mono" : "stereo") : json->null("mode");
    set.antenna ? json->num("antenna", *set.antenna) : json->null("antenna");
    json->boolean("rds", set.rdsOn);
    rds.pi ? json->str("pi", formatPi(*rds.pi)) : json->null("pi");
    rds.ps.empty() ? json->null("ps") : json->str("ps", rds.ps);
    rds.radioText.empty() ? json->null("radiotext") : json->str("radiotext", rds.radioText);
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
