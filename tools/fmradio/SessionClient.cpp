/*
 * Has one command carried out by the holder and waits for its end. runOnHolder links to the
 * holder's death, sends the command with a fresh sink, then takes items from the inbox until one
 * settles the exit status; the death notice reaches it through that same inbox. The wait lasts
 * while the status is ok, and a failure leaves the loop to be printed at the end.
 */
#include "fmradio/SessionClient.h"

#include <binder/IServiceManager.h>
#include <binder/Parcel.h>
#include <binder/ProcessState.h>

#include "fmradio/Background.h"
#include "fmradio/ControlProtocol.h"
#include "fmradio/OutputSink.h"

namespace fmradio {
namespace {

// The holder's death ends the wait as a ServiceDied item.
class HolderWatch : public android::IBinder::DeathRecipient {
public:
    explicit HolderWatch(std::shared_ptr<Inbox> inbox) : mInbox(std::move(inbox)) {}
    // Runs on a binder thread, so it only queues an item; the thread waiting in runOnHolder acts
    // on it.
    void binderDied(const android::wp<android::IBinder>& /*who*/) override {
        Item item;
        item.kind = Item::Kind::ServiceDied;
        mInbox->push(std::move(item));
    }

private:
    const std::shared_ptr<Inbox> mInbox;
};

Status send(const android::sp<android::IBinder>& holder, const Options& options,
            const android::sp<android::IBinder>& sink) {
    // The order of the writes is the message's format: token, flags, number of words, the words,
    // sink. The reader has to take them in the same order, so a change here needs one there.
    const std::vector<std::string> words = commandWords(options.command);
    android::Parcel data;
    android::Parcel reply;
    data.writeInterfaceToken(android::String16(kControlDescriptor));
    data.writeInt32((options.json ? kJsonOutput : 0) | (options.hex ? kHexOutput : 0) |
                    (options.partial ? kPartialOutput : 0));
    data.writeInt32(static_cast<int32_t>(words.size()));
    for (const std::string& word : words) data.writeCString(word.c_str());
    data.writeStrongBinder(sink);
    android::status_t result;
    {
        PendingCall pending(kHolderPeer, options.timeout);
        result = holder->transact(kRun, data, &reply);
    }
    if (result == android::PERMISSION_DENIED)
        return Status::failed("the fmradio session on is another user's: it refused the command");
    if (result != android::NO_ERROR) {
        return Status::failed(holder->isBinderAlive()
                                  ? "the fmradio session refused the command (error " +
                                        std::to_string(result) + ")"
                                  : "the fmradio session has ended");
    }
    // The reply starts with 0 for an accepted command; another number is followed by the reason.
    // Acceptance is not the end: the exit status comes later, in a Finished item.
    if (reply.readInt32() == 0) return Status::ok();
    const char* message = reply.readCString();
    return Status::failed(message != nullptr ? message : "the fmradio session refused the command");
}

void detach(const android::sp<android::IBinder>& holder, const Options& options,
            const android::sp<android::IBinder>& sink) {
    android::Parcel data;
    android::Parcel reply;
    data.writeInterfaceToken(android::String16(kControlDescriptor));
    // The sink is what names the command to let go of, so it must be the one given to send.
    data.writeStrongBinder(sink);
    PendingCall pending(kHolderPeer, options.timeout);
    (void)holder->transact(kDetach, data, &reply);
}

// The connection to the holder has ended. A holder that ends withdraws its
// name before its last words, and one that dies loses it; one still found
// has dropped this process alone, as it drops a caller that leaves its
// output unread.
Status endOfConnection(std::chrono::seconds timeout) {
    const android::sp<android::IBinder> holder = findHolder(timeout);
    if (holder == nullptr || !holder->isBinderAlive())
        return Status::failed("the fmradio session has ended");
    return Status::cutOff(
        "the fmradio session cut this command off: it did not read the session's output in time; the "
        "session is still on");
}

}  // namespace

android::sp<android::IBinder> findHolder(std::chrono::seconds timeout) {
    PendingCall pending(kHolderPeer, timeout);
    // checkService answers without waiting for the name to be registered, so that no session is
    // told at once as null.
    return android::defaultServiceManager()->checkService(android::String16(kSessionServiceName));
}

int runOnHolder(const android::sp<android::IBinder>& holder, const Options& options,
                std::shared_ptr<Inbox> inbox, Printer& printer, bool interactive) {
    // The holder's output and its death come as calls into this process.
    android::ProcessState::self()->startThreadPool();
    // linkToDeath keeps only a weak reference, so this one must live until the wait is over.
    android::sp<android::IBinder::DeathRecipient> watch = new HolderWatch(inbox);
    (void)holder->linkToDeath(watch);
    // A sink for this call alone: its address tells this command's Finished item from an earlier
    // one's.
    android::sp<android::IBinder> sink = new OutputSink(inbox);
    Status status = send(holder, options, sink);
    const Verb verb = options.command.verb;
    const bool attached = verb == Verb::Play || verb == Verb::Events;
    const bool stopsAtInput = attached && interactive;
    while (status.isOk()) {
        // Input that does not stop the command stays queued. The hour is no limit on the command:
        // when it passes with nothing taken, the loop waits again.
        std::optional<Item> item =
            inbox->take([&](const Item& i) { return stopsAtInput || !i.isInput(); },
                        Inbox::Clock::now() + std::chrono::hours(1));
        if (!item) continue;
        if (item->isInput()) {
            // Taken out only to be noticed, the input goes back to the front so that it is still
            // the next one read.
            inbox->pushFront(std::move(*item));
            detach(holder, options, sink);
            // Its last output before the next command's.
            (void)inbox->take(
                [&](const Item& i) { return i.kind == Item::Kind::Finished && i.origin == sink.get(); },
                Inbox::Clock::now() + options.timeout);
            (void)holder->unlinkToDeath(watch);
            return 0;
        }
        // The end of an earlier command of this process is no news.
        if (item->kind == Item::Kind::Finished && item->origin != sink.get()) continue;
        if (item->kind == Item::Kind::Finished) {
            (void)holder->unlinkToDeath(watch);
            return item->value;
        }
        if (item->kind == Item::Kind::ServiceDied) {
            status = endOfConnection(options.timeout);
        } else if (item->kind == Item::Kind::Interrupt) {
            detach(holder, options, sink);
            (void)holder->unlinkToDeath(watch);
            if (attached) return 0;
            status = Status::interrupted(item->value);
        }
    }
    (void)holder->unlinkToDeath(watch);
    // Reached when send failed, the connection ended, or an interrupt stopped a command that is
    // not attached.
    printer.error(status.message);
    return status.exitCode();
}

}  // namespace fmradio
