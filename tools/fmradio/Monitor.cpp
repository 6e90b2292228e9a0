#include "fmradio/Monitor.h"

#include <chrono>

#include "fmradio/Frequency.h"

namespace fmradio {
namespace {

// Shows what the receiver is set to show until the user stops it.
Status watch(Session& session, bool interactive) {
    for (;;) {
        // A bounded deadline: the wait repeats rather than overflow a clock.
        const auto deadline = Inbox::Clock::now() + std::chrono::hours(1);
        std::optional<Item> item = session.radio().next(deadline, interactive);
        if (!item) continue;
        switch (item->kind) {
            case Item::Kind::Interrupt:
                return Status::ok();
            case Item::Kind::ServiceDied:
                return Status::failed("the FM radio service has gone away");
            case Item::Kind::Line:
            case Item::Kind::EndOfInput:
                session.inbox()->pushFront(std::move(*item));
                return Status::ok();
            default:
                break;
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

Status play(Session& session, uint32_t kHz, bool interactive) {
    // RDS first: then the tune resets the RDS state of the previous station.
    if (Status status = session.setRds(true); !status.isOk()) return status;
    if (Status status = session.radio().tune(kHz); !status.isOk()) return status;
    session.printer().result(JsonObject().str("type", "tuned").num("frequency_khz", kHz),
                             "Playing " + formatFrequency(kHz) +
                                 (interactive ? " (Ctrl-C or a new command stops)"
                                              : " (Ctrl-C stops)"));
    ShowScope scope(session.receiver(), Receiver::Show::RdsChanges);
    return watch(session, interactive);
}

Status watchEvents(Session& session, bool tune, uint32_t kHz, bool interactive) {
    ShowScope scope(session.receiver(), Receiver::Show::Everything);
    if (tune) {
        if (Status status = session.radio().tune(kHz); !status.isOk()) return status;
    }
    if (Status status = session.setRds(true); !status.isOk()) return status;
    return watch(session, interactive);
}

}  // namespace fmradio
