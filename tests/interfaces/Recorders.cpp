/*
 * Each onTransact override stores a copy of the request before passing it to the base stub, so a
 * request the stub refuses is recorded too. What the stub accepts comes back through the interface
 * overrides, which append to their own lists. Comparing the lists tells a test how far a call got.
 * ScriptedBinder stops at the first step and answers from its fields.
 */
#include "Recorders.h"

#include <ostream>

#include <gtest/gtest.h>

namespace android::test {

namespace {

Transaction copyOf(uint32_t code, const Parcel& data, uint32_t flags) {
    // The bytes are copied because the parcel belongs to the caller and need not outlive the call.
    return {code, flags, std::vector<uint8_t>(data.data(), data.data() + data.dataSize())};
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const Operation& op) {
    os << op.name << "(";
    for (size_t i = 0; i < op.args.size(); ++i) os << (i ? ", 0x" : "0x") << std::hex << op.args[i];
    // std::hex sticks to the stream, so decimal is restored for whatever is printed next. An
    // argument of -14 shows as 0xfffffff2.
    return os << std::dec << ")";
}

status_t RecordingService::onTransact(uint32_t code, const Parcel& data, Parcel* reply,
                                      uint32_t flags) {
    transactions.push_back(copyOf(code, data, flags));
    return BnFMRadioService::onTransact(code, data, reply, flags);
}

void RecordingService::setFMRadioClient(const sp<IFMRadioClient>& newClient) {
    operations.push_back({"setFMRadioClient", {}});
    client = newClient;
}

bool RecordingService::record(const char* name, std::vector<uint32_t> args) {
    operations.push_back({name, std::move(args)});
    return result;
}

status_t RecordingClient::onTransact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags) {
    transactions.push_back(copyOf(code, data, flags));
    return BnFMRadioClient::onTransact(code, data, reply, flags);
}

void RecordingClient::notify(int event, int arg1, int status, int value) {
    notifies.push_back({event, arg1, status, value});
}

void RecordingClient::sendRdsInfo(const char* text, int length) {
    // Building a std::string from null is undefined, so null gives an empty copy; the text pointer
    // still tells the two apart.
    infos.push_back({text, text != nullptr ? std::string(text) : std::string(), length});
}

void RecordingClient::sendRdsRawData(const char* data, int length) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(data);
    // A negative length copies nothing instead of forming a reversed range, while the length is
    // kept as received.
    raws.push_back({std::vector<uint8_t>(bytes, bytes + (length > 0 ? length : 0)), length});
}

status_t ScriptedBinder::transact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags) {
    transactions.push_back(copyOf(code, data, flags));
    if (replyValue.has_value() && reply != nullptr) {
        reply->writeInt32(*replyValue);
        reply->setDataPosition(0);
    }
    return status;
}

void loadRequest(Parcel& parcel, const std::vector<uint8_t>& bytes) {
    ASSERT_EQ(parcel.setData(bytes.data(), bytes.size()), NO_ERROR);
    parcel.setDataPosition(0);
}

}  // namespace android::test
