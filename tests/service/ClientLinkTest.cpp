// The client link: registration, replacement, unregistering, and the death
// watch on a client in another process.
#include <unistd.h>

#include "ServiceTestSupport.h"

namespace fmtest {
namespace {

// A client that lives, as far as the service can tell, in another process.
struct RemoteClient {
    Timeline timeline;
    sp<FMRadioClient> client = new FMRadioClient();
    sp<RemoteClientBinder> binder;
    sp<IFMRadioClient> proxy;

    RemoteClient() {
        client->setListener(new RecordingListener(timeline));
        binder = new RemoteClientBinder(sp<IBinder>(client.get()));
        proxy = IFMRadioClient::asInterface(binder);
    }
};

class ClientLinkTest : public ServiceTest {
protected:
    bool radioOpen() { return state()["radioOpen"] == "true"; }
};

TEST_F(ClientLinkTest, WithoutAClientOperationsStillWork) {
    proxy->setFMRadioClient(nullptr);

    EXPECT_TRUE(proxy->powerOnChip());

    EXPECT_EQ(timeline.all(), (Records{Warn("client is NULL!")}));
    EXPECT_EQ(state()["client"], "none");
    EXPECT_EQ(state()["poweredOn"], "true");
    EXPECT_EQ(sim().openFiles(), 1u);
}

TEST_F(ClientLinkTest, TheStateNamesWhoRegisteredTheClient) {
    ServiceState registered = state();
    EXPECT_EQ(registered["client"], "registered");
    EXPECT_EQ(registered["clientPid"], std::to_string(getpid()));
    EXPECT_EQ(registered["clientUid"], std::to_string(getuid()));

    proxy->setFMRadioClient(nullptr);
    EXPECT_EQ(state().count("clientUid"), 0u);
}

TEST_F(ClientLinkTest, ANewClientReplacesTheOldOne) {
    Timeline second;
    sp<FMRadioClient> other = new FMRadioClient();
    other->setListener(new RecordingListener(second));

    proxy->setFMRadioClient(other);
    proxy->powerOnChip();

    EXPECT_EQ(timeline.calls(), Records{});
    EXPECT_EQ(second.calls(), (Records{Event(0, 0)}));
}

TEST_F(ClientLinkTest, DeathOfTheClientClosesTheRadioAndPowersOff) {
    RemoteClient a;
    proxy->setFMRadioClient(a.proxy);
    EXPECT_EQ(a.binder->linkCount(), 1u);
    powerOnAndOpen();
    proxy->setFMFreq(98100);
    EXPECT_EQ(a.timeline.calls().back(), Event(11, 0, 98100));

    a.binder->die();

    EXPECT_FALSE(radioOpen());
    EXPECT_EQ(state()["poweredOn"], "false");
    EXPECT_EQ(state()["device"], "closed");
    EXPECT_EQ(a.binder->callsAfterDeath(), 2u) << "events 3 and 1 go to the dead client";
    EXPECT_EQ(timeline.logs(), (Records{Info("closeFMRadio"), Info("closeFMRadio Out"),
                                        Info("powerOffChip"), Info("powerOffChip done!")}));
}

// Its death will never be reported, so registering it is its death.
TEST_F(ClientLinkTest, AClientDeadBeforeItIsRegisteredClosesTheRadioAtOnce) {
    RemoteClient a;
    a.binder->die();
    powerOnAndOpen();

    proxy->setFMRadioClient(a.proxy);

    EXPECT_FALSE(radioOpen());
    EXPECT_EQ(state()["poweredOn"], "false");
    EXPECT_EQ(a.binder->callsAfterDeath(), 2u) << "events 3 and 1 go to the dead client";
    EXPECT_EQ(state()["client"], "none");
    EXPECT_EQ(timeline.logs(),
              (Records{Warn("client linkToDeath to native server"), Info("closeFMRadio"),
                       Info("closeFMRadio Out"), Info("powerOffChip"), Info("powerOffChip done!")}));
}

TEST_F(ClientLinkTest, ADeadClientIsNoLongerReportedAsRegistered) {
    RemoteClient a;
    proxy->setFMRadioClient(a.proxy);
    ASSERT_EQ(state()["client"], "registered");

    a.binder->die();

    const ServiceState after = state();
    EXPECT_EQ(after.at("client"), "none");
    EXPECT_EQ(after.count("clientPid"), 0u);
}

TEST_F(ClientLinkTest, ReplacedClientsDeathLeavesTheNewClientsRadioOpen) {
    RemoteClient a, b;
    proxy->setFMRadioClient(a.proxy);
    proxy->setFMRadioClient(b.proxy);
    EXPECT_EQ(a.binder->linkCount(), 0u);
    EXPECT_EQ(b.binder->linkCount(), 1u);
    powerOnAndOpen();

    a.binder->die();
    proxy->setFMFreq(98100);

    EXPECT_TRUE(radioOpen());
    EXPECT_EQ(b.timeline.calls().back(), Event(11, 0, 98100));
    b.binder->die();
    EXPECT_FALSE(radioOpen());
}

TEST_F(ClientLinkTest, RegisteringTheSameClientAgainAddsNoLink) {
    RemoteClient a;
    proxy->setFMRadioClient(a.proxy);
    proxy->setFMRadioClient(a.proxy);

    EXPECT_EQ(a.binder->linkCount(), 1u);
    EXPECT_EQ(timeline.logs(), (Records{Warn("client linkToDeath to native server"),
                                        Warn("client linkToDeath to native server")}));
}

TEST_F(ClientLinkTest, UnregisteringKeepsTheDeathWatchOfTheClientDropped) {
    RemoteClient a;
    proxy->setFMRadioClient(a.proxy);
    proxy->setFMRadioClient(nullptr);
    powerOnAndOpen();

    a.binder->die();

    EXPECT_FALSE(radioOpen());
    EXPECT_EQ(a.binder->callsAfterDeath(), 0u) << "no client is registered";
}

TEST_F(ClientLinkTest, TheClientDroppedStaysWatchedWhenNobodyElseHoldsItsBinder) {
    auto a = std::make_unique<RemoteClient>();
    wp<RemoteClientBinder> binder = a->binder;
    proxy->setFMRadioClient(a->proxy);
    proxy->setFMRadioClient(nullptr);
    a.reset();
    powerOnAndOpen();

    sp<RemoteClientBinder> alive = binder.promote();
    ASSERT_NE(alive, nullptr) << "the service lets go of the binder whose death it watches";
    alive->die();

    EXPECT_FALSE(radioOpen());
}

TEST_F(ClientLinkTest, AnUnregisteredClientOfThisProcessIsLetGo) {
    sp<FMRadioClient> local = new FMRadioClient();
    wp<FMRadioClient> watch = local;
    proxy->setFMRadioClient(local);
    proxy->setFMRadioClient(nullptr);
    local.clear();

    EXPECT_EQ(watch.promote(), nullptr) << "a client whose death cannot be watched is not kept";
}

TEST_F(ClientLinkTest, ANewClientAfterUnregisteringTakesTheDeathWatchOver) {
    RemoteClient a, b;
    proxy->setFMRadioClient(a.proxy);
    proxy->setFMRadioClient(nullptr);
    proxy->setFMRadioClient(b.proxy);
    EXPECT_EQ(a.binder->linkCount(), 0u);
    powerOnAndOpen();

    a.binder->die();

    EXPECT_TRUE(radioOpen());
}

}  // namespace
}  // namespace fmtest
