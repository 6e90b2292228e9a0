/*
 * Builds the same status twice, as JSON and as lines of text, and hands both to the printer
 * together. showStatus() reads the service's state first, because addSessionJson() and
 * addSessionLines() look into those lines: a frequency or mute found there suppresses the
 * session's own value. The two helpers have to keep the same conditions, or the two forms would
 * disagree.
 */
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
    // The std::string around kNotSet gives both branches one type, whether word returns a
    // std::string or a plain C string.
    return value ? word(*value) : std::string(kNotSet);
}

// The output mode is the service's audioMode line: the session only asked
// the service for it.
void addSessionLines(const Session& session, const StateLines& tuner, StateLines* lines) {
    const Settings& set = session.settings();
    // A local copy, so that the PI, PS and RadioText lines come from one reading.
    const RdsInfo rds = session.receiver().rds();
    if (findState(tuner, "frequencyKHz") == nullptr)
        lines->emplace_back("Frequency",
                            set.frequencyKHz == 0 ? kNotSet : formatFrequency(set.frequencyKHz));
    if (findState(tuner, "mute") == nullptr)
        lines->emplace_back("Muted", wordOr(set.muted, [](bool m) { return m ? "yes" : "no"; }));
    lines->emplace_back("Antenna", wordOr(set.antenna, [](unsigned a) { return std::to_string(a); }));
    lines->emplace_back("RDS", set.rdsOn ? "on" : "off");
    lines->emplace_back("PI", rds.pi ? formatPi(*rds.pi) : "-");
    const auto orDash = [](const std::string& text) { return text.empty() ? "-" : text; };
    lines->emplace_back("PS", orDash(shownText(rds.ps, rds.psPartial)));
    lines->emplace_back("RadioText", orDash(shownText(rds.radioText, rds.radioTextPartial)));
}

void addSessionJson(const Session& session, const StateLines& tuner, JsonObject* json) {
    const Settings& set = session.settings();
    const RdsInfo rds = session.receiver().rds();
    if (findState(tuner, "frequencyKHz") == nullptr)
        set.frequencyKHz != 0 ? json->num("frequency_khz", set.frequencyKHz)
                              : json->null("frequency_khz");
    if (findState(tuner, "mute") == nullptr)
        set.muted ? json->boolean("muted", *set.muted) : json->null("muted");
    set.antenna ? json->num("antenna", *set.antenna) : json->null("antenna");
    json->boolean("rds", set.rdsOn);
    rds.pi ? json->str("pi", formatPi(*rds.pi)) : json->null("pi");
    rds.ps.empty() ? json->null("ps") : json->str("ps", rds.ps);
    rds.radioText.empty() ? json->null("radiotext") : json->str("radiotext", rds.radioText);
    // Adds only the partial texts, and only those that are not empty: "ps" can be null while
    // "ps_partial" holds what has come in so far.
    addRdsJson(rds, kRdsPsPartial | kRdsRadioTextPartial, json);
}

}  // namespace

Status showStatus(const android::sp<android::IBinder>& service, std::chrono::seconds timeout,
                  const Session* session, Printer& printer) {
    StateLines lines;
    // A service that is there but does not report its state (its dump busy,
    // refused or cut short) leaves a status of what the session knows,
    // saying what could not be read.
    const Status read = readServiceState(service, timeout, &lines);
    // A failed read ends the command only when the service itself is gone. Otherwise the report
    // goes on with whatever is in lines, and the function returns ok, with the reason shown as the
    // first line.
    if (!read.isOk() && !service->isBinderAlive()) return read;
    JsonObject json = serviceStateJson(lines);
    StateLines shown;
    if (!read.isOk()) {
        json.str("state_unavailable", read.message);
        shown.emplace_back("Service state", "not available: " + read.message);
    }
    json.boolean("session", session != nullptr);
    shown.insert(shown.end(), lines.begin(), lines.end());
    if (session != nullptr) {
        // Both helpers get lines, not shown, since they search by the service's own keys.
        addSessionJson(*session, lines, &json);
        addSessionLines(*session, lines, &shown);
    }
    printer.result(json, formatServiceState(shown));
    return Status::ok();
}

}  // namespace fmradio
