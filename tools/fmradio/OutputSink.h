// OutputSink: where a session holder sends the output of a command run for
// this process (ControlProtocol.h). Writes go straight to this process's
// standard output or error; the end of the command becomes a Finished item
// in the inbox, after all of its output, since one-way calls to one object
// run in the order sent.
//
// Threads: called on binder threads, one call at a time.
#pragma once

#include <memory>

#include <binder/Binder.h>

#include "fmradio/Inbox.h"

namespace fmradio {

class OutputSink : public android::BBinder {
public:
    explicit OutputSink(std::shared_ptr<Inbox> inbox) : mInbox(std::move(inbox)) {}

protected:
    android::status_t onTransact(uint32_t code, const android::Parcel& data, android::Parcel* reply,
                                 uint32_t flags) override;

private:
    const std::shared_ptr<Inbox> mInbox;
};

}  // namespace fmradio
