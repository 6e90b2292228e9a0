/*
 * Wraps a binder sink in a stdio stream with fopencookie: each time stdio empties its buffer,
 * writeToSink sends the bytes as one call. The stream owns its Cookie, and with it a reference to
 * the sink, until fclose.
 */
#include "fmradio/SinkStream.h"

#include <string>

#include <binder/Parcel.h>

#include "fmradio/ControlProtocol.h"

namespace fmradio {
namespace {

struct Cookie {
    android::sp<android::IBinder> sink;
    int stream;
};

ssize_t writeToSink(void* cookie, const char* data, size_t size) {
    const auto* c = static_cast<Cookie*>(cookie);
    android::Parcel parcel;
    parcel.writeInterfaceToken(android::String16(kSinkDescriptor));
    parcel.writeInt32(c->stream);
    // The bytes from stdio have no terminator; the string adds the one writeCString needs.
    parcel.writeCString(std::string(data, size).c_str());
    // A sink that has gone loses its output; the command goes on.
    (void)c->sink->transact(kWrite, parcel, nullptr, android::IBinder::FLAG_ONEWAY);
    return static_cast<ssize_t>(size);
}

int closeSink(void* cookie) {
    delete static_cast<Cookie*>(cookie);
    return 0;
}

}  // namespace

std::FILE* openSinkStream(const android::sp<android::IBinder>& sink, int stream) {
    cookie_io_functions_t functions{};
    functions.write = writeToSink;
    functions.close = closeSink;
    auto* cookie = new Cookie{sink, stream};
    std::FILE* file = fopencookie(cookie, "w", functions);
    // Without a stream closeSink never runs, so the cookie is freed here.
    if (file == nullptr) delete cookie;
    return file;
}

// Flush or close the streams first: output still buffered would follow the end.
void sendFinished(const android::sp<android::IBinder>& sink, int exitStatus) {
    android::Parcel parcel;
    parcel.writeInterfaceToken(android::String16(kSinkDescriptor));
    parcel.writeInt32(exitStatus);
    (void)sink->transact(kFinished, parcel, nullptr, android::IBinder::FLAG_ONEWAY);
}

}  // namespace fmradio
