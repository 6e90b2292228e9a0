/*
 * Runs commands on one connection to the radio service. start() must succeed before the methods
 * that use mRadio, and finish() ends their use. run() picks the handler by verb, and mSettings
 * takes a new value only after the radio has accepted it. A seek tries the tuner first and, where
 * that gives no new frequency, turns to the search by signal for itself and later seeks. Other
 * state, such as reception and the seek threshold, is read from a fresh dump at each request.
 */
#include "fmradio/Session.h"

#include <cstdlib>

#include "fmradio/ClientSlot.h"
#include "fmradio/Frequency.h"
#include "fmradio/Monitor.h"
#include "fmradio/PresetsCommand.h"
#include "fmradio/Scan.h"
#include "fmradio/StatusReport.h"
#include "fmradio/Survey.h"

namespace fmradio {

Session::Session(const Options& options, Printer& printer, std::shared_ptr<Inbox> inbox)
    : mOptions(options),
      mPrinter(&printer),
      mInbox(std::move(inbox)),
      mReceiver(printer, options.rbds, options.hex) {
    mReceiver.showPartial(options.partial);
}

Status Session::start() {
    std::string unchecked;
    // When the check for other users of the radio could not be made, the reason comes back in
    // `unchecked` with an ok status: it earns a note, not a refusal.
    if (Status status = Radio::connect(mInbox, mOptions.timeout, mOptions.force, &mRadio, &unchecked);
        !status.isOk())
        return status;
    if (!unchecked.empty())
        mPrinter->note("cannot tell whether another process uses the radio (" + unchecked +
                       "); going on");
    // The receiver is attached before the radio is powered and opened, so it is in place for what
    // arrives meanwhile.
    mRadio->setObserver(&mReceiver);
    if (Status status = mRadio->powerOn(); !status.isOk()) return status;
    return mRadio->open();
}

// Empties mRadio, which the other methods dereference without a check; none of those may follow
// unless start() has succeeded again.
void Session::finish() {
    // The service closes the radio of a client that has gone, and would
    // close it again, with an error in its log, after a close of our own.
    mRadio.reset();
}

Status Session::setRds(bool on) {
    Status status = mRadio->setRds(on);
    if (status.isOk()) mSettings.rdsOn = on;
    return status;
}

Status Session::tune(uint32_t kHz) {
    Status status = mRadio->tune(kHz);
    if (status.isOk()) mSettings.frequencyKHz = kHz;
    return status;
}

Status Session::tuneAndTell(uint32_t kHz) {
    if (Status status = tune(kHz); !status.isOk()) return status;
    mPrinter->result(JsonObject().str("type", "tuned").num("frequency_khz", kHz),
                     "Tuned to " + formatFrequency(kHz));
    return Status::ok();
}

// An ok status with `foundKHz` empty means that the seek gave no new frequency; seek() then turns
// to the search by signal.
Status Session::hardwareSeek(bool up, std::optional<uint32_t>* foundKHz) {
    // Read before the seek, as tunedFrequency() may have to ask the service, which could
    // afterwards report the new frequency. If this is 98100 and the seek gives 98100 too, the
    // result is dropped as no move.
    const uint32_t before = tunedFrequency();
    if (Status status = mRadio->seek(up, foundKHz); !status.isOk()) return status;
    if (*foundKHz && **foundKHz == before) foundKHz->reset();
    if (*foundKHz) mSettings.frequencyKHz = **foundKHz;
    return Status::ok();
}

void Session::searchBySignal() {
    // Keeps the note below from being printed again at a second call.
    if (mSearchBySignal) return;
    mSearchBySignal = true;
    mPrinter->note("the tuner's seek did not move; searching by signal");
}

namespace {

// The session's radio as the search by signal sees it.
class SessionProbe : public SignalProbe {
public:
    using OnReading = std::function<void(uint32_t kHz, const Reception&)>;
    explicit SessionProbe(Session& session, OnReading onReading = nullptr)
        : mSession(session), mOnReading(std::move(onReading)) {}
    Status tune(uint32_t kHz) override {
        Status status = mSession.tune(kHz);
        if (status.isOk()) mTunedKHz = kHz;
        return status;
    }
    // A dump that cannot be read or has no usable signal counts as signal 0 without stereo, and
    // the status stays ok, so one missing reading is not an error to the search.
    Status reception(Reception* reception) override {
        *reception = mSession.reception().value_or(Reception{});
        if (mOnReading && mTunedKHz != 0) mOnReading(mTunedKHz, *reception);
        return Status::ok();
    }

private:
    Session& mSession;
    const OnReading mOnReading;
    uint32_t mTunedKHz = 0;
};

}  // namespace

Status Session::seek(bool up, uint32_t* foundKHz) {
    if (!mSearchBySignal) {
        std::optional<uint32_t> found;
        if (Status status = hardwareSeek(up, &found); !status.isOk()) return status;
        if (found) {
            *foundKHz = *found;
            return Status::ok();
        }
        // The tuner gave no new frequency, so this seek goes on by signal, and later ones skip the
        // tuner from the start.
        searchBySignal();
    }
    uint32_t threshold = 0;
    if (Status status = seekThreshold(&threshold); !status.isOk()) return status;
    // Each tune through the probe is a Session::tune, so mSettings follows the search, even one
    // that finds nothing.
    SessionProbe probe(*this);
    std::optional<FoundStation> found;
    if (Status status = seekBySignal(probe, tunedFrequency(), up, threshold, &found); !status.isOk())
        return status;
    if (!found)
        return Status::failed(std::string("the seek ") + (up ? "up" : "down") + " found no station");
    *foundKHz = found->frequencyKHz;
    return Status::ok();
}

Status Session::scanBySignal(const std::function<void(const FoundStation&)>& onStation,
                             const std::function<void(uint32_t kHz)>& onChannel,
                             const std::function<void(uint32_t kHz, const Reception&)>& onReading) {
    uint32_t threshold = 0;
    if (Status status = seekThreshold(&threshold); !status.isOk()) return status;
    SessionProbe probe(*this, onReading);
    // The qualified name picks the free function; the bare one would find this member.
    return fmradio::scanBySignal(probe, threshold, onStation, onChannel);
}

uint32_t Session::tunedFrequency() const {
    // A value of 0 means that this session has not tuned yet, and the dump then tells where the
    // radio is. A failed read, a missing line or one without a number also gives 0, which
    // scanBand() takes as no frequency to go back to.
    if (mSettings.frequencyKHz != 0) return mSettings.frequencyKHz;
    StateLines lines;
    if (!readServiceState(mRadio->binder(), mOptions.timeout, &lines).isOk()) return 0;
    const std::string* kHz = findState(lines, "frequencyKHz");
    return kHz != nullptr ? static_cast<uint32_t>(std::strtoul(kHz->c_str(), nullptr, 10)) : 0;
}

// Only a dump that cannot be read is an error. A missing, non-numeric, zero or negative value
// gives a threshold of 0, so "-5" becomes 0.
Status Session::seekThreshold(uint32_t* threshold) const {
    StateLines lines;
    if (Status status = readServiceState(mRadio->binder(), mOptions.timeout, &lines); !status.isOk())
        return status;
    const std::string* value = findState(lines, "seekRssiThreshold");
    const long parsed = value != nullptr ? std::strtol(value->c_str(), nullptr, 10) : 0;
    *threshold = parsed > 0 ? static_cast<uint32_t>(parsed) : 0;
    return Status::ok();
}

std::optional<Reception> Session::reception() const {
    StateLines lines;
    if (!readServiceState(mRadio->binder(), mOptions.timeout, &lines).isOk()) return std::nullopt;
    return receptionOf(lines);
}

Status Session::serviceState(StateLines* lines) const {
    return readServiceState(mRadio->binder(), mOptions.timeout, lines);
}

Status Session::checkStillClient() const {
    return fmradio::checkStillClient(mRadio->binder(), mOptions.timeout);
}

// Speaks only where the dump says muted or mono, and stays silent if it cannot be read. It leaves
// mSettings alone, so `muted` there does not reflect a mute found here.
void Session::tellLastingSettings() {
    StateLines lines;
    if (!readServiceState(mRadio->binder(), mOptions.timeout, &lines).isOk()) return;
    const std::string* mute = findState(lines, "mute");
    if (mute != nullptr && *mute == "true") {
        mPrinter->result(JsonObject().str("type", "mute").boolean("muted", true),
                         "Muted, as the tuner was left (fmradio mute off unmutes)");
    }
    // The service's V4L2 audio mode: 0 is mono.
    const std::string* mode = findState(lines, "audioMode");
    if (mode != nullptr && *mode == "0") {
        mPrinter->result(JsonObject().str("type", "output").str("mode", "mono"),
                         "Mono output, as it was left (fmradio stereo switches)");
    }
}

Status Session::seekAndTell(bool up) {
    uint32_t found = 0;
    if (Status status = seek(up, &found); !status.isOk()) return status;
    mPrinter->result(JsonObject()
                         .str("type", "seek")
                         .str("direction", up ? "up" : "down")
                         .num("frequency_khz", found),
                     "Found a station at " + formatFrequency(found));
    return Status::ok();
}

Status Session::run(const Command& command, bool interactive) {
    switch (command.verb) {
        case Verb::Scan: return scanBand(*this, command);
        case Verb::Play: return play(*this, command.hasFrequency, command.frequencyKHz, interactive);
        case Verb::Events:
            return watchEvents(*this, command.hasFrequency, command.frequencyKHz, interactive);
        // For a seek, `on` is the direction: true is up.
        case Verb::Seek: return seekAndTell(command.on);
        case Verb::Tune: return tuneAndTell(command.frequencyKHz);
        case Verb::Mute:
        case Verb::Mono:
        case Verb::Stereo:
        case Verb::Antenna:
        case Verb::Rds: return runSetting(command);
        case Verb::Status: return showStatus(mRadio->binder(), mOptions.timeout, this, *mPrinter);
        case Verb::Survey: return surveyBand(*this);
        case Verb::Presets: return runPresets(command, *mPrinter);
        case Verb::Help: {
            const std::string help = !command.topic.empty() ? commandHelp(command.topic, interactive)
                                     : interactive          ? interactiveHelp()
                                                            : usage();
            mPrinter->result(JsonObject().str("type", "help").str("text", help), help);
            return Status::ok();
        }
        // These verbs are listed rather than caught by a default, so a compiler that checks enum
        // switches can point out a new verb with no case here.
        case Verb::Interactive:
        case Verb::Quit:
        case Verb::On:
        case Verb::Off:
        case Verb::Version: break;
    }
    return Status::failed("that command cannot run here");
}

// Each case calls the radio first and returns its error at once, so a setting is recorded or
// printed only after it took effect.
Status Session::runSetting(const Command& command) {
    switch (command.verb) {
        case Verb::Mute:
            if (Status status = mRadio->mute(command.on); !status.isOk()) return status;
            mSettings.muted = command.on;
            mPrinter->result(JsonObject().str("type", "mute").boolean("muted", command.on),
                             command.on ? "Muted" : "Unmuted");
            return Status::ok();
        case Verb::Mono:
        case Verb::Stereo: {
            const bool mono = command.verb == Verb::Mono;
            if (Status status = mRadio->setMono(mono); !status.isOk()) return status;
            mPrinter->result(JsonObject().str("type", "output").str("mode", mono ? "mono" : "stereo"),
                             mono ? "Mono output" : "Stereo output");
            return Status::ok();
        }
        case Verb::Antenna:
            if (Status status = mRadio->setAntenna(command.antenna); !status.isOk()) return status;
            mSettings.antenna = command.antenna;
            mPrinter->result(JsonObject().str("type", "antenna").num("antenna", command.antenna),
                             "Antenna " + std::to_string(command.antenna));
            return Status::ok();
        // run() sends five verbs here and four have a case above, so this one is RDS. A verb added
        // to that group needs its own case, or it would switch RDS.
        default:
            if (Status status = setRds(command.on); !status.isOk()) return status;
            mPrinter->result(JsonObject().str("type", "rds").boolean("enabled", command.on),
                             command.on ? "RDS on" : "RDS off");
            return Status::ok();
    }
}

}  // namespace fmradio
