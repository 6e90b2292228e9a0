// RadioListener: the FMRadioListener of fmradio, and the recipient of the
// service's death notice. It copies every callback into the session's Inbox
// and returns at once.
//
// Threads: called on binder threads, several at a time; holds no state but
// the inbox, which is thread-safe.
#pragma once

#include <memory>

#include <binder/IBinder.h>

#include "client/FMRadioListener.h"
#include "fmradio/Inbox.h"

namespace fmradio {

class RadioListener : public android::FMRadioListener, public android::IBinder::DeathRecipient {
public:
    explicit RadioListener(std::shared_ptr<Inbox> inbox);

    void notify(int event, int arg1, int status, int value) override;
    void sendRdsInfo(const char* text, int length) override;
    void sendRdsRawData(const char* data, int length) override;
    void binderDied(const android::wp<android::IBinder>& who) override;

private:
    const std::shared_ptr<Inbox> mInbox;
};

}  // namespace fmradio
