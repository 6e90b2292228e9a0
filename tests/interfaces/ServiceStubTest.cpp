// BnFMRadioService driven with hand-built requests.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Recorders.h"
#include "ServiceOperations.h"

namespace android::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// gtest builds a new fixture for each test, so the records and the reply start empty. A test
// writes the token and then the arguments, calls send, and reads the reply and the service's
// records.
class ServiceStub : public ::testing::Test {
protected:
    // Sends `request` to the stub through its binder, as a transport would.
    status_t send(uint32_t code, const Parcel& request) {
        // Writing leaves the position at the end of the parcel, while the stub has to read from
        // the token on. The position can be set through a const Parcel.
        request.setDataPosition(0);
        status_t status = binder->transact(code, request, &reply, 0);
        // Lets the test read the reply from its first value.
        reply.setDataPosition(0);
        return status;
    }

    static void writeToken(Parcel& request, const char* descriptor) {
        request.writeInterfaceToken(String16(descriptor));
    }

    sp<RecordingService> service = new RecordingService();
    // The same object seen as a binder. Members are initialised in declaration order, so this must
    // stay below service.
    sp<IBinder> binder = service;
    Parcel reply;
};

class ServiceStubCodes : public ServiceStub,
                         public ::testing::WithParamInterface<std::tuple<ServiceOperation, bool>> {};

// Table arguments are written as int32 and compared as bit patterns, so -7 for setFMBand must
// arrive as 0xfffffff9. The row for code 3 has no arguments, so its request ends after the token.
TEST_P(ServiceStubCodes, CodeReachesItsOperationWithItsArgumentsAndRepliesTheResult) {
    const auto& [op, result] = GetParam();
    service->result = result;
    Parcel request;
    writeToken(request, "olvane.IFMRadioService");
    for (int32_t arg : op.args) request.writeInt32(arg);

    ASSERT_EQ(send(op.code, request), NO_ERROR);

    EXPECT_THAT(service->operations, ElementsAre(expectedOperation(op)));
    if (op.returnsResult) {
        // Four bytes are a single int32: the reply carries the result alone, with no status or
        // exception code in front.
        EXPECT_EQ(reply.dataSize(), 4u);
        EXPECT_EQ(reply.readInt32(), result ? 1 : 0);
    } else {
        // A void operation leaves the reply empty.
        EXPECT_EQ(reply.dataSize(), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(AllCodes, ServiceStubCodes,
                         ::testing::Combine(::testing::ValuesIn(kServiceOperations), ::testing::Bool()),
                         [](const auto& info) {
                             return caseName(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "_True" : "_False");
                         });

// The values index kNames in badTokenCaseName, so both lists must keep the same order.
enum class BadToken { OtherInterface, LongerDescriptor, Missing };

std::string badTokenCaseName(const ::testing::TestParamInfo<std::tuple<uint32_t, BadToken>>& info) {
    static const char* const kNames[] = {"OtherInterface", "LongerDescriptor", "Missing"};
    return "Code" + std::to_string(std::get<0>(info.param)) + "_" +
           kNames[static_cast<int>(std::get<1>(info.param))];
}

class ServiceStubBadToken : public ServiceStub,
                            public ::testing::WithParamInterface<std::tuple<uint32_t, BadToken>> {};

// For Missing no token is written, and the first int32 stands where the token should begin. The
// two integers would suffice even for seekFM, which takes the most arguments, so a refusal cannot
// be put down to absent arguments.
TEST_P(ServiceStubBadToken, IsRefusedWithNothingCalledAndNothingWritten) {
    const auto& [code, token] = GetParam();
    Parcel request;
    if (token == BadToken::OtherInterface) writeToken(request, "olvane.IFMRadioClient");
    // This name begins with the right descriptor, so a check that compared just a prefix would let
    // it through.
    if (token == BadToken::LongerDescriptor) writeToken(request, "olvane.IFMRadioService2");
    request.writeInt32(1);
    request.writeInt32(2);

    EXPECT_EQ(send(code, request), PERMISSION_DENIED);

    EXPECT_THAT(service->operations, IsEmpty());
    EXPECT_EQ(reply.dataSize(), 0u);
}

// The end of Range is exclusive, so the codes run from 1 to 26; with three tokens each, that makes
// 78 cases.
INSTANTIATE_TEST_SUITE_P(AllCodes, ServiceStubBadToken,
                         ::testing::Combine(::testing::Range<uint32_t>(1, 27),
                                            ::testing::Values(BadToken::OtherInterface,
                                                              BadToken::LongerDescriptor,
                                                              BadToken::Missing)),
                         badTokenCaseName);

class ServiceStubOtherCodes : public ServiceStub, public ::testing::WithParamInterface<uint32_t> {};

// The token is valid here, so the code alone decides the outcome.
TEST_P(ServiceStubOtherCodes, GoToThePlatformAsUnknown) {
    Parcel request;
    writeToken(request, "olvane.IFMRadioService");
    request.writeInt32(1);

    EXPECT_EQ(send(GetParam(), request), UNKNOWN_TRANSACTION);

    EXPECT_THAT(service->operations, IsEmpty());
}

// 0 and 27 lie directly on either side of the known codes, and LAST_CALL_TRANSACTION is the
// highest code open to an interface.
INSTANTIATE_TEST_SUITE_P(OutsideOneTo26, ServiceStubOtherCodes,
                         ::testing::Values(0u, 27u, 100u, IBinder::LAST_CALL_TRANSACTION),
                         [](const auto& info) { return "Code" + std::to_string(info.param); });

// The request is empty: this query comes from the platform, which sends no interface token, so the
// stub must answer it without checking for one.
TEST_F(ServiceStub, AnswersThePlatformsInterfaceQueryWithItsDescriptor) {
    Parcel request;

    ASSERT_EQ(send(IBinder::INTERFACE_TRANSACTION, request), NO_ERROR);

    EXPECT_EQ(reply.readString16(), String16("olvane.IFMRadioService"));
    EXPECT_THAT(service->operations, IsEmpty());
}

// A request holding fewer int32 values than its operation reads, and the operation that should be
// recorded for it.
struct ShortRequest {
    uint32_t code;
    std::vector<int32_t> written;
    Operation expected;

    friend std::ostream& operator<<(std::ostream& os, const ShortRequest& r) {
        return os << "code " << r.code << " with " << r.written.size() << " int32";
    }
};

class ServiceStubShortRequests : public ServiceStub,
                                 public ::testing::WithParamInterface<ShortRequest> {};

// Parcel::readInt32 returns 0 once the data runs out, so a short request still reaches its
// operation. With 42 alone, seekFM receives 42 and 0. The reply is 1 because the service's result
// is true by default.
TEST_P(ServiceStubShortRequests, ReadMissingArgumentsAsZero) {
    Parcel request;
    writeToken(request, "olvane.IFMRadioService");
    for (int32_t arg : GetParam().written) request.writeInt32(arg);

    ASSERT_EQ(send(GetParam().code, request), NO_ERROR);

    EXPECT_THAT(service->operations, ElementsAre(GetParam().expected));
    EXPECT_EQ(reply.readInt32(), 1);
}

INSTANTIATE_TEST_SUITE_P(MissingInt32, ServiceStubShortRequests,
                         ::testing::Values(ShortRequest{7, {}, {"setFMBand", {0}}},
                                           ShortRequest{13, {}, {"setFMFreq", {0}}},
                                           ShortRequest{14, {}, {"seekFM", {0, 0}}},
                                           ShortRequest{14, {42}, {"seekFM", {42, 0}}}),
                         [](const auto& info) {
                             return "Code" + std::to_string(info.param.code) + "_With" +
                                    std::to_string(info.param.written.size()) + "Args";
                         });

TEST_F(ServiceStub, SetClientWithANullBinderGivesTheServiceANullClient) {
    // Without an earlier client, a stub that ignored the null binder would pass too.
    service->client = sp<RecordingClient>(new RecordingClient());
    Parcel request;
    writeToken(request, "olvane.IFMRadioService");
    request.writeStrongBinder(nullptr);

    EXPECT_EQ(send(3, request), NO_ERROR);

    EXPECT_THAT(service->operations, ElementsAre(Operation{"setFMRadioClient", {}}));
    EXPECT_EQ(service->client, nullptr);
    EXPECT_EQ(reply.dataSize(), 0u);
}

TEST_F(ServiceStub, SetClientWithALocalClientGivesTheServiceThatObject) {
    auto client = sp<RecordingClient>(new RecordingClient());
    Parcel request;
    writeToken(request, "olvane.IFMRadioService");
    request.writeStrongBinder(sp<IBinder>(client));

    EXPECT_EQ(send(3, request), NO_ERROR);

    // The stub must recognise the local client and hand over that object, with no proxy in
    // between.
    EXPECT_EQ(service->client.get(), static_cast<IFMRadioClient*>(client.get()));
    EXPECT_EQ(reply.dataSize(), 0u);
}

// The proxy is recognised by what it does: notify on the client that the service received must
// turn into a transaction on the remote binder.
TEST_F(ServiceStub, SetClientWithARemoteBinderGivesTheServiceAProxyToIt) {
    auto remote = sp<ScriptedBinder>(new ScriptedBinder());
    Parcel request;
    writeToken(request, "olvane.IFMRadioService");
    request.writeStrongBinder(sp<IBinder>(remote));

    ASSERT_EQ(send(3, request), NO_ERROR);
    // An assertion, because the next line dereferences the client.
    ASSERT_NE(service->client, nullptr);
    service->client->notify(11, 0, 0, 98100);

    ASSERT_EQ(remote->transactions.size(), 1u);
    EXPECT_EQ(remote->transactions[0].code, 1u);
    // The notification goes out one-way, so the service does not wait for the client to handle it.
    EXPECT_EQ(remote->transactions[0].flags, IBinder::FLAG_ONEWAY);
}

}  // namespace
}  // namespace android::test
