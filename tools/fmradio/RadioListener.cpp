#include "fmradio/RadioListener.h"

#include <algorithm>

namespace fmradio {
namespace {

// The client stub never hands over more than this.
constexpr int kMaxRawLength = 64;

}  // namespace

RadioListener::RadioListener(std::shared_ptr<Inbox> inbox) : mInbox(std::move(inbox)) {}

void RadioListener::notify(int event, int /*arg1*/, int status, int value) {
    Item item;
    item.kind = Item::Kind::Event;
    item.event = event;
    item.status = status;
    item.value = value;
    mInbox->push(std::move(item));
}

void RadioListener::sendRdsInfo(const char* text, int length) {
    Item item;
    item.kind = Item::Kind::RdsInfo;
    item.text = text != nullptr ? text : "";
    item.length = length;
    mInbox->push(std::move(item));
}

void RadioListener::sendRdsRawData(const char* data, int length) {
    Item item;
    item.kind = Item::Kind::RdsData;
    if (data != nullptr && length > 0) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(data);
        item.data.assign(bytes, bytes + std::min(length, kMaxRawLength));
    }
    item.length = length;
    mInbox->push(std::move(item));
}

void RadioListener::binderDied(const android::wp<android::IBinder>& /*who*/) {
    Item item;
    item.kind = Item::Kind::ServiceDied;
    mInbox->push(std::move(item));
}

}  // namespace fmradio
