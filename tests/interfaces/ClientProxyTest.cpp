// BpFMRadioClient through a local binder into the real stub, and against a
// dead peer; asInterface and the descriptor.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Recorders.h"

namespace android::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

struct ClientCall {
    const char* name;
    uint32_t code;
    void (*call)(IFMRadioClient& client);

    friend std::ostream& operator<<(std::ostream& os, const ClientCall& c) {
        return os << c.code << " " << c.name;
    }
};

const char kRawGroup[8] = {0x12, 0x34, 0x05, 0x40, 0x20, 0x20, 0x41, 0x42};

const ClientCall kClientCalls[] = {
    {"notify", 1, [](IFMRadioClient& c) { c.notify(11, 0, 0, 98100); }},
    {"sendRdsInfo", 2, [](IFMRadioClient& c) { c.sendRdsInfo("RADIO 1", 7); }},
    {"sendRdsRawData", 3, [](IFMRadioClient& c) { c.sendRdsRawData(kRawGroup, 8); }},
};

class ClientProxyCalls : public ::testing::TestWithParam<ClientCall> {};

TEST_P(ClientProxyCalls, AreOneWayWithTheirCodeAndReachTheClientOnce) {
    auto client = sp<RecordingClient>(new RecordingClient());
    auto proxy = sp<BpFMRadioClient>(new BpFMRadioClient(client));

    GetParam().call(*proxy);

    ASSERT_EQ(client->transactions.size(), 1u);
    EXPECT_EQ(client->transactions[0].code, GetParam().code);
    EXPECT_EQ(client->transactions[0].flags, IBinder::FLAG_ONEWAY);
    EXPECT_EQ(client->callbacks(), 1u);
}

TEST_P(ClientProxyCalls, AreSilentWhenTheClientIsDead) {
    auto dead = sp<ScriptedBinder>(new ScriptedBinder());
    dead->status = DEAD_OBJECT;
    auto proxy = sp<BpFMRadioClient>(new BpFMRadioClient(dead));

    GetParam().call(*proxy);

    ASSERT_EQ(dead->transactions.size(), 1u);
    EXPECT_EQ(dead->transactions[0].flags, IBinder::FLAG_ONEWAY);
}

INSTANTIATE_TEST_SUITE_P(AllCalls, ClientProxyCalls, ::testing::ValuesIn(kClientCalls),
                         [](const auto& info) { return std::string(info.param.name); });

class ClientProxy : public ::testing::Test {
protected:
    sp<RecordingClient> client = new RecordingClient();
    sp<BpFMRadioClient> proxy = new BpFMRadioClient(client);
};

TEST_F(ClientProxy, NotifyArrivesWithTheSameValuesInOrder) {
    proxy->notify(21, 3, 1, -98100);
    EXPECT_THAT(client->notifies, ElementsAre(ElementsAre(21, 3, 1, -98100)));
}

TEST_F(ClientProxy, RdsInfoArrivesWithItsTextAndALengthUnlikeIt) {
    proxy->sendRdsInfo("RADIO 1", 3);

    ASSERT_EQ(client->infos.size(), 1u);
    EXPECT_EQ(client->infos[0].copy, "RADIO 1");
    EXPECT_EQ(client->infos[0].length, 3);
}

TEST_F(ClientProxy, WritesTheTextBeforeItsLengthAndTheLengthBeforeRawBytes) {
    auto peer = sp<ScriptedBinder>(new ScriptedBinder());
    auto toPeer = sp<BpFMRadioClient>(new BpFMRadioClient(peer));

    toPeer->sendRdsInfo("PS", 9);
    toPeer->sendRdsRawData(kRawGroup, 8);

    ASSERT_EQ(peer->transactions.size(), 2u);
    Parcel info;
    loadRequest(info, peer->transactions[0].data);
    EXPECT_TRUE(info.enforceInterface(String16("olvane.IFMRadioClient")));
    EXPECT_STREQ(info.readCString(), "PS");
    EXPECT_EQ(info.readInt32(), 9);
    Parcel raw;
    loadRequest(raw, peer->transactions[1].data);
    EXPECT_TRUE(raw.enforceInterface(String16("olvane.IFMRadioClient")));
    EXPECT_EQ(raw.readInt32(), 8);
    char bytes[8] = {};
    ASSERT_EQ(raw.read(bytes, 8), NO_ERROR);
    EXPECT_THAT(bytes, ElementsAreArray(kRawGroup));
}

struct RawLength {
    int sent;
    int delivered;

    friend std::ostream& operator<<(std::ostream& os, const RawLength& r) {
        return os << r.sent << " bytes sent";
    }
};

class ClientProxyRawData : public ClientProxy, public ::testing::WithParamInterface<RawLength> {};

TEST_P(ClientProxyRawData, ArrivesCutTo64Bytes) {
    char data[100];
    for (int i = 0; i < 100; ++i) data[i] = static_cast<char>(i + 1);

    proxy->sendRdsRawData(data, GetParam().sent);

    ASSERT_EQ(client->raws.size(), 1u);
    EXPECT_EQ(client->raws[0].length, GetParam().delivered);
    EXPECT_THAT(client->raws[0].bytes, ElementsAreArray(reinterpret_cast<const uint8_t*>(data),
                                                        static_cast<size_t>(GetParam().delivered)));
}

INSTANTIATE_TEST_SUITE_P(Lengths, ClientProxyRawData,
                         ::testing::Values(RawLength{0, 0}, RawLength{1, 1}, RawLength{8, 8},
                                           RawLength{64, 64}, RawLength{100, 64}),
                         [](const auto& info) { return "Sent" + std::to_string(info.param.sent); });

TEST(ClientAsInterface, OfNullIsNull) {
    EXPECT_EQ(IFMRadioClient::asInterface(nullptr), nullptr);
}

TEST(ClientAsInterface, OfALocalClientIsTheClientAndCallbacksMakeNoTransaction) {
    auto client = sp<RecordingClient>(new RecordingClient());

    sp<IFMRadioClient> iface = IFMRadioClient::asInterface(client);

    EXPECT_EQ(iface.get(), static_cast<IFMRadioClient*>(client.get()));
    iface->notify(11, 0, 0, 98100);
    EXPECT_THAT(client->notifies, ElementsAre(ElementsAre(11, 0, 0, 98100)));
    EXPECT_THAT(client->transactions, IsEmpty());
}

TEST(ClientAsInterface, OfARemoteBinderIsAProxyToIt) {
    auto remote = sp<ScriptedBinder>(new ScriptedBinder());

    sp<IFMRadioClient> iface = IFMRadioClient::asInterface(remote);

    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(IInterface::asBinder(iface).get(), static_cast<IBinder*>(remote.get()));
    iface->notify(1, 2, 3, 4);
    ASSERT_EQ(remote->transactions.size(), 1u);
    EXPECT_EQ(remote->transactions[0].code, 1u);
}

TEST(ClientDescriptor, IsWhatInterfaceStubAndProxyReport) {
    auto client = sp<RecordingClient>(new RecordingClient());
    auto proxy = sp<BpFMRadioClient>(new BpFMRadioClient(sp<ScriptedBinder>(new ScriptedBinder())));
    const IFMRadioClient& asInterface = *client;

    EXPECT_EQ(&asInterface.getInterfaceDescriptor(), &IFMRadioClient::descriptor);
    EXPECT_EQ(&static_cast<const IBinder&>(*client).getInterfaceDescriptor(),
              &IFMRadioClient::descriptor);
    EXPECT_EQ(&proxy->getInterfaceDescriptor(), &IFMRadioClient::descriptor);
}

}  // namespace
}  // namespace android::test
