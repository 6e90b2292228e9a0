// Clients killed with SIGKILL while they use fmradiod: each time the radio
// ends closed and powered off, and the host holds what it held before, with
// no descriptor, socket or thread of the dead client's left behind.
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>

#include <gtest/gtest.h>

#include "StressSupport.h"

namespace fmstress {
namespace {

using fmradio::test::Process;
using fmradio::test::TempDir;
using fmradio::test::waitUntil;

constexpr int kKills = 100;
// Kill points are drawn from [0, kLatestKill) after the client registered;
// a session cycle takes about 100 ms (most of it the seek across the band),
// longer under sanitizers.
constexpr std::chrono::microseconds kLatestKill = 200ms;
constexpr auto kSettle = 10s;

class ClientKillTest : public testing::Test {
protected:
    void SetUp() override {
        served = ServedHost::start(dir);
        ASSERT_NE(served, nullptr);
    }

    static void killAndReap(Process& process) {
        process.signal(SIGKILL);
        int status = 0;
        ASSERT_TRUE(process.waitExit(&status));
        ASSERT_TRUE(WIFSIGNALED(status)) << "the client ended by itself: " << process.err();
    }

    // A client killed while the radio receives at kHz with RDS on: its death
    // closes the radio, and the RDS thread quits and gives back its descriptor.
    void killWhileReceiving(unsigned kHz) {
        std::unique_ptr<Process> client = startClient(dir, {"hold", std::to_string(kHz)});
        ASSERT_NE(client, nullptr);
        ASSERT_TRUE(printed(*client, "holding")) << client->err();
        EXPECT_EQ(dumpState(served->service()).rdsThread, "running");
        ASSERT_NO_FATAL_FAILURE(killAndReap(*client));
        EXPECT_TRUE(waitUntil([&] { return served->settled(); }, kSettle)) << served->report();
    }

    TempDir dir;
    std::unique_ptr<ServedHost> served;
};

TEST_F(ClientKillTest, AHundredClientsKilledAtRandomPointsLeaveTheHostAsItWas) {
    std::mt19937 random(seed());
    std::uniform_int_distribution<int64_t> killPoint(0, kLatestKill.count() - 1);
    std::map<int, int> killsAfterCycles;
    for (int kill = 0; kill < kKills; ++kill) {
        std::unique_ptr<Process> client =
            startClient(dir, {"session", std::to_string(kStations[0]), std::to_string(kStations[1]),
                              std::to_string(kStations[2])});
        ASSERT_NE(client, nullptr);
        ASSERT_TRUE(printed(*client, "registered")) << "kill " << kill << ": " << client->err();
        const std::chrono::microseconds delay(killPoint(random));
        std::this_thread::sleep_for(delay);
        ASSERT_NO_FATAL_FAILURE(killAndReap(*client));
        const std::string said = client->out();
        ++killsAfterCycles[static_cast<int>(std::count(said.begin(), said.end(), '\n')) - 1];

        ASSERT_TRUE(waitUntil([&] { return served->settled(); }, kSettle))
            << "kill " << kill << " after " << delay.count() << " us; client's output:\n"
            << said << served->report();
    }
    printf("kills by the number of whole cycles before them:");
    for (const auto& [cycles, kills] : killsAfterCycles) printf(" %d: %d", cycles, kills);
    printf("\n");

    // The host serves the next client: a whole session of this process's.
    served->registerAgain();
    const android::sp<android::IFMRadioService>& radio = served->radio();
    EXPECT_TRUE(radio->powerOnChip());
    EXPECT_TRUE(radio->openFMRadio());
    EXPECT_TRUE(radio->setFMFreq(kStations[1]));
    EXPECT_TRUE(radio->closeFMRadio());
    const CountingListener& listener = *served->listener();
    EXPECT_TRUE(waitUntil([&] { return listener.events(android::NOTIFY_POWER_OFF_CHIP) == 1; }));
    EXPECT_EQ(listener.failures(android::NOTIFY_POWER_ON_CHIP), 0);
    EXPECT_EQ(listener.failures(android::NOTIFY_OPEN_FM_RADIO), 0);
    EXPECT_EQ(listener.failures(android::NOTIFY_SET_FM_FREQ), 0);
    EXPECT_EQ(listener.wrong(), "");
}

TEST_F(ClientKillTest, KilledWhileReceivingRdsLeavesNothingBehind) {
    killWhileReceiving(kStations[2]);
}

}  // namespace
}  // namespace fmstress
