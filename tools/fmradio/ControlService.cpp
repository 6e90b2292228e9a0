/*
 * Takes commands from other fmradio processes over binder and hands them to the holder's thread.
 * onTransact() filters by code, uid and interface token, then run() unpacks the parcel, parses the
 * words and puts a Request in the inbox; its reply says whether the command was accepted, not how
 * it went. Detach calls and sink deaths meet in callerGone(), which knows a caller by the address
 * of its sink alone.
 */
#include "fmradio/ControlService.h"

#include <signal.h>
#include <unistd.h>

#include <binder/IPCThreadState.h>
#include <binder/Parcel.h>
#include <log/log.h>

#include "fmradio/ControlProtocol.h"

namespace fmradio {
namespace {

// The transaction itself still returns NO_ERROR, so that the caller gets to read the message;
// BAD_VALUE is for parcels that do not hold a well-formed request.
void refuse(android::Parcel* reply, const std::string& message) {
    reply->writeInt32(1);
    reply->writeCString(message.c_str());
}

bool runsOnHolder(Verb verb) {
    return verb != Verb::On && verb != Verb::Interactive && verb != Verb::Help &&
           verb != Verb::Version && verb != Verb::Quit;
}

}  // namespace

ControlService::ControlService(std::shared_ptr<Inbox> inbox, std::shared_ptr<RunningCommand> running)
    : mInbox(std::move(inbox)), mRunning(std::move(running)) {}

android::status_t ControlService::onTransact(uint32_t code, const android::Parcel& data,
                                             android::Parcel* reply, uint32_t flags) {
    if (code != kRun && code != kDetach) return BBinder::onTransact(code, data, reply, flags);
    const uid_t caller = android::IPCThreadState::self()->getCallingUid();
    if (caller != getuid()) {
        ALOGW("fmradio.session: refused a call from uid %u", static_cast<unsigned>(caller));
        return android::PERMISSION_DENIED;
    }
    // Reads the token off the front of the parcel, so it has to come before the other reads.
    if (!data.enforceInterface(android::String16(kControlDescriptor)))
        return android::PERMISSION_DENIED;
    if (code == kRun) return run(data, reply);
    android::sp<android::IBinder> sink;
    if (data.readStrongBinder(&sink) != android::NO_ERROR || sink == nullptr) return android::BAD_VALUE;
    callerGone(sink.get());
    reply->writeInt32(0);
    return android::NO_ERROR;
}

android::status_t ControlService::run(const android::Parcel& data, android::Parcel* reply) {
    auto request = std::make_shared<ControlRequest>();
    const int32_t output = data.readInt32();
    request->json = (output & kJsonOutput) != 0;
    request->hex = (output & kHexOutput) != 0;
    request->partial = (output & kPartialOutput) != 0;
    const int32_t count = data.readInt32();
    // The count comes from the caller and bounds the loop below, so it is checked before any word
    // is read.
    if (count < 1 || count > kMaxWords) return android::BAD_VALUE;
    std::vector<std::string> words;
    for (int32_t i = 0; i < count; ++i) {
        const char* word = data.readCString();
        if (word == nullptr) return android::BAD_VALUE;
        words.emplace_back(word);
    }
    if (data.readStrongBinder(&request->sink) != android::NO_ERROR || request->sink == nullptr)
        return android::BAD_VALUE;
    std::string error;
    if (!parseCommand(words, false, &request->command, &error)) {
        refuse(reply, error);
        return android::NO_ERROR;
    }
    if (!runsOnHolder(request->command.verb)) {
        refuse(reply, words[0] + " does not run on a session");
        return android::NO_ERROR;
    }
    // A caller that dies leaves a command that nobody sees.
    if (request->sink->linkToDeath(this) != android::NO_ERROR) {
        refuse(reply, "the caller cannot be watched");
        return android::NO_ERROR;
    }
    // Queued last, so that a command refused above never reaches the inbox. After the push the
    // holder's thread works on the request, and this one must not touch it.
    Item item;
    item.kind = Item::Kind::Request;
    item.request = std::move(request);
    mInbox->push(std::move(item));
    reply->writeInt32(0);
    return android::NO_ERROR;
}

void ControlService::binderDied(const android::wp<android::IBinder>& who) {
    // The sink may already be destroyed here, so its address is only compared, never followed.
    callerGone(who.unsafe_get());
}

void ControlService::callerGone(const void* sink) {
    // The Interrupt carries the sink as its origin because the command may end between this check
    // and the push: Holder::serve() then drops the late Interrupt, where one without an origin
    // would end the session.
    if (mRunning->is(sink)) {
        Item stop;
        stop.kind = Item::Kind::Interrupt;
        stop.value = SIGINT;
        stop.origin = sink;
        mInbox->push(std::move(stop));
    }
    Item gone;
    gone.kind = Item::Kind::CallerGone;
    gone.origin = sink;
    mInbox->push(std::move(gone));
}

}  // namespace fmradio
