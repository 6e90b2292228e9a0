#include "fmradio/Radio.h"

#include <binder/IServiceManager.h>
#include <binder/ProcessState.h>

#include "fmradio/EventNames.h"
#include "fmradio/Frequency.h"

namespace fmradio {

using android::sp;

namespace {

const char kServiceName[] = "fmradioservice";

}  // namespace

Status findService(sp<android::IBinder>* binder) {
    // checkService does not wait: a missing service is reported at once.
    *binder = android::defaultServiceManager()->checkService(android::String16(kServiceName));
    if (*binder == nullptr)
        return Status::failed("the FM radio service is not running (start fmradiod)");
    return Status::ok();
}

Status Radio::connect(std::shared_ptr<Inbox> inbox, std::chrono::seconds timeout,
                      std::unique_ptr<Radio>* radio) {
    sp<android::IBinder> binder;
    if (Status status = findService(&binder); !status.isOk()) return status;
    sp<android::IFMRadioService> service = android::IFMRadioService::asInterface(binder);
    if (service == nullptr)
        return Status::failed(std::string(kServiceName) + " is not an FM radio service");
    // The service's callbacks are transactions into this process, served
    // by its binder threads.
    android::ProcessState::self()->startThreadPool();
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
    mClient->setListener(mListener);
    // A service in this process cannot die apart from it; a refused link
    // needs no handling.
    (void)mBinder->linkToDeath(mListener);
    mService->setFMRadioClient(mClient);
}

Radio::~Radio() {
    // Callbacks still under way on binder threads find no listener.
    mClient->setListener(nullptr);
    (void)mBinder->unlinkToDeath(mListener);
}

Status Radio::gone() const { return Status::failed("the FM radio service has gone away"); }

std::optional<Item> Radio::next(Inbox::Clock::time_point deadline, bool withInput) {
    std::optional<Item> item = mInbox->take(
        [withInput](const Item& i) { return withInput || !i.isInput(); }, deadline);
    if (item && item->fromService() && mObserver != nullptr) mObserver->onServiceItem(*item);
    return item;
}

Status Radio::await(bool accepted, int event, const std::string& failure, Item* answer) {
    if (!accepted && !mBinder->isBinderAlive()) return gone();
    const auto deadline = Inbox::Clock::now() + mTimeout;
    for (;;) {
        std::optional<Item> item = next(deadline, false);
        if (!item) {
            return Status::failed("no answer from the service within " +
                                  std::to_string(mTimeout.count()) + " s (waiting for " +
                                  eventName(event) + ")");
        }
        if (item->kind == Item::Kind::Interrupt) return Status::interrupted();
        if (item->kind == Item::Kind::ServiceDied) return gone();
        if (item->kind != Item::Kind::Event || item->event != event) continue;
        if (answer != nullptr) *answer = *item;
        return item->status == 0 ? Status::ok() : Status::failed(failure);
    }
}

Status Radio::check(bool accepted, const std::string& failure) {
    if (accepted) return Status::ok();
    return mBinder->isBinderAlive() ? Status::failed(failure) : gone();
}

Status Radio::powerOn() {
    return await(mService->powerOnChip(), android::NOTIFY_POWER_ON_CHIP,
                 "cannot power the tuner on: there is no radio device, or it is not a tuner");
}

Status Radio::open() {
    return await(mService->openFMRadio(), android::NOTIFY_OPEN_FM_RADIO,
                 "cannot open the radio: the tuner is not powered on");
}

Status Radio::close() {
    const bool accepted = mService->closeFMRadio();
    if (Status status = await(accepted, android::NOTIFY_CLOSE_FM_RADIO, "cannot close the radio");
        !status.isOk())
        return status;
    return await(accepted, android::NOTIFY_POWER_OFF_CHIP, "cannot power the tuner off");
}

Status Radio::tune(uint32_t kHz) {
    return await(mService->setFMFreq(kHz), android::NOTIFY_SET_FM_FREQ,
                 "the tuner refused " + formatFrequency(kHz));
}

Status Radio::seek(bool up, uint32_t* foundKHz) {
    Item answer;
    Status status = await(mService->seekFM(0, up ? android::SEEK_UP : android::SEEK_DOWN),
                          android::NOTIFY_SEEK_FM,
                          std::string("the seek ") + (up ? "up" : "down") + " found no station",
                          &answer);
    if (status.isOk()) *foundKHz = static_cast<uint32_t>(answer.value);
    return status;
}

Status Radio::mute(bool on) {
    return await(mService->setFMMute(on ? android::FM_MUTE : android::FM_UNMUTE),
                 android::NOTIFY_SET_FM_MUTE,
                 on ? "the tuner refused to mute" : "the tuner refused to unmute");
}

Status Radio::setMono(bool mono) {
    // Output mode 1 is mono, any other value stereo.
    return await(mService->setFMOutputMode(mono ? 1 : 0), android::NOTIFY_SET_FM_OUTPUT_MODE,
                 mono ? "the tuner refused mono output" : "the tuner refused stereo output");
}

Status Radio::setAntenna(unsigned antenna) {
    return check(mService->setAntenna(antenna),
                 "the tuner refused antenna " + std::to_string(antenna));
}

Status Radio::setRds(bool on) {
    if (on) return check(mService->enableRds(), "cannot switch RDS on: the radio is not open");
    return check(mService->disableRds(), "cannot switch RDS off");
}

}  // namespace fmradio
