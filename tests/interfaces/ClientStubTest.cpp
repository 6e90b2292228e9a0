// BnFMRadioClient driven with hand-built requests.
#include <mutex>

#include <gmock/gmock.h>
#include <android/log.h>
#include <gtest/gtest.h>

#include "LogHook.h"
#include "Recorders.h"

namespace android::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Collects what the library logs while it lives.
class LogCapture {
public:
    struct Line {
        int priority;
        std::string tag;
        std::string message;
    };

    LogCapture() { setLogHook(&LogCapture::hook, this); }
    ~LogCapture() { setLogHook(nullptr, nullptr); }

    std::vector<Line> lines() {
        std::lock_guard<std::mutex> lock(mLock);
        return mLines;
    }

private:
    static void hook(int priority, const char* tag, const char* message, void* cookie) {
        auto* self = static_cast<LogCapture*>(cookie);
        std::lock_guard<std::mutex> lock(self->mLock);
        self->mLines.push_back({priority, tag ? tag : "", message});
    }

    std::mutex mLock;
    std::vector<Line> mLines;
};

class ClientStub : public ::testing::Test {
protected:
    status_t send(uint32_t code, const Parcel& request) {
        request.setDataPosition(0);
        return binder->transact(code, request, &reply, IBinder::FLAG_ONEWAY);
    }

    static void writeToken(Parcel& request) {
        request.writeInterfaceToken(String16("olvane.IFMRadioClient"));
    }

    sp<RecordingClient> client = new RecordingClient();
    sp<IBinder> binder = client;
    Parcel reply;
};

TEST_F(ClientStub, NotifyPassesFourValuesInOrder) {
    Parcel request;
    writeToken(request);
    for (int32_t v : {19, -2, 1, 98100}) request.writeInt32(v);

    EXPECT_EQ(send(1, request), NO_ERROR);

    EXPECT_THAT(client->notifies, ElementsAre(ElementsAre(19, -2, 1, 98100)));
    EXPECT_EQ(reply.dataSize(), 0u);
}

TEST_F(ClientStub, NotifyReadsMissingValuesAsZero) {
    Parcel request;
    writeToken(request);
    request.writeInt32(12);

    EXPECT_EQ(send(1, request), NO_ERROR);

    EXPECT_THAT(client->notifies, ElementsAre(ElementsAre(12, 0, 0, 0)));
}

struct InfoCase {
    const char* text;
    int32_t length;

    friend std::ostream& operator<<(std::ostream& os, const InfoCase& c) {
        return os << '"' << c.text << "\" length " << c.length;
    }
};

class ClientStubRdsInfo : public ClientStub, public ::testing::WithParamInterface<InfoCase> {};

TEST_P(ClientStubRdsInfo, PassesTextFromTheRequestAndLengthUnchanged) {
    Parcel request;
    writeToken(request);
    request.writeCString(GetParam().text);
    request.writeInt32(GetParam().length);

    EXPECT_EQ(send(2, request), NO_ERROR);

    ASSERT_EQ(client->infos.size(), 1u);
    const RdsInfo& info = client->infos[0];
    EXPECT_EQ(info.copy, GetParam().text);
    EXPECT_EQ(info.length, GetParam().length);
    // The text is not copied: it points into the request.
    const auto* text = reinterpret_cast<const uint8_t*>(info.text);
    EXPECT_GE(text, request.data());
    EXPECT_LT(text, request.data() + request.dataSize());
}

INSTANTIATE_TEST_SUITE_P(LengthsUnlikeTheText, ClientStubRdsInfo,
                         ::testing::Values(InfoCase{"RADIO 1", 7}, InfoCase{"RADIO 1", 64},
                                           InfoCase{"", 42}, InfoCase{"abc", -5}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST_F(ClientStub, RdsInfoGetsANullTextWhenTheRequestHoldsNoTerminatedString) {
    Parcel request;
    writeToken(request);
    request.write("ABCD", 4);

    EXPECT_EQ(send(2, request), NO_ERROR);

    ASSERT_EQ(client->infos.size(), 1u);
    EXPECT_EQ(client->infos[0].text, nullptr);
}

TEST_F(ClientStub, RdsInfoGetsANullTextAndZeroForAnEmptyRequest) {
    Parcel request;
    writeToken(request);

    EXPECT_EQ(send(2, request), NO_ERROR);

    ASSERT_EQ(client->infos.size(), 1u);
    EXPECT_EQ(client->infos[0].text, nullptr);
    EXPECT_EQ(client->infos[0].length, 0);
}

struct RawCase {
    const char* name;
    std::optional<int32_t> announced;  // nothing: the request ends after the token
    size_t written;                    // bytes after the length
    std::optional<int32_t> delivered;  // nothing: no callback

    friend std::ostream& operator<<(std::ostream& os, const RawCase& c) { return os << c.name; }
};

std::vector<uint8_t> pattern(size_t n) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
    return bytes;
}

class ClientStubRawData : public ClientStub, public ::testing::WithParamInterface<RawCase> {};

TEST_P(ClientStubRawData, DeliversAtMost64BytesReadFromTheRequest) {
    const RawCase& c = GetParam();
    const std::vector<uint8_t> sent = pattern(c.written);
    Parcel request;
    writeToken(request);
    if (c.announced.has_value()) request.writeInt32(*c.announced);
    request.write(sent.data(), sent.size());
    LogCapture log;

    status_t status = send(3, request);

    if (c.delivered.has_value()) {
        EXPECT_EQ(status, NO_ERROR);
        ASSERT_EQ(client->raws.size(), 1u);
        EXPECT_EQ(client->raws[0].length, *c.delivered);
        EXPECT_THAT(client->raws[0].bytes,
                    ElementsAreArray(sent.data(), static_cast<size_t>(*c.delivered)));
        EXPECT_THAT(log.lines(), IsEmpty());
    } else {
        EXPECT_EQ(status, BAD_VALUE);
        EXPECT_THAT(client->raws, IsEmpty());
        auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].priority, ANDROID_LOG_ERROR);
        EXPECT_EQ(lines[0].tag, "FMRadioService_native");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, ClientStubRawData,
    ::testing::Values(RawCase{"Empty", 0, 0, 0},
                      RawCase{"MissingLengthReadsAsEmpty", std::nullopt, 0, 0},
                      RawCase{"OneByte", 1, 1, 1}, RawCase{"Group", 8, 8, 8},
                      RawCase{"Full", 64, 64, 64}, RawCase{"LongIsCutTo64", 100, 100, 64},
                      RawCase{"OverlongLengthWith64Bytes", 100000, 64, 64},
                      RawCase{"NegativeIsDropped", -1, 8, std::nullopt},
                      RawCase{"MostNegativeIsDropped", INT32_MIN, 64, std::nullopt},
                      RawCase{"FewerBytesThanAnnounced", 8, 4, std::nullopt},
                      RawCase{"FewerThan64OfALongLength", 100, 40, std::nullopt},
                      RawCase{"NoBytes", 64, 0, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClientStub, TheEmptyRdsPacketArrivesAsOneZeroByte) {
    const uint8_t packet[] = {0};
    Parcel request;
    writeToken(request);
    request.writeInt32(1);
    request.write(packet, 1);

    EXPECT_EQ(send(3, request), NO_ERROR);

    ASSERT_EQ(client->raws.size(), 1u);
    EXPECT_EQ(client->raws[0].length, 1);
    EXPECT_THAT(client->raws[0].bytes, ElementsAre(0));
}

enum class BadToken { OtherInterface, Missing };

class ClientStubBadToken : public ClientStub,
                           public ::testing::WithParamInterface<std::tuple<uint32_t, BadToken>> {};

TEST_P(ClientStubBadToken, IsRefusedWithoutACallback) {
    const auto& [code, token] = GetParam();
    Parcel request;
    if (token == BadToken::OtherInterface) {
        request.writeInterfaceToken(String16("olvane.IFMRadioService"));
    }
    request.writeInt32(8);
    request.write("12345678", 8);

    EXPECT_EQ(send(code, request), PERMISSION_DENIED);

    EXPECT_EQ(client->callbacks(), 0u);
    EXPECT_EQ(reply.dataSize(), 0u);
}

INSTANTIATE_TEST_SUITE_P(AllCodes, ClientStubBadToken,
                         ::testing::Combine(::testing::Values(1u, 2u, 3u),
                                            ::testing::Values(BadToken::OtherInterface,
                                                              BadToken::Missing)),
                         [](const auto& info) {
                             return "Code" + std::to_string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) == BadToken::Missing ? "_Missing"
                                                                                  : "_OtherInterface");
                         });

class ClientStubOtherCodes : public ClientStub, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(ClientStubOtherCodes, GoToThePlatformAsUnknown) {
    Parcel request;
    writeToken(request);
    request.writeInt32(1);

    EXPECT_EQ(send(GetParam(), request), UNKNOWN_TRANSACTION);

    EXPECT_EQ(client->callbacks(), 0u);
}

INSTANTIATE_TEST_SUITE_P(OutsideOneToThree, ClientStubOtherCodes, ::testing::Values(0u, 4u, 27u),
                         [](const auto& info) { return "Code" + std::to_string(info.param); });

TEST_F(ClientStub, AnswersThePlatformsInterfaceQueryWithItsDescriptor) {
    Parcel request;

    ASSERT_EQ(binder->transact(IBinder::INTERFACE_TRANSACTION, request, &reply, 0), NO_ERROR);

    reply.setDataPosition(0);
    EXPECT_EQ(reply.readString16(), String16("olvane.IFMRadioClient"));
    EXPECT_EQ(client->callbacks(), 0u);
}

}  // namespace
}  // namespace android::test
