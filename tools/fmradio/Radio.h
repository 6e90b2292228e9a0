// Radio: one client session with the FM radio service "fmradioservice".
//
// connect() finds the service, registers an FMRadioClient whose listener
// fills the session's Inbox, and watches the service for death. Each
// operation makes its call and, where the service answers with an event,
// waits for that event (up to the timeout) and turns its status into a
// Status with a message a person understands. While it waits, every item
// from the service goes to the observer, so that RDS data and other events
// are never lost; lines of the interactive mode stay in the inbox.
//
// A Ctrl-C (an Interrupt item) ends a wait with Status::interrupted(); the
// death of the service ends it with a failure. Each call is a PendingCall
// bounded by the timeout, so a signal or a service that never answers ends
// the process even there.
//
// Threads: used by one thread; the callbacks arrive on binder threads and
// only touch the inbox.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <binder/IBinder.h>

#include "client/FMRadioClient.h"
#include "fmradio/Inbox.h"
#include "fmradio/RadioListener.h"
#include "fmradio/Status.h"
#include "interfaces/IFMRadioService.h"

namespace fmradio {

// The service's binder, or a failure saying that it is not running.
Status findService(android::sp<android::IBinder>* binder, std::chrono::seconds timeout);

class Radio {
public:
    class Observer {
    public:
        virtual void onServiceItem(const Item& item) = 0;

    protected:
        ~Observer() = default;
    };

    // Refuses, unless `force`, while another live process is the service's
    // client: registering would take its callbacks away. Where the service
    // cannot tell (ClientSlot.h), connects and says why in *unchecked.
    static Status connect(std::shared_ptr<Inbox> inbox, std::chrono::seconds timeout, bool force,
                          std::unique_ptr<Radio>* radio, std::string* unchecked);
    ~Radio();

    void setObserver(Observer* observer) { mObserver = observer; }

    Status powerOn();
    Status open();
    Status tune(uint32_t kHz);
    // The service's search: the frequency it reports, or nothing where its
    // search failed (the tuner refused it or found no station).
    Status seek(bool up, std::optional<uint32_t>* foundKHz);
    Status mute(bool on);
    Status setMono(bool mono);
    Status setAntenna(unsigned antenna);
    Status setRds(bool on);

    // The next item until the deadline (nothing once it passed): items of
    // the service also go to the observer first; lines only when
    // `withInput`.
    std::optional<Item> next(Inbox::Clock::time_point deadline, bool withInput);

    const android::sp<android::IBinder>& binder() const { return mBinder; }

private:
    Radio(std::shared_ptr<Inbox> inbox, std::chrono::seconds timeout,
          android::sp<android::IBinder> binder, android::sp<android::IFMRadioService> service);

    // Waits for `event` after a call that returned `accepted`; a failed
    // event becomes `failure`.
    Status await(bool accepted, int event, const std::string& failure, Item* answer = nullptr);
    // Makes one call to the service, which the process may be ended in.
    bool ask(const std::function<bool()>& call);
    // A call without an event: its result is its outcome.
    Status check(bool accepted, const std::string& failure);
    Status gone() const;

    const std::shared_ptr<Inbox> mInbox;
    const std::chrono::seconds mTimeout;
    const android::sp<android::IBinder> mBinder;
    const android::sp<android::IFMRadioService> mService;
    android::sp<RadioListener> mListener;
    android::sp<android::FMRadioClient> mClient;
    Observer* mObserver = nullptr;
};

}  // namespace fmradio
