// Clients killed with SIGKILL while they use fmradiod: each time the radio
// ends closed and powered off, and the host holds what it held before, with
// no descriptor, socket or thread of the dead client's left behind.
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "StressSupport.h"

namespace fmstress {
namespace {

using fmradio::test::Process;
using fmradio::test::TempDir;
using fmradio::test::waitUntil;

constexpr int kKills = 100;
// Kill points are drawn from [0, kLatestKill) after the client registered;
// a session takes a millisecond or a few (the seek's call returns before the
// seek ends), longer under sanitizers.
constexpr std::chrono::microseconds kLatestKill = 200ms;
// The calls of a session (stress_client's steps).
constexpr int kSteps = 12;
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

// A kill is at step I when the client had printed "step I" and not yet the
// next: the I-th call of a session on its way, or just returned. The random
// points are meant to reach every step; each one they miss (a step too short
// to be hit in a hundred draws) is reached once more by a client that stops
// itself before that call, and is killed stopped.
TEST_F(ClientKillTest, AHundredClientsKilledAtRandomPointsLeaveTheHostAsItWas) {
    std::mt19937 random(seed());
    std::uniform_int_distribution<int64_t> killPoint(0, kLatestKill.count() - 1);
    std::map<int, int> killsAfterCycles;
    std::map<int, int> killsAtStep;
    const std::vector<std::string> stations = {
        std::to_string(kStations[0]), std::to_string(kStations[1]), std::to_string(kStations[2])};
    // Kills a client `delay` after it registered, or once it has stopped
    // itself before step `stopAt`.
    const auto killOne = [&](int kill, std::chrono::microseconds delay, int stopAt) {
        std::vector<std::string> arguments = {"session"};
        if (stopAt >= 0) arguments = {"stop", std::to_string(stopAt)};
        arguments.insert(arguments.end(), stations.begin(), stations.end());
        std::unique_ptr<Process> client = startClient(dir, arguments);
        ASSERT_NE(client, nullptr);
        ASSERT_TRUE(printed(*client, "registered")) << "kill " << kill << ": " << client->err();
        if (stopAt < 0) {
            std::this_thread::sleep_for(delay);
        } else {
            const std::string stat = "/proc/" + std::to_string(client->pid()) + "/stat";
            ASSERT_TRUE(waitUntil([&] {
                const std::string fields = fmradio::test::readFile(stat);
                const size_t name = fields.rfind(')');
                return name != std::string::npos && fields.compare(name, 4, ") T ") == 0;
            })) << "kill "
                << kill << ": the client did not stop before step " << stopAt << ": " << client->err();
        }
        ASSERT_NO_FATAL_FAILURE(killAndReap(*client));
        const std::string said = client->out();
        int cycles = 0;
        int step = 0;
        for (size_t at = 0, end; at < said.size(); at = end + 1) {
            end = said.find('\n', at);
            if (end == std::string::npos) break;  // a line cut short by the kill
            const std::string line = said.substr(at, end - at);
            if (line.rfind("cycle ", 0) == 0) ++cycles;
            if (line.rfind("step ", 0) == 0) step = std::stoi(line.substr(5));
        }
        ++killsAfterCycles[cycles];
        ++killsAtStep[step];
        if (stopAt >= 0) {
            EXPECT_EQ(step, stopAt) << "kill " << kill;
            EXPECT_EQ(cycles, 0) << "kill " << kill;
        }

        ASSERT_TRUE(waitUntil([&] { return served->settled(); }, kSettle))
            << "kill " << kill
            << (stopAt < 0 ? " after " + std::to_string(delay.count()) + " us"
                           : " stopped before step " + std::to_string(stopAt))
            << "; client's output:\n"
            << said << served->report();
    };
    int kill = 0;
    for (; kill < kKills; ++kill) {
        ASSERT_NO_FATAL_FAILURE(killOne(kill, std::chrono::microseconds(killPoint(random)), -1));
    }
    printf("kills by the number of whole cycles before them:");
    for (const auto& [cycles, kills] : killsAfterCycles) printf(" %d: %d", cycles, kills);
    printf("\nkills by step:");
    for (const auto& [step, kills] : killsAtStep) printf(" %d: %d", step, kills);
    printf("\n");
    for (int step = 0; step < kSteps; ++step) {
        if (killsAtStep[step] > 0) continue;
        printf("no random kill at step %d: one stopped there\n", step);
        ASSERT_NO_FATAL_FAILURE(killOne(kill++, {}, step));
    }
    for (int step = 0; step < kSteps; ++step)
        EXPECT_GT(killsAtStep[step], 0) << "no kill at step " << step;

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
