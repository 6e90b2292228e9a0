// RDS on vivid: what the service relays against what the device delivers
// to a reader of its own, and what fmradio shows against what v4l-utils'
// rds-ctl decodes from the same device.
#include <signal.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <set>
#include <sstream>
#include <thread>

#include "Figures.h"
#include "SimulatedHost.h"
#include "VividTest.h"

using namespace android;
using namespace std::chrono_literals;

namespace vivid {
namespace {

constexpr auto kSpan = 4s;

class RdsTest : public VividTest {};

std::string percent(double part, double whole) {
    std::ostringstream text;
    text.precision(3);
    text << (whole > 0 ? 100.0 * part / whole : 0.0) << " %";
    return text.str();
}

// Every session: each group relayed is one vivid sent, none is left out
// between the first and the last, and about as many arrive as a direct
// reader of the device gets in the same span.
TEST_F(RdsTest, RelaysEveryCleanGroupAndNoCorruptedOne) {
    for (int session = 0; session < 3; ++session) {
        SCOPED_TRACE("session " + std::to_string(session));
        ASSERT_TRUE(tuneKHz(kStationKHz));
        std::string error;
        const std::vector<Group> direct = readDirectly(kSpan, &error);
        ASSERT_TRUE(error.empty()) << error;
        // The reference itself: whole groups of vivid's cycle.
        ASSERT_FALSE(direct.empty());
        for (const Group& group : direct) ASSERT_TRUE(isVividGroup(group)) << describe(group);
        ASSERT_TRUE(followVividCycle(direct));

        host->inbox().clearGroups();
        ASSERT_TRUE(host->openAt(kStationKHz));
        const double cpuBefore = cpuSeconds(host->pid());
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(host->radio().enableRds());
        std::this_thread::sleep_for(kSpan);  // the span measured, not a wait for an event
        ASSERT_TRUE(host->radio().disableRds());
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double cpu = cpuSeconds(host->pid()) - cpuBefore;
        ASSERT_TRUE(host->closeAll());

        const std::vector<Group> relayed = host->inbox().groups();
        std::vector<Group> corrupted;
        for (const Group& group : relayed) {
            if (!isVividGroup(group)) corrupted.push_back(group);
        }
        printFigure("session " + std::to_string(session) + " groups in " +
                        std::to_string(kSpan.count()) + " s",
                    "relayed " + std::to_string(relayed.size()) + ", delivered to a direct reader " +
                        std::to_string(direct.size()) + ", corrupted " +
                        std::to_string(corrupted.size()));
        printFigure("session " + std::to_string(session) + " fmradiod CPU while RDS flows",
                    percent(cpu, seconds));

        EXPECT_EQ(host->inbox().malformed(), 0);
        EXPECT_TRUE(corrupted.empty()) << corrupted.size() << " corrupted of " << relayed.size()
                                       << ", the first: " << describe(corrupted.front());
        EXPECT_TRUE(followVividCycle(relayed)) << "groups left out between relayed ones";
        EXPECT_GE(relayed.size() * 4, direct.size() * 3)
            << "relayed " << relayed.size() << ", the device delivered " << direct.size();
    }
}

// What a decoder made of the station: PI, PS, every PTY and RadioText.
struct Decoded {
    std::set<std::string> pi, ps, radioText;
    std::set<int> pty;
};

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// rds-ctl --print-block prints each field as "PI: 8088", "PS:  95000.0",
// "PTY: 3 -> Info", "RT: text".
Decoded parseRdsCtl(const std::string& out) {
    Decoded decoded;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("PI: ", 0) == 0) decoded.pi.insert(trimmed(line.substr(4)));
        if (line.rfind("PS: ", 0) == 0) decoded.ps.insert(trimmed(line.substr(4)));
        if (line.rfind("RT: ", 0) == 0) decoded.radioText.insert(trimmed(line.substr(4)));
        if (line.rfind("PTY: ", 0) == 0) decoded.pty.insert(std::stoi(line.substr(5)));
    }
    return decoded;
}

// fmradio --json play prints a "station" object at each change.
Decoded parseFmradio(const std::string& out) {
    Decoded decoded;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const nlohmann::json object = nlohmann::json::parse(line, nullptr, false);
        if (object.is_discarded() || object.value("type", "") != "station") continue;
        if (object["pi"].is_string()) decoded.pi.insert(object["pi"].get<std::string>());
        if (object["ps"].is_string()) decoded.ps.insert(trimmed(object["ps"].get<std::string>()));
        if (object["pty"].is_number()) decoded.pty.insert(object["pty"].get<int>());
        // As shown: its segments keep their addresses.
        if (object["radiotext"].is_string()) decoded.radioText.insert(object["radiotext"].get<std::string>());
    }
    return decoded;
}

std::string joined(const std::set<std::string>& values) {
    std::string text;
    for (const std::string& value : values) text += "\"" + value + "\" ";
    return text;
}

// Runs `argv` for `span`, then stops it with `signal`.
fmradio::test::Finished runFor(const fmradio::test::TempDir& dir,
                               const std::vector<std::string>& argv,
                               std::chrono::milliseconds span, int signal,
                               const std::string& name) {
    auto process = fmradio::test::Process::start(argv, {}, dir.path() + "/" + name + ".out",
                                                 dir.path() + "/" + name + ".err");
    if (process == nullptr) return {};
    std::this_thread::sleep_for(span);  // the span decoded
    process->signal(signal);
    return fmradio::test::finish(*process);
}

TEST_F(RdsTest, FmradioShowsWhatRdsCtlDecodes) {
    ASSERT_TRUE(tuneKHz(kStationKHz));
    // Line-buffered, so that what it printed survives the signal that ends it.
    const fmradio::test::Finished rdsCtl = runFor(
        dir, {"/usr/bin/stdbuf", "-oL", "rds-ctl", "-d", kRadioPath, "-R", "--print-block"}, 8s,
        SIGTERM, "rds-ctl");
    const Decoded reference = parseRdsCtl(rdsCtl.out);
    ASSERT_EQ(reference.pi, std::set<std::string>{"8088"}) << rdsCtl.out << rdsCtl.err;
    ASSERT_EQ(reference.pi, std::set<std::string>{"8088"});
    ASSERT_EQ(reference.ps.size(), 1u);
    ASSERT_FALSE(reference.radioText.empty());
    ASSERT_FALSE(reference.pty.empty());

    for (int session = 0; session < 2; ++session) {
        SCOPED_TRACE("session " + std::to_string(session));
        // --force: the suite's own client holds the radio, and fmradio would
        // rightly refuse to take it from a live client.
        const fmradio::test::Finished play =
            runFor(dir, {FMRADIO_PATH, "--json", "--force", "play", "95.0"}, 8s, SIGINT, "fmradio");
        EXPECT_EQ(play.status, 0) << play.err;
        const Decoded shown = parseFmradio(play.out);
        // Every PI and PS fmradio showed is rds-ctl's; no wrong one in between.
        EXPECT_EQ(shown.pi, reference.pi) << joined(shown.pi);
        EXPECT_EQ(shown.ps, reference.ps) << joined(shown.ps);
        ASSERT_FALSE(shown.pty.empty());
        for (int pty : shown.pty) EXPECT_EQ(reference.pty.count(pty), 1u) << "PTY " << pty;
        // vivid switches RadioText as the reads happen, so a decoder that
        // takes blocks as they arrive may show characters of both texts
        // joined; rds-ctl's reads happened to take whole texts. What must
        // hold is that every character pair shown is one vivid sent at that
        // address.
        ASSERT_FALSE(shown.radioText.empty());
        for (const std::string& text : shown.radioText)
            EXPECT_TRUE(isMadeOfVividCharacters(text)) << "\"" << text << "\"; rds-ctl: " << joined(reference.radioText);
    }
}

}  // namespace
}  // namespace vivid
