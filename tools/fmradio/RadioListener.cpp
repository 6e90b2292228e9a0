/*
 * Turns each callback into one Item of the matching kind and pushes it into the shared inbox, from
 * which the session's thread takes it.
 */
#include "fmradio/RadioListener.h"

namespace fmradio {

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
    // A std::string cannot be built from a null pointer, so null becomes empty text; the length is
    // passed on as reported.
    item.text = text != nullptr ? text : "";
    item.length = length;
    mInbox->push(std::move(item));
}

void RadioListener::sendRdsRawData(const char* data, int length) {
    Item item;
    item.kind = Item::Kind::RdsData;
    if (data != nullptr && length > 0) {
        item.data = RawData(reinterpret_cast<const uint8_t*>(data), static_cast<size_t>(length));
    }
    // Stays the reported length, even where RawData kept only the first 64 bytes.
    item.length = length;
    mInbox->push(std::move(item));
}

void RadioListener::binderDied(const android::wp<android::IBinder>& /*who*/) {
    Item item;
    item.kind = Item::Kind::ServiceDied;
    mInbox->push(std::move(item));
}

}  // namespace fmradio
