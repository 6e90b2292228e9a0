#include "fmradio/Monitor.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>

#include "fmradio/Frequency.h"
#include "fmradio/ServiceState.h"

namespace fmradio {
namespace {

constexpr std::chrono::seconds kClientCheck{1};

// How often play's line of the reception is brought up to date.
constexpr std::chrono::seconds kReceptionRefresh{1};

// "Signal 73%, stereo"
std::string receptionText(const Reception& reception) {
    return "Signal " + std::to_string(signalPercent(reception.signal)) + "%, " +
           (reception.stereo ? "stereo" : "mono");
}

// Shows what the receiver is set to show until the user stops it. `atNotice`,
// when given, runs once at `notice`; `everySecond`, when given, each
// kReceptionRefresh and after each item.
Status watch(Session& session, bool interactive, Inbox::Clock::time_point notice = {},
             const std::function<void()>& atNotice = nullptr,
             const std::function<void(bool refresh)>& everySecond = nullptr) {
    bool noticed = atNotice == nullptr;
    // The service tells a client nothing when another takes the radio: the
    // watch asks who its client is now and then.
    auto nextCheck = Inbox::Clock::now() + kClientCheck;
    auto refresh = Inbox::Clock::now() + kReceptionRefresh;
    for (;;) {
        auto deadline = noticed ? nextCheck : std::min(notice, nextCheck);
        if (everySecond) deadline = std::min(deadline, refresh);
        std::optional<Item> item = session.radio().next(deadline, interactive);
        if (!item && !noticed && Inbox::Clock::now() >= notice) {
            noticed = true;
            atNotice();
        }
        if (!item && Inbox::Clock::now() >= nextCheck) {
            nextCheck = Inbox::Clock::now() + kClientCheck;
            if (Status status = session.checkStillClient(); !status.isOk()) return status;
        }
        if (everySecond) {
            const bool due = Inbox::Clock::now() >= refresh;
            if (due) refresh = Inbox::Clock::now() + kReceptionRefresh;
            everySecond(due);
        }
        if (!item) continue;
        switch (item->kind) {
            case Item::Kind::Interrupt: return Status::ok();
            case Item::Kind::ServiceDied: return Status::failed("the FM radio service has gone away");
            case Item::Kind::Line:
            case Item::Kind::EndOfInput:
            case Item::Kind::Key: session.inbox()->pushFront(std::move(*item)); return Status::ok();
            default: break;
        }
    }
}

// Sets what the receiver shows for the life of one command.
class ShowScope {
public:
    ShowScope(Receiver& receiver, Receiver::Show what)
        : mReceiver(receiver), mBefore(receiver.show(what)) {}
    ~ShowScope() { mReceiver.show(mBefore); }

private:
    Receiver& mReceiver;
    const Receiver::Show mBefore;
};

}  // namespace

Status startPlaying(Session& session, bool tune, uint32_t kHz, const char* hint) {
    if (!tune && session.settings().frequencyKHz == 0)
        return Status::failed("play needs a frequency, for example: play 98.1");
    // RDS first: then the tune resets the RDS state of the previous station.
    if (!session.settings().rdsOn) {
        if (Status status = session.setRds(true); !status.isOk()) return status;
    }
    if (tune) {
        if (Status status = session.tune(kHz); !status.isOk()) return status;
    }
    const uint32_t playing = session.settings().frequencyKHz;
    session.printer().result(JsonObject().str("type", "tuned").num("frequency_khz", playing),
                             "Playing " + formatFrequency(playing) + " (" + hint + ")");
    if (const std::optional<Reception> reception = session.reception()) {
        session.printer().result(JsonObject()
                                     .str("type", "reception")
                                     .num("frequency_khz", playing)
                                     .num("signal", reception->signal)
                                     .num("signal_percent", signalPercent(reception->signal))
                                     .boolean("stereo", reception->stereo),
                                 receptionText(*reception));
    }
    session.tellLastingSettings();
    return Status::ok();
}

void tellIfNoRds(const Session& session, Printer& printer) {
    if (session.receiver().groupsSinceReset() != 0) return;
    const uint32_t playing = session.settings().frequencyKHz;
    printer.result(JsonObject().str("type", "no_rds").num("frequency_khz", playing),
                   "No RDS on " + formatFrequency(playing) + " so far");
}

Status startEvents(Session& session, bool tune, uint32_t kHz) {
    if (tune) {
        if (Status status = session.tune(kHz); !status.isOk()) return status;
    }
    if (session.settings().rdsOn) return Status::ok();
    return session.setRds(true);
}

Status play(Session& session, bool tune, uint32_t kHz, bool interactive) {
    const char* hint = interactive ? "Ctrl-C or a new command stops" : "Ctrl-C stops";
    if (Status status = startPlaying(session, tune, kHz, hint); !status.isOk()) return status;
    ShowScope scope(session.receiver(), Receiver::Show::RdsChanges);
    session.receiver().showKnownRds();
    // On a terminal, one line under the station's that keeps the reception
    // up to date: a progress line, which the printer clears for each result
    // and which is put back here.
    Printer& printer = session.printer();
    std::string live;
    const auto liveLine = [&](bool refresh) {
        if (!printer.showsProgress() || (!refresh && printer.progressShown())) return;
        if (refresh || live.empty()) {
            const std::optional<Reception> reception = session.reception();
            live = reception ? receptionText(*reception) : "No reception reported";
        }
        printer.progress(live);
    };
    const Status status = watch(
        session, interactive, Inbox::Clock::now() + kNoRdsNotice,
        [&] { tellIfNoRds(session, printer); }, liveLine);
    printer.endProgress();
    return status;
}

Status watchEvents(Session& session, bool tune, uint32_t kHz, bool interactive) {
    ShowScope scope(session.receiver(), Receiver::Show::Everything);
    if (Status status = startEvents(session, tune, kHz); !status.isOk()) return status;
    return watch(session, interactive);
}

}  // namespace fmradio
