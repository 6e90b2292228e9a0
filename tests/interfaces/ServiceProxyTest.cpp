// BpFMRadioService, through a local binder into the real stub, and against
// scripted peers; asInterface and the descriptor on both sides.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Recorders.h"
#include "ServiceOperations.h"

namespace android::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Pairs each table row with the result the service is told to return.
class ServiceProxyCodes : public ::testing::TestWithParam<std::tuple<ServiceOperation, bool>> {};

TEST_P(ServiceProxyCodes, SendsItsCodeAndArgumentsAndReturnsTheServicesResult) {
    const auto& [op, result] = GetParam();
    auto service = sp<RecordingService>(new RecordingService());
    service->result = result;
    // The proxy is built by hand because asInterface would return the local service itself and
    // skip the transaction. With a local binder the call runs through the stub on this thread and
    // has finished when the proxy returns.
    auto proxy = sp<BpFMRadioService>(new BpFMRadioService(service));

    bool returned = op.call(*proxy, op.args);

    ASSERT_EQ(service->transactions.size(), 1u);
    EXPECT_EQ(service->transactions[0].code, op.code);
    // Zero flags mean a two-way call; with FLAG_ONEWAY a caller could not wait for the result.
    EXPECT_EQ(service->transactions[0].flags, 0u);
    EXPECT_THAT(service->operations, ElementsAre(expectedOperation(op)));
    // For a void operation the table's lambda returns false whatever the service was told, so
    // there is nothing to compare.
    if (op.returnsResult) {
        EXPECT_EQ(returned, result);
    }
}

// The 26 rows times two results give 52 cases, with names such as Code07_setFMBand_True.
INSTANTIATE_TEST_SUITE_P(AllOperations, ServiceProxyCodes,
                         ::testing::Combine(::testing::ValuesIn(kServiceOperations), ::testing::Bool()),
                         [](const auto& info) {
                             return caseName(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "_True" : "_False");
                         });

// Leaves out setFMRadioClient, the one row without a result: its lambda returns false even on
// success, so expecting false would prove nothing. The other 25 rows remain.
std::vector<ServiceOperation> boolOperations() {
    std::vector<ServiceOperation> ops;
    for (const auto& op : kServiceOperations) {
        if (op.returnsResult) ops.push_back(op);
    }
    return ops;
}

std::string boolCaseName(const ::testing::TestParamInfo<ServiceOperation>& info) {
    return caseName(info.param);
}

class ServiceProxyFailedCalls : public ::testing::TestWithParam<ServiceOperation> {};

// The peer fails each transaction and leaves the reply empty, so false has to come from the
// proxy's handling of the failure. The count of one also shows that the proxy does not retry.
TEST_P(ServiceProxyFailedCalls, ReturnFalseWhenTheServiceIsDead) {
    auto dead = sp<ScriptedBinder>(new ScriptedBinder());
    dead->status = DEAD_OBJECT;
    auto proxy = sp<BpFMRadioService>(new BpFMRadioService(dead));

    EXPECT_FALSE(GetParam().call(*proxy, GetParam().args));
    EXPECT_EQ(dead->transactions.size(), 1u);
}

TEST_P(ServiceProxyFailedCalls, ReturnFalseWhenThePeerRefusesTheToken) {
    // A client object answers service codes 1 to 3 with PERMISSION_DENIED
    // and the rest as unknown; nothing reaches it.
    auto other = sp<RecordingClient>(new RecordingClient());
    auto proxy = sp<BpFMRadioService>(new BpFMRadioService(other));

    EXPECT_FALSE(GetParam().call(*proxy, GetParam().args));
    // The request is recorded before the client's stub checks it, so it counts here although it
    // was refused.
    EXPECT_EQ(other->transactions.size(), 1u);
    EXPECT_EQ(other->callbacks(), 0u);
}

INSTANTIATE_TEST_SUITE_P(BoolOperations, ServiceProxyFailedCalls, ::testing::ValuesIn(boolOperations()),
                         boolCaseName);

// A raw int32 placed in the reply and the bool the proxy must make of it.
struct ReplyValue {
    int32_t value;
    bool expected;

    friend std::ostream& operator<<(std::ostream& os, const ReplyValue& r) {
        return os << "reply " << r.value;
    }
};

class ServiceProxyReplies : public ::testing::TestWithParam<ReplyValue> {};

// Tries one operation without arguments and one with two. The peer keeps its replyValue, so it
// writes the same answer for both calls.
TEST_P(ServiceProxyReplies, AreTrueExactlyWhenNonZero) {
    auto peer = sp<ScriptedBinder>(new ScriptedBinder());
    peer->replyValue = GetParam().value;
    auto proxy = sp<BpFMRadioService>(new BpFMRadioService(peer));

    EXPECT_EQ(proxy->getFMFreq(), GetParam().expected);
    EXPECT_EQ(proxy->seekFM(1, SEEK_UP), GetParam().expected);
}

// The values 7, -1 and INT32_MIN would expose a proxy that compares with 1 or tests for a positive
// number. Names use the index because gtest allows no minus sign in them, so Reply3 is the case of
// -1.
INSTANTIATE_TEST_SUITE_P(Int32Results, ServiceProxyReplies,
                         ::testing::Values(ReplyValue{0, false}, ReplyValue{1, true},
                                           ReplyValue{7, true}, ReplyValue{-1, true},
                                           ReplyValue{INT32_MIN, true}),
                         [](const auto& info) { return "Reply" + std::to_string(info.index); });

// Reads the recorded request back in wire order. The peer has no replyValue, so the call's result
// means nothing here and is discarded.
TEST(ServiceProxy, WritesTheServiceTokenBeforeTheArguments) {
    auto peer = sp<ScriptedBinder>(new ScriptedBinder());
    auto proxy = sp<BpFMRadioService>(new BpFMRadioService(peer));

    (void)proxy->seekFM(-3, static_cast<SEEK_DIRECTION>(9));

    ASSERT_EQ(peer->transactions.size(), 1u);
    Parcel request;
    loadRequest(request, peer->transactions[0].data);
    // This check also moves the read position past the token, so it has to come before the
    // argument reads.
    EXPECT_TRUE(request.enforceInterface(String16("olvane.IFMRadioService")));
    EXPECT_EQ(request.readInt32(), -3);
    EXPECT_EQ(request.readInt32(), 9);
    // Nothing may follow the second argument.
    EXPECT_EQ(request.dataAvail(), 0u);
}

// Inside one process a local binder comes out of the parcel as the same object, so the service
// must hold the client itself and not a proxy to it. The notify call then confirms that the stored
// pointer works.
TEST(ServiceProxy, SetClientHandsTheServiceTheClientObject) {
    auto service = sp<RecordingService>(new RecordingService());
    auto client = sp<RecordingClient>(new RecordingClient());
    auto proxy = sp<BpFMRadioService>(new BpFMRadioService(service));

    proxy->setFMRadioClient(client);

    EXPECT_EQ(service->client.get(), static_cast<IFMRadioClient*>(client.get()));
    service->client->notify(11, 0, 0, 98100);
    EXPECT_THAT(client->notifies, ElementsAre(ElementsAre(11, 0, 0, 98100)));
}

TEST(ServiceProxy, SetClientWithNullSendsANullBinder) {
    auto service = sp<RecordingService>(new RecordingService());
    // A client is set beforehand so that the null found at the end must come from the call and not
    // from the field's initial state.
    service->client = sp<RecordingClient>(new RecordingClient());
    auto proxy = sp<BpFMRadioService>(new BpFMRadioService(service));

    proxy->setFMRadioClient(nullptr);

    EXPECT_THAT(service->operations, ElementsAre(Operation{"setFMRadioClient", {}}));
    EXPECT_EQ(service->client, nullptr);
}

TEST(ServiceAsInterface, OfNullIsNull) {
    EXPECT_EQ(IFMRadioService::asInterface(nullptr), nullptr);
}

// asInterface finds the local implementation and returns it, so getFMFreq is a plain virtual call:
// the operation is recorded but the stub sees no transaction. The true result is the default of
// RecordingService::result.
TEST(ServiceAsInterface, OfALocalServiceIsTheServiceAndCallsMakeNoTransaction) {
    auto service = sp<RecordingService>(new RecordingService());

    sp<IFMRadioService> iface = IFMRadioService::asInterface(service);

    EXPECT_EQ(iface.get(), static_cast<IFMRadioService*>(service.get()));
    EXPECT_TRUE(iface->getFMFreq());
    EXPECT_THAT(service->operations, ElementsAre(Operation{"getFMFreq", {}}));
    EXPECT_THAT(service->transactions, IsEmpty());
}

// ScriptedBinder does not override queryLocalInterface, whose default in IBinder returns null, so
// asInterface has to wrap it in a proxy. The proxy must keep that same binder, and setFMFreq must
// arrive there as code 13.
TEST(ServiceAsInterface, OfARemoteBinderIsAProxyToIt) {
    auto remote = sp<ScriptedBinder>(new ScriptedBinder());
    remote->replyValue = 1;

    sp<IFMRadioService> iface = IFMRadioService::asInterface(remote);

    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(IInterface::asBinder(iface).get(), static_cast<IBinder*>(remote.get()));
    EXPECT_TRUE(iface->setFMFreq(98100));
    ASSERT_EQ(remote->transactions.size(), 1u);
    EXPECT_EQ(remote->transactions[0].code, 13u);
}

// The client is a local object, but its descriptor is not the service's, so it must not be cast to
// IFMRadioService. asInterface gives a proxy instead, and the client's stub refuses the token of
// powerOnChip, which therefore returns false.
TEST(ServiceAsInterface, OfAnotherInterfacesLocalObjectIsAProxy) {
    auto client = sp<RecordingClient>(new RecordingClient());

    sp<IFMRadioService> iface = IFMRadioService::asInterface(client);

    ASSERT_NE(iface, nullptr);
    EXPECT_FALSE(iface->powerOnChip());
    EXPECT_EQ(client->transactions.size(), 1u);
}

// Addresses are compared, not text, so each side must return the one static descriptor and not an
// equal copy.
TEST(ServiceDescriptor, IsWhatInterfaceStubAndProxyReport) {
    auto service = sp<RecordingService>(new RecordingService());
    auto proxy = sp<BpFMRadioService>(new BpFMRadioService(sp<ScriptedBinder>(new ScriptedBinder())));
    // The service has both an interface base and a binder base. Going through a reference to each
    // checks that both views give the same answer.
    const IFMRadioService& asInterface = *service;

    EXPECT_EQ(&asInterface.getInterfaceDescriptor(), &IFMRadioService::descriptor);
    EXPECT_EQ(&static_cast<const IBinder&>(*service).getInterfaceDescriptor(),
              &IFMRadioService::descriptor);
    // The proxy must report its interface's descriptor, not that of the binder it wraps.
    EXPECT_EQ(&proxy->getInterfaceDescriptor(), &IFMRadioService::descriptor);
}

}  // namespace
}  // namespace android::test
