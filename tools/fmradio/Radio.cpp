/*
 * Turns the service's asynchronous interface into calls that return a Status. A request goes out
 * through ask, its answer arrives as an event in the inbox, and await takes items from there until
 * the matching event, an interrupt, the service's death or the deadline; requests without an
 * awaited event go through check. The tuner must be powered on before it is opened, and opened
 * before RDS is switched on. An observer, where set, sees the service's items that pass by while a
 * request waits.
 */
#include "fmradio/Radio.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <binder/IServiceManager.h>
#include <binder/ProcessState.h>

#include "fmradio/Background.h"
#include "fmradio/ClientSlot.h"
#include "fmradio/EventNames.h"
#include "fmradio/Frequency.h"
#include "fmradio/SocketDirectory.h"

namespace fmradio {

using android::sp;

namespace {

const char kServiceName[] = "fmradioservice";
const char kServicePeer[] = "the FM radio service (fmradioservice)";

}  // namespace

Status findService(sp<android::IBinder>* binder, std::chrono::seconds timeout) {
    // checkService does not wait: a missing service is reported at once.
    PendingCall pending(kServicePeer, timeout);
    *binder = android::defaultServiceManager()->checkService(android::String16(kServiceName));
    if (*binder == nullptr) {
        // Read at once, since the calls below may change errno.
        const int error = errno;
        const std::string directory = socketDirectory();
        const std::string set = std::getenv("BINDER_SOCKET_DIR") != nullptr
                                    ? "BINDER_SOCKET_DIR names it; "
                                    : "the default; BINDER_SOCKET_DIR sets another; ";
        // The directory is examined before the error code: one that cannot be used could also give
        // ENOENT or EACCES, and would then be reported as a stopped service or a socket closed to
        // this user.
        if (const std::string problem = socketDirectoryProblem(directory); !problem.empty()) {
            return Status::failed("cannot reach the FM radio service: its socket directory " +
                                  directory + " cannot be used, as " + problem + " (" + set +
                                  "give fmradio the one fmradiod uses)");
        }
        if (error == EACCES) {
            return Status::failed("permission denied on the FM radio service's socket " + directory +
                                  "/" + kServiceName +
                                  " (fmradiod's BINDER_SOCKET_MODE opens it to others)");
        }
        if (error != ENOENT) {
            return Status::failed("cannot reach the FM radio service in " + directory + ": " +
                                  std::strerror(error));
        }
        return Status::failed("the FM radio service is not running (start fmradiod)");
    }
    return Status::ok();
}

Status Radio::connect(std::shared_ptr<Inbox> inbox, std::chrono::seconds timeout, bool force,
                      std::unique_ptr<Radio>* radio, std::string* unchecked) {
    sp<android::IBinder> binder;
    if (Status status = findService(&binder, timeout); !status.isOk()) return status;
    // The check comes before the constructor, which registers this process as the service's
    // client; `force` registers without asking.
    if (!force) {
        if (Status status = checkClientSlot(binder, timeout, unchecked); !status.isOk()) return status;
    }
    sp<android::IFMRadioService> service = android::IFMRadioService::asInterface(binder);
    if (service == nullptr)
        return Status::failed(std::string(kServiceName) + " is not an FM radio service");
    // The service's callbacks are transactions into this process, served
    // by its binder threads.
    android::ProcessState::self()->startThreadPool();
    // The constructor registers the client, so the thread pool must be running by then to serve
    // callbacks.
    radio->reset(new Radio(std::move(inbox), timeout, binder, service));
    return Status::ok();
}

Radio::Radio(std::shared_ptr<Inbox> inbox, std::chrono::seconds timeout, sp<android::IBinder> binder,
             sp<android::IFMRadioService> service)
    : mInbox(std::move(inbox)),
      mTimeout(timeout),
      mBinder(std::move(binder)),
      mService(std::move(service)),
      mListener(new RadioListener(mInbox)),
      mClient(new android::FMRadioClient()) {
    // Set before setFMRadioClient, so that an event sent right after the registration finds the
    // listener.
    mClient->setListener(mListener);
    // A service in this process cannot die apart from it; a refused link
    // needs no handling.
    (void)mBinder->linkToDeath(mListener);
    PendingCall pending(kServicePeer, mTimeout);
    mService->setFMRadioClient(mClient);
}

Radio::~Radio() {
    // Callbacks still under way on binder threads find no listener.
    mClient->setListener(nullptr);
    (void)mBinder->unlinkToDeath(mListener);
}

// The PendingCall covers the call to the service alone and ends on return; waiting for the answer
// is await's part, with a time limit of its own.
bool Radio::ask(const std::function<bool()>& call) {
    PendingCall pending(kServicePeer, mTimeout);
    return call();
}

Status Radio::gone() const {
    return Status::failed("the FM radio service has gone away");
}

// With `withInput` false, typed lines stay queued in the inbox for a later call. The observer is
// told of an item before the caller gets it, so events that await passes over still reach it.
std::optional<Item> Radio::next(Inbox::Clock::time_point deadline, bool withInput) {
    std::optional<Item> item =
        mInbox->take([withInput](const Item& i) { return withInput || !i.isInput(); }, deadline);
    if (item && item->fromService() && mObserver != nullptr) mObserver->onServiceItem(*item);
    return item;
}

Status Radio::await(bool accepted, int event, const std::string& failure, Item* answer) {
    // A false `accepted` ends the request here only if the service is dead. While it lives, the
    // event's status decides, so a refused call also waits for its event until the deadline.
    if (!accepted && !mBinder->isBinderAlive()) return gone();
    // One deadline for the whole wait: unrelated events do not extend it.
    const auto deadline = Inbox::Clock::now() + mTimeout;
    for (;;) {
        std::optional<Item> item = next(deadline, false);
        if (!item) {
            return Status::failed("no answer from the service within " +
                                  std::to_string(mTimeout.count()) + " s (waiting for " +
                                  eventName(event) + ")");
        }
        if (item->kind == Item::Kind::Interrupt) return Status::interrupted(item->value);
        if (item->kind == Item::Kind::ServiceDied) return gone();
        if (item->kind != Item::Kind::Event || item->event != event) continue;
        // Filled in on failure too, which seek relies on.
        if (answer != nullptr) *answer = *item;
        return item->status == 0 ? Status::ok() : Status::failed(failure);
    }
}

// For requests whose return value is the whole answer: nothing is taken from the inbox. A false
// from a live service is a refusal, from a dead one its loss.
Status Radio::check(bool accepted, const std::string& failure) {
    if (accepted) return Status::ok();
    return mBinder->isBinderAlive() ? Status::failed(failure) : gone();
}

Status Radio::powerOn() {
    return await(ask([&] { return mService->powerOnChip(); }), android::NOTIFY_POWER_ON_CHIP,
                 "cannot power the tuner on: there is no radio device at /dev/radio0 on the service's "
                 "host, or it is not a tuner (load a tuner's driver, such as vivid)");
}

Status Radio::open() {
    return await(ask([&] { return mService->openFMRadio(); }), android::NOTIFY_OPEN_FM_RADIO,
                 "cannot open the radio: the tuner is not powered on");
}

Status Radio::tune(uint32_t kHz) {
    return await(ask([&] { return mService->setFMFreq(kHz); }), android::NOTIFY_SET_FM_FREQ,
                 "the tuner refused " + formatFrequency(kHz));
}

Status Radio::seek(bool up, std::optional<uint32_t>* foundKHz) {
    const auto direction = up ? android::SEEK_UP : android::SEEK_DOWN;
    // Code::Failed can mean a search without a station, no answer in time or a service gone. await
    // fills `answer` in the first of these cases alone, so its event tells them apart, and success
    // with an empty `foundKHz` means that nothing was found.
    Item answer;
    Status status = await(ask([&] { return mService->seekFM(0, direction); }), android::NOTIFY_SEEK_FM,
                          "", &answer);
    foundKHz->reset();
    if (status.isOk()) *foundKHz = static_cast<uint32_t>(answer.value);
    // The event came, saying the search failed.
    if (status.code == Status::Code::Failed && answer.event == android::NOTIFY_SEEK_FM)
        return Status::ok();
    return status;
}

Status Radio::mute(bool on) {
    return await(ask([&] { return mService->setFMMute(on ? android::FM_MUTE : android::FM_UNMUTE); }),
                 android::NOTIFY_SET_FM_MUTE,
                 on ? "the tuner refused to mute" : "the tuner refused to unmute");
}

Status Radio::setMono(bool mono) {
    // Output mode 1 is mono, any other value stereo.
    return await(ask([&] { return mService->setFMOutputMode(mono ? 1 : 0); }),
                 android::NOTIFY_SET_FM_OUTPUT_MODE,
                 mono ? "the tuner refused mono output" : "the tuner refused stereo output");
}

Status Radio::setAntenna(unsigned antenna) {
    return check(ask([&] { return mService->setAntenna(antenna); }),
                 "the tuner refused antenna " + std::to_string(antenna));
}

Status Radio::setRds(bool on) {
    if (on)
        return check(ask([&] { return mService->enableRds(); }),
                     "cannot switch RDS on: the radio is not open");
    return check(ask([&] { return mService->disableRds(); }), "cannot switch RDS off");
}

}  // namespace fmradio
