#include "fmradio/Session.h"

#include "fmradio/Frequency.h"
#include "fmradio/Monitor.h"
#include "fmradio/Scan.h"
#include "fmradio/ServiceState.h"

namespace fmradio {

Session::Session(const Options& options, Printer& printer, std::shared_ptr<Inbox> inbox)
    : mOptions(options), mPrinter(printer), mInbox(std::move(inbox)), mReceiver(printer) {}

Status Session::start() {
    if (Status status = Radio::connect(mInbox, mOptions.timeout, &mRadio); !status.isOk())
        return status;
    mRadio->setObserver(&mReceiver);
    if (Status status = mRadio->powerOn(); !status.isOk()) return status;
    return mRadio->open();
}

Status Session::finish() {
    if (mRadio == nullptr) return Status::ok();
    if (mRdsOn) {
        if (Status status = setRds(false); !status.isOk()) return status;
    }
    return mRadio->close();
}

Status Session::setRds(bool on) {
    Status status = mRadio->setRds(on);
    if (status.isOk()) mRdsOn = on;
    return status;
}

Status Session::tune(uint32_t kHz) {
    if (Status status = mRadio->tune(kHz); !status.isOk()) return status;
    mPrinter.result(JsonObject().str("type", "tuned").num("frequency_khz", kHz),
                    "Tuned to " + formatFrequency(kHz));
    return Status::ok();
}

Status Session::seek(bool up) {
    uint32_t found = 0;
    if (Status status = mRadio->seek(up, &found); !status.isOk()) return status;
    mPrinter.result(JsonObject()
                        .str("type", "seek")
                        .str("direction", up ? "up" : "down")
                        .num("frequency_khz", found),
                    "Found a station at " + formatFrequency(found));
    return Status::ok();
}

Status Session::run(const Command& command, bool interactive) {
    switch (command.verb) {
        case Verb::Scan:
            return scanBand(*this);
        case Verb::Play:
            return play(*this, command.frequencyKHz, interactive);
        case Verb::Events:
            return watchEvents(*this, command.hasFrequency, command.frequencyKHz, interactive);
        case Verb::Seek:
            return seek(command.on);
        case Verb::Tune:
            return tune(command.frequencyKHz);
        case Verb::Mute:
            if (Status status = mRadio->mute(command.on); !status.isOk()) return status;
            mPrinter.result(JsonObject().str("type", "mute").boolean("muted", command.on),
                            command.on ? "Muted" : "Unmuted");
            return Status::ok();
        case Verb::Mono:
        case Verb::Stereo: {
            const bool mono = command.verb == Verb::Mono;
            if (Status status = mRadio->setMono(mono); !status.isOk()) return status;
            mPrinter.result(JsonObject().str("type", "output").str("mode", mono ? "mono" : "stereo"),
                            mono ? "Mono output" : "Stereo output");
            return Status::ok();
        }
        case Verb::Antenna:
            if (Status status = mRadio->setAntenna(command.antenna); !status.isOk()) return status;
            mPrinter.result(JsonObject().str("type", "antenna").num("antenna", command.antenna),
                            "Antenna " + std::to_string(command.antenna));
            return Status::ok();
        case Verb::Rds:
            if (Status status = setRds(command.on); !status.isOk()) return status;
            mPrinter.result(JsonObject().str("type", "rds").boolean("enabled", command.on),
                            command.on ? "RDS on" : "RDS off");
            return Status::ok();
        case Verb::Status:
            return showServiceState(mRadio->binder(), mPrinter);
        case Verb::Help: {
            const std::string help = interactive ? interactiveHelp() : usage();
            mPrinter.result(JsonObject().str("type", "help").str("text", help), help);
            return Status::ok();
        }
        case Verb::Interactive:
        case Verb::Quit:
            break;
    }
    return Status::failed("that command cannot run here");
}

}  // namespace fmradio
