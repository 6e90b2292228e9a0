// ControlService: the session holder's binder service "fmradio.session"
// (ControlProtocol.h). It checks the caller, reads the request and queues it
// in the holder's inbox; the holder's one thread runs it. A detach, or the
// death of a caller's sink, becomes a CallerGone item and, where that
// caller's command is running, an Interrupt item (`origin` the sink) that
// stops it as a Ctrl-C would.
//
// Only callers with the holder's own uid are served: the socket is
// owner-only already, and this holds even where its mode was widened.
//
// Threads: called on binder threads; touches only the inbox and the
// RunningCommand, both thread-safe.
#pragma once

#include <memory>

#include <binder/Binder.h>
#include <binder/IBinder.h>

#include "fmradio/ControlRequest.h"
#include "fmradio/Inbox.h"

namespace fmradio {

class ControlService : public android::BBinder, public android::IBinder::DeathRecipient {
public:
    ControlService(std::shared_ptr<Inbox> inbox, std::shared_ptr<RunningCommand> running);

    void binderDied(const android::wp<android::IBinder>& who) override;

protected:
    android::status_t onTransact(uint32_t code, const android::Parcel& data, android::Parcel* reply,
                                 uint32_t flags) override;

private:
    android::status_t run(const android::Parcel& data, android::Parcel* reply);
    void callerGone(const void* sink);

    const std::shared_ptr<Inbox> mInbox;
    const std::shared_ptr<RunningCommand> mRunning;
};

}  // namespace fmradio
