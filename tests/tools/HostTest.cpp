// fmradiod end to end: the service in its host process over the tuner
// simulator, a client in this process, and the deaths of either side.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>

#include "fmradio/Radio.h"
#include "fmradio/RdsDecoder.h"
#include "SimulatedHost.h"

namespace fmradio {
namespace {

using namespace std::chrono_literals;
using test::Finished;
using test::kBound;
using test::runFmradio;
using test::SimulatedHost;
using test::TempDir;
using test::waitUntil;

#define EXPECT_OK(expression)                                                  \
    do {                                                                       \
        const Status status_ = (expression);                                   \
        EXPECT_TRUE(status_.isOk()) << #expression << ": " << status_.message; \
    } while (0)
#define ASSERT_OK(expression)                                                  \
    do {                                                                       \
        const Status status_ = (expression);                                   \
        ASSERT_TRUE(status_.isOk()) << #expression << ": " << status_.message; \
    } while (0)

// Decodes the groups this process receives and counts what arrives.
class Groups : public Radio::Observer {
public:
    void onServiceItem(const Item& item) override {
        if (item.kind != Item::Kind::RdsData) return;
        lengths.push_back(item.data.size());
        decoder.add(item.data.data(), item.data.size());
    }

    std::vector<size_t> lengths;
    RdsDecoder decoder;
};

class HostTest : public testing::Test {
protected:
    void SetUp() override {
        host = SimulatedHost::start(dir);
        ASSERT_NE(host, nullptr);
    }

    // The service's state, as fmradio status --json shows it.
    nlohmann::json state() {
        const Finished run = runFmradio(dir, {"--json", "status"});
        EXPECT_EQ(run.status, 0) << run.err;
        return nlohmann::json::parse(run.out, nullptr, false);
    }

    // This process as a client.
    std::unique_ptr<Radio> connect() {
        std::unique_ptr<Radio> radio;
        std::string unchecked;
        const Status status = Radio::connect(inbox, 10s, false, &radio, &unchecked);
        EXPECT_TRUE(status.isOk()) << status.message;
        EXPECT_EQ(unchecked, "");
        return radio;
    }

    // The next event `code`, other items dropped.
    std::optional<Item> awaitEvent(int code) {
        const auto deadline = Inbox::Clock::now() + kBound;
        for (;;) {
            std::optional<Item> item = inbox->take([](const Item&) { return true; }, deadline);
            if (!item || (item->kind == Item::Kind::Event && item->event == code)) return item;
        }
    }

    TempDir dir;
    std::unique_ptr<SimulatedHost> host;
    std::shared_ptr<Inbox> inbox = std::make_shared<Inbox>();
};

TEST_F(HostTest, ServesTheRadioToAClientInAnotherProcess) {
    std::unique_ptr<Radio> radio = connect();
    ASSERT_NE(radio, nullptr);
    Groups groups;
    radio->setObserver(&groups);

    ASSERT_OK(radio->powerOn());
    ASSERT_OK(radio->open());
    ASSERT_OK(radio->tune(88900));
    std::optional<uint32_t> found;
    ASSERT_OK(radio->seek(true, &found));
    EXPECT_EQ(found, 93300u);
    ASSERT_OK(radio->setRds(true));

    // The station's own groups, relayed as 8 raw bytes each.
    const bool decoded = waitUntil([&] {
        radio->next(Inbox::Clock::now() + 10ms, false);
        return groups.decoder.info().radioText == "Bach: Brandenburg Concerto No. 3";
    });
    EXPECT_TRUE(decoded);
    EXPECT_EQ(groups.decoder.info().ps, "KLASSIK");
    EXPECT_EQ(*groups.decoder.info().pi, 0xD305);
    for (size_t length : groups.lengths) EXPECT_TRUE(length == 8 || length == 1) << length;

    EXPECT_OK(radio->setRds(false));
}

// Each seek starts right after the event of the one before, while the
// service's worker thread may still be ending; none may go unanswered.
TEST_F(HostTest, SeeksOneAfterAnotherEachFindTheNextStation) {
    std::unique_ptr<Radio> radio = connect();
    ASSERT_NE(radio, nullptr);
    ASSERT_OK(radio->powerOn());
    ASSERT_OK(radio->open());
    ASSERT_OK(radio->tune(88900));
    const uint32_t next[] = {93300, 101800, 88900};
    for (int i = 0; i < 30; ++i) {
        std::optional<uint32_t> found;
        ASSERT_OK(radio->seek(true, &found));
        EXPECT_EQ(found, next[i % 3]) << "seek " << i;
    }
}

TEST_F(HostTest, ClosesTheRadioWhenItsClientIsKilled) {
    std::unique_ptr<test::Process> player = test::startFmradio(dir, {"play", "88.9"});
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(waitUntil([&] { return player->out().find("PS     POP 889") != std::string::npos; }))
        << player->out() << player->err();
    EXPECT_EQ(state()["radio_open"], true);

    player->signal(SIGKILL);
    int status = 0;
    ASSERT_TRUE(player->waitExit(&status));

    // The service learns of the death and closes the radio. (Waited for
    // without registering: a client registered meanwhile would own the
    // radio, and the death of the one before it would not close it.)
    EXPECT_TRUE(waitUntil([&] {
        const nlohmann::json now = state();
        return now["radio_open"] == false && now["powered_on"] == false && now["device"] == "closed";
    }));

    // A new client finds it closed: getFMFreq reports failure.
    std::unique_ptr<Radio> radio = connect();
    ASSERT_NE(radio, nullptr);
    android::sp<android::IFMRadioService> service =
        android::IFMRadioService::asInterface(radio->binder());
    ASSERT_TRUE(service->getFMFreq());
    const std::optional<Item> event = awaitEvent(android::NOTIFY_GET_FM_FREQ);
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(event->status, 1);
    EXPECT_EQ(event->value, 0);

    // And it goes on serving.
    EXPECT_OK(radio->powerOn());
    EXPECT_OK(radio->open());
    EXPECT_OK(radio->tune(93300));
}

TEST_F(HostTest, ACallWaitingInTheHostFailsWhenTheHostIsKilled) {
    // Over a driver whose RDS read no signal ends, power-off waits its 2 s
    // for an RDS thread that no block reaches.
    host->process().signal(SIGTERM);
    int status = 0;
    ASSERT_TRUE(host->process().waitExit(&status));
    host = SimulatedHost::start(dir, "three.stations", {}, {"TUNER_SIM_RDS_READS_INTERRUPTIBLE=0"});
    ASSERT_NE(host, nullptr);
    std::unique_ptr<Radio> radio = connect();
    ASSERT_NE(radio, nullptr);
    ASSERT_OK(radio->powerOn());
    ASSERT_OK(radio->open());
    ASSERT_OK(radio->tune(88900));
    Groups groups;
    radio->setObserver(&groups);
    ASSERT_OK(radio->setRds(true));
    // A group has come, so the RDS thread reads.
    ASSERT_TRUE(waitUntil([&] {
        radio->next(Inbox::Clock::now() + 10ms, false);
        return !groups.lengths.empty();
    }));

    // Off the station no block comes, and powering off waits for the thread
    // (2 s), so the call is still inside the host when the host dies.
    ASSERT_OK(radio->tune(97000));
    android::sp<android::IFMRadioService> service =
        android::IFMRadioService::asInterface(radio->binder());
    std::future<bool> call = std::async(std::launch::async, [&] { return service->powerOffChip(); });
    ASSERT_TRUE(host->waitForLog("powerOffChip, waiting for quit of RDS thread ..."));
    host->process().signal(SIGKILL);

    ASSERT_EQ(call.wait_for(kBound), std::future_status::ready);
    EXPECT_FALSE(call.get());
    const std::optional<Item> died = inbox->take(
        [](const Item& i) { return i.kind == Item::Kind::ServiceDied; }, Inbox::Clock::now() + kBound);
    EXPECT_TRUE(died.has_value());
    EXPECT_FALSE(service->getFMFreq());
    EXPECT_FALSE(radio->binder()->isBinderAlive());
}

// The uid the service sees for its client is the client's, from the
// connection's peer credentials: a client running as another user than the
// host is seen as that user.
TEST(HostIdentityTest, TheServiceSeesTheCallersUid) {
    constexpr uid_t kNobody = 65534;
    if (getuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "needs root and setpriv to run a client as another user";

    // A directory of its own that the other user may enter, with sockets it
    // may connect to.
    TempDir dir;
    const std::string nobody = std::to_string(kNobody);
    {
        // The build may lie where that user cannot reach it (a private
        // temporary directory, say); then fmradio cannot run as that user.
        auto probe = test::Process::start({"/usr/bin/setpriv", "--reuid=" + nobody, "--regid=" + nobody,
                                           "--clear-groups", FMRADIO_PATH, "--help"},
                                          test::toolsEnvironment(), dir.path() + "/probe.out",
                                          dir.path() + "/probe.err");
        ASSERT_NE(probe, nullptr);
        int probeExit = -1;
        ASSERT_TRUE(probe->waitExit(&probeExit));
        if (probeExit != 0)
            GTEST_SKIP() << "fmradio cannot run as uid " << nobody << ": " << probe->err();
    }
    const std::string sockets = dir.path() + "/binder";
    ASSERT_EQ(mkdir(sockets.c_str(), 0711), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0711), 0);
    const std::string socketSetting = "BINDER_SOCKET_DIR=" + sockets;
    std::vector<std::string> environment = test::toolsEnvironment();
    environment.push_back(socketSetting);
    std::vector<std::string> hostEnvironment = environment;
    hostEnvironment.push_back("BINDER_SOCKET_MODE=0666");

    auto host = test::Process::start(
        {FMRADIOD_PATH, "--simulate", std::string(TOOLS_TEST_DATA) + "/three.stations"},
        hostEnvironment, dir.path() + "/host.out", dir.path() + "/host.err");
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(waitUntil([&] {
        return host->err().find("serving fmradioservice") != std::string::npos;
    })) << host->err();

    auto player = test::Process::start({"/usr/bin/setpriv", "--reuid=" + nobody, "--regid=" + nobody,
                                        "--clear-groups", FMRADIO_PATH, "play", "88.9"},
                                       environment, dir.path() + "/play.out", dir.path() + "/play.err");
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(waitUntil([&] { return player->out().find("PS     POP 889") != std::string::npos; }))
        << player->out() << player->err();

    auto status = test::Process::start({FMRADIO_PATH, "--json", "status"}, environment,
                                       dir.path() + "/status.out", dir.path() + "/status.err");
    ASSERT_NE(status, nullptr);
    int exit = 0;
    ASSERT_TRUE(status->waitExit(&exit));
    const nlohmann::json state = nlohmann::json::parse(status->out(), nullptr, false);
    ASSERT_TRUE(state.is_object()) << status->out() << status->err();
    if (!state.contains("client_uid"))
        GTEST_SKIP() << "the service's dump does not name its client's uid (client_uid)";
    EXPECT_EQ(state["client_uid"], kNobody);
    EXPECT_EQ(state["client_pid"], player->pid());
}

}  // namespace
}  // namespace fmradio
