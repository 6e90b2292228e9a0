// Fuzzes BnFMRadioClient::onTransact on a real FMRadioClient: one request per
// input, with any code (the three callbacks, the platform's own, any other),
// a right, wrong, missing or forged interface token, any flags, and a body of
// int32s, C strings, String16s, raw bytes, binders and fds.
//
// The client's listener checks every callback as it arrives and aborts on a
// bad one: a raw length outside 0..64, a text pointer that is not inside the
// request's data or whose string runs past it. After the call the harness
// checks what reached the listener against the request's bytes, read by
// their wire layout (token, then int32s, C string or length and bytes):
// - a wrong token: PERMISSION_DENIED and no callback;
// - notify: the four int32s after the token, 0 where the data ends;
// - sendRdsInfo: the C string in place (null without a zero byte), then the
//   int32 after its padding, as sent;
// - sendRdsRawData: exactly the bytes after the length, cut to 64; no
//   callback (BAD_VALUE) for a negative length or too few bytes;
// - other codes: the platform's answer (ping, interface, dump) and no callback;
// - no reply data for the callbacks, and no descriptor left open.
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <binder/Binder.h>
#include <binder/Parcel.h>

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "ProcessCounters.h"
#include "client/FMRadioClient.h"
#include "client/FMRadioListener.h"
#include "interfaces/IFMRadioService.h"

using namespace android;

namespace {

enum Code : uint32_t { NOTIFY = 1, SEND_RDS_INFO = 2, SEND_RDS_RAW_DATA = 3 };

constexpr int kRawDataMax = 64;

struct Call {
    uint32_t code = 0;
    int values[4] = {0, 0, 0, 0};  // notify's four, or the length
    const char* pointer = nullptr;
    std::string bytes;  // what the pointer showed during the call
};

// The request being delivered, for the listener's checks.
const Parcel* gRequest = nullptr;

class CheckingListener : public FMRadioListener {
public:
    std::vector<Call> calls;

    void notify(int event, int arg1, int status, int value) override {
        Call call;
        call.code = NOTIFY;
        call.values[0] = event;
        call.values[1] = arg1;
        call.values[2] = status;
        call.values[3] = value;
        calls.push_back(call);
    }

    void sendRdsInfo(const char* text, int length) override {
        Call call;
        call.code = SEND_RDS_INFO;
        call.values[0] = length;
        call.pointer = text;
        if (text != nullptr) {
            const char* begin = reinterpret_cast<const char*>(gRequest->data());
            const char* end = begin + gRequest->dataSize();
            FUZZ_CHECK(text >= begin && text < end, "text %p outside the request [%p, %p)",
                       static_cast<const void*>(text), static_cast<const void*>(begin),
                       static_cast<const void*>(end));
            FUZZ_CHECK(memchr(text, 0, static_cast<size_t>(end - text)) != nullptr,
                       "text at offset %td runs past the request", text - begin);
            call.bytes = text;
        }
        calls.push_back(call);
    }

    void sendRdsRawData(const char* data, int length) override {
        FUZZ_CHECK(length >= 0 && length <= kRawDataMax, "raw length %d", length);
        FUZZ_CHECK(data != nullptr, "raw data of length %d at null", length);
        Call call;
        call.code = SEND_RDS_RAW_DATA;
        call.values[0] = length;
        call.pointer = data;
        call.bytes.assign(data, static_cast<size_t>(length));
        calls.push_back(call);
    }
};

struct Fixtures {
    sp<CheckingListener> listener = new CheckingListener();
    sp<FMRadioClient> client = new FMRadioClient();
    sp<IBinder> otherBinder = new BBinder();
    int pipeEnds[2] = {-1, -1};

    Fixtures() {
        client->setListener(listener);
        FUZZ_CHECK(pipe(pipeEnds) == 0, "no pipe");
    }
};

Fixtures& fixtures() {
    static Fixtures* const f = new Fixtures();
    return *f;
}

uint32_t pickCode(FuzzInput& in) {
    switch (in.u8() % 9) {
        case 0: return 0;
        case 1: return NOTIFY;
        case 2: return SEND_RDS_INFO;
        case 3: return SEND_RDS_RAW_DATA;
        case 4: return 4;
        case 5: return IBinder::PING_TRANSACTION;
        case 6: return IBinder::INTERFACE_TRANSACTION;
        case 7: return IBinder::DUMP_TRANSACTION;
        default: return in.u32();
    }
}

String16 toString16(const std::vector<uint8_t>& bytes) {
    std::u16string units;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        units.push_back(static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8));
    }
    return String16(units.data(), units.size());
}

void writeToken(Parcel& p, FuzzInput& in) {
    switch (in.u8() % 4) {
        case 0: (void)p.writeInterfaceToken(IFMRadioClient::descriptor); break;
        case 1: (void)p.writeInterfaceToken(IFMRadioService::descriptor); break;
        case 2: break;  // none: the body starts at once
        default: (void)p.writeInterfaceToken(toString16(in.shortBytes())); break;
    }
}

void writeBody(Parcel& p, FuzzInput& in) {
    const Fixtures& f = fixtures();
    while (!in.empty()) {
        switch (in.u8() % 7) {
            case 0: (void)p.writeInt32(static_cast<int32_t>(in.u32())); break;
            case 1: {
                std::vector<uint8_t> text = in.shortBytes();
                text.push_back(0);
                (void)p.writeCString(reinterpret_cast<const char*>(text.data()));
                break;
            }
            case 2: {
                const std::vector<uint8_t> bytes = in.shortBytes();
                (void)p.write(bytes.data(), bytes.size());
                break;
            }
            case 3: (void)p.writeString16(toString16(in.shortBytes())); break;
            case 4:
                (void)p.writeStrongBinder(in.u8() & 1 ? f.otherBinder : sp<IBinder>(f.client));
                break;
            case 5: (void)p.writeDupFileDescriptor(f.pipeEnds[1]); break;
            default: {
                // Plain bytes that end the request without padding.
                const std::vector<uint8_t> bytes = in.shortBytes();
                const size_t at = p.dataSize();
                if (p.write(bytes.data(), bytes.size()) == NO_ERROR) {
                    (void)p.setDataSize(at + bytes.size());
                }
                return;
            }
        }
    }
}

size_t padded(size_t len) {
    return (len + 3) & ~static_cast<size_t>(3);
}

// The int32 at `offset` of the request, or 0 where it does not fit.
int32_t int32At(const Parcel& p, size_t offset) {
    int32_t v = 0;
    if (offset <= p.dataSize() && p.dataSize() - offset >= sizeof(v)) {
        memcpy(&v, p.data() + offset, sizeof(v));
    }
    return v;
}

void checkCallback(const Parcel& request, size_t body, status_t status, const Parcel& reply,
                   const std::vector<Call>& calls, uint32_t code) {
    const uint8_t* d = request.data();
    const size_t n = request.dataSize();
    FUZZ_CHECK(reply.dataSize() == 0, "code %u wrote %zu bytes of reply", code, reply.dataSize());
    switch (code) {
        case NOTIFY: {
            FUZZ_CHECK(status == NO_ERROR && calls.size() == 1 && calls[0].code == NOTIFY,
                       "notify: status %d, %zu calls", status, calls.size());
            for (int i = 0; i < 4; ++i) {
                const int32_t expected = int32At(request, body + 4 * i);
                FUZZ_CHECK(calls[0].values[i] == expected, "notify value %d is %d, sent %d", i,
                           calls[0].values[i], expected);
            }
            break;
        }
        case SEND_RDS_INFO: {
            FUZZ_CHECK(status == NO_ERROR && calls.size() == 1 && calls[0].code == SEND_RDS_INFO,
                       "sendRdsInfo: status %d, %zu calls", status, calls.size());
            const void* zero = body < n ? memchr(d + body, 0, n - body) : nullptr;
            size_t lengthAt = body;
            if (zero == nullptr) {
                FUZZ_CHECK(calls[0].pointer == nullptr, "a text without a zero byte was passed on");
            } else {
                FUZZ_CHECK(calls[0].pointer == reinterpret_cast<const char*>(d + body),
                           "text not read in place");
                lengthAt = body + padded(static_cast<const uint8_t*>(zero) - (d + body) + 1);
            }
            FUZZ_CHECK(calls[0].values[0] == int32At(request, lengthAt), "text length %d, sent %d",
                       calls[0].values[0], int32At(request, lengthAt));
            break;
        }
        case SEND_RDS_RAW_DATA: {
            const int32_t sent = int32At(request, body);
            const size_t used = sent < 0             ? 0
                                : sent > kRawDataMax ? kRawDataMax
                                                     : static_cast<size_t>(sent);
            const size_t bytesAt = body + 4;
            const size_t avail = bytesAt <= n ? n - bytesAt : 0;
            if (calls.empty()) {
                FUZZ_CHECK(status == BAD_VALUE, "raw data dropped with status %d", status);
                FUZZ_CHECK(sent < 0 || padded(used) > avail,
                           "raw data of length %d dropped with %zu bytes after it", sent, avail);
            } else {
                FUZZ_CHECK(
                    status == NO_ERROR && calls.size() == 1 && calls[0].code == SEND_RDS_RAW_DATA,
                    "sendRdsRawData: status %d, %zu calls", status, calls.size());
                FUZZ_CHECK(sent >= 0 && used <= avail,
                           "raw length %d passed on with %zu bytes after it", sent, avail);
                FUZZ_CHECK(calls[0].values[0] == static_cast<int>(used), "raw length %d, sent %d",
                           calls[0].values[0], sent);
                FUZZ_CHECK(
                    calls[0].bytes == std::string(reinterpret_cast<const char*>(d + bytesAt), used),
                    "raw bytes are not the request's");
            }
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fixtures& f = fixtures();
    const size_t fdsBefore = fuzz::openDescriptors();
    FuzzInput in(data, size);
    {
        const uint32_t code = pickCode(in);
        const uint32_t flags = in.u8();
        Parcel request;
        writeToken(request, in);
        writeBody(request, in);

        // Where the body starts, if the token is this interface's.
        request.setDataPosition(0);
        const bool tokenValid = request.enforceInterface(IFMRadioClient::descriptor);
        const size_t body = request.dataPosition();

        Parcel reply;
        f.listener->calls.clear();
        gRequest = &request;
        const status_t status = f.client->transact(code, request, &reply, flags);
        gRequest = nullptr;
        const std::vector<Call>& calls = f.listener->calls;

        if (code >= NOTIFY && code <= SEND_RDS_RAW_DATA) {
            if (!tokenValid) {
                FUZZ_CHECK(status == PERMISSION_DENIED && calls.empty(),
                           "wrong token: status %d, %zu calls", status, calls.size());
            } else {
                checkCallback(request, body, status, reply, calls, code);
            }
        } else {
            FUZZ_CHECK(calls.empty(), "code %u reached the listener", code);
            if (code == IBinder::PING_TRANSACTION) {
                FUZZ_CHECK(status == NO_ERROR, "ping answered %d", status);
            } else if (code == IBinder::INTERFACE_TRANSACTION) {
                FUZZ_CHECK(status == NO_ERROR && reply.readString16() == IFMRadioClient::descriptor,
                           "interface query answered %d", status);
            } else if (code != IBinder::DUMP_TRANSACTION) {
                FUZZ_CHECK(status == UNKNOWN_TRANSACTION, "code %u answered %d", code, status);
            }
        }
        f.listener->calls.clear();
    }
    const size_t fdsAfter = fuzz::openDescriptors();
    FUZZ_CHECK(fdsAfter == fdsBefore, "%zu descriptors open before, %zu after", fdsBefore, fdsAfter);
    return 0;
}
