// Whole sessions on vivid: one after another, with and without RDS on the
// air, closed with RDS on, ended by a client's death, and with vivid's RDS
// held by another reader.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "Figures.h"
#include "SimulatedHost.h"
#include "VividTest.h"

using namespace android;
using namespace std::chrono_literals;

namespace vivid {
namespace {

constexpr const char* kPowerOffTimeout = "powerOffChip, wait timeout!";

class SessionTest : public VividTest {
protected:
    // Closes with RDS on: returns without the power-off's wait for the RDS
    // thread and leaves no descriptor on the device. Prints how long it took.
    void closeWithRdsOn(const std::string& where) {
        const size_t logBefore = host->process().err().size();
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(host->closeAll());
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        printFigure("close with RDS on, " + where, std::to_string(static_cast<int>(ms)) + " ms");
        EXPECT_EQ(host->process().err().find(kPowerOffTimeout, logBefore), std::string::npos)
            << "the power-off waited for the RDS thread until it timed out";
        EXPECT_EQ(descriptorsOnRadio(host->pid()), 0);
    }

    void expectRdsFlows() {
        ASSERT_TRUE(host->radio().enableRds());
        EXPECT_TRUE(fmradio::test::waitUntil([&] { return host->inbox().groups().size() >= 8; }))
            << "no RDS relayed";
        for (const Group& group : host->inbox().groups()) {
            EXPECT_TRUE(isVividGroup(group)) << describe(group);
        }
    }
};

TEST_F(SessionTest, ClosesWithRdsOnAtAStation) {
    ASSERT_TRUE(host->openAt(kStationKHz));
    expectRdsFlows();
    closeWithRdsOn("RDS on the air");
}

// The close where no RDS arrives must not leave the device's RDS to the old
// session's thread: the next session gets it.
TEST_F(SessionTest, SessionWithoutRdsThenOneWithIt) {
    ASSERT_TRUE(host->openAt(kSilenceKHz));
    ASSERT_TRUE(host->radio().enableRds());
    std::this_thread::sleep_for(1s);  // a span in which vivid sends nothing
    EXPECT_TRUE(host->inbox().groups().empty());
    closeWithRdsOn("no RDS on the air");

    ASSERT_TRUE(host->openAt(kStationKHz));
    expectRdsFlows();
    closeWithRdsOn("RDS on the air");
}

// fmradio runs one whole session per command.
TEST_F(SessionTest, ManyFmradioSessionsInARow) {
    // --force: the suite's own client holds the radio, and fmradio would
    // rightly refuse to take it from a live client.
    const std::vector<std::vector<std::string>> commands = {
        {"--json", "--force", "tune", "95.0"}, {"--json", "--force", "mute", "on"},
        {"--json", "--force", "mono"},         {"--json", "--force", "stereo"},
        {"--json", "--force", "rds", "on"},    {"--json", "--force", "tune", "88.0"},
        {"--json", "--force", "mute", "off"},  {"--json", "--force", "rds", "off"},
    };
    int descriptorsAfterFirst = -1;
    for (int round = 0; round < 3; ++round) {
        for (const auto& command : commands) {
            const fmradio::test::Finished run = fmradio::test::runFmradio(dir, command);
            EXPECT_EQ(run.status, 0) << command[2] << ": " << run.err;
            // fmradio leaves the close to the service, which closes the radio
            // once it hears that its client has gone.
            EXPECT_TRUE(fmradio::test::waitUntil([&] { return descriptorsOnRadio(host->pid()) == 0; }))
                << command[2] << ": the radio is still open after its client ended";
            if (descriptorsAfterFirst < 0) descriptorsAfterFirst = openDescriptors(host->pid());
        }
    }
    EXPECT_EQ(frequencyKHz(), kOtherStationKHz);
    EXPECT_EQ(muted(), 0);
    // The first count may still hold the ending session's connection: none may be added.
    EXPECT_TRUE(fmradio::test::waitUntil([&] {
        return openDescriptors(host->pid()) <= descriptorsAfterFirst;
    })) << openDescriptors(host->pid())
        << " descriptors, " << descriptorsAfterFirst << " after the first session";
}

TEST_F(SessionTest, ClientKilledMidSession) {
    auto client =
        fmradio::test::Process::start({STRESS_CLIENT_PATH, "hold", std::to_string(kStationKHz)}, {},
                                      dir.path() + "/client.out", dir.path() + "/client.err");
    ASSERT_NE(client, nullptr);
    ASSERT_TRUE(fmradio::test::waitUntil([&] {
        return client->out().find("holding") != std::string::npos;
    })) << client->err();
    std::this_thread::sleep_for(500ms);  // RDS flows to the client while it dies
    client->signal(SIGKILL);
    int status = 0;
    ASSERT_TRUE(client->waitExit(&status));
    // The service closes the radio of a client that died.
    EXPECT_TRUE(fmradio::test::waitUntil([&] { return descriptorsOnRadio(host->pid()) == 0; }));

    // The next session, this test's own, on the same host.
    host->registerClient();
    ASSERT_TRUE(host->openAt(kStationKHz));
    expectRdsFlows();
    closeWithRdsOn("after a client's death");
}

// While another open file has vivid's RDS, every read of the service's
// fails with EBUSY: the relay must wait between tries, not spin.
TEST_F(SessionTest, ReadsThatFailDoNotSpin) {
    ASSERT_TRUE(tuneKHz(kStationKHz));
    const int other = open(kRadioPath, O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    uint8_t record[3];
    ASSERT_EQ(read(other, record, sizeof(record)), 3);  // takes vivid's RDS

    ASSERT_TRUE(host->openAt(kStationKHz));
    const double before = cpuSeconds(host->pid());
    ASSERT_TRUE(host->radio().enableRds());
    constexpr double kSeconds = 2;
    std::this_thread::sleep_for(std::chrono::duration<double>(kSeconds));  // the span measured
    const double cpu = cpuSeconds(host->pid()) - before;
    printFigure("fmradiod CPU while its RDS reads fail",
                std::to_string(static_cast<int>(100 * cpu / kSeconds)) + " %");
    EXPECT_TRUE(host->inbox().groups().empty());
    // A spinning thread takes a whole core; one that waits between tries, next to nothing.
    EXPECT_LT(cpu, kSeconds / 2) << "the RDS thread spins on failing reads";
    closeWithRdsOn("while another reader has RDS");
    close(other);
}

}  // namespace
}  // namespace vivid
