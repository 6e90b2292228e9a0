// RDS on vivid: what the service relays against what the device delivers
// to a reader of its own, and what fmradio shows against what v4l-utils'
// rds-ctl decodes from the same device, also across a retune.
#include <signal.h>

#include <chrono>
#include <set>
#include <sstream>
#include <thread>

#include "Figures.h"
#include "Fmradio.h"
#include "RdsCtl.h"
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
        printFigure(
            "session " + std::to_string(session) + " groups in " + std::to_string(kSpan.count()) + " s",
            "relayed " + std::to_string(relayed.size()) + ", delivered to a direct reader " +
                std::to_string(direct.size()) + ", corrupted " + std::to_string(corrupted.size()));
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

// What fmradio --json play showed: its "station" objects, each printed at a
// change of what a listener sees.
Decoded decodedBy(const std::vector<nlohmann::json>& stations) {
    Decoded decoded;
    for (const nlohmann::json& station : stations) {
        if (!text(station, "pi").empty()) decoded.pi.insert(text(station, "pi"));
        if (!text(station, "ps").empty()) decoded.ps.insert(withoutPadding(text(station, "ps")));
        if (station["pty"].is_number()) decoded.pty.insert(station["pty"].get<int>());
        if (!text(station, "radiotext").empty())
            decoded.radioText.insert(withoutPadding(text(station, "radiotext")));
    }
    return decoded;
}

// Every PI, PS, PTY and RadioText fmradio shows is one rds-ctl decodes at
// the same frequency, character for character (vivid hands a reader that
// reads blocks as they come segments of both its RadioTexts: a text mixed
// of both, or one shown before all its segments came, is not one rds-ctl
// shows); and play prints a line only where something shown changed.
TEST_F(RdsTest, FmradioShowsWhatRdsCtlDecodes) {
    std::string rdsCtlOut;
    const Decoded reference = decodeWithRdsCtl(dir, kStationKHz, 8s, &rdsCtlOut);
    ASSERT_EQ(reference.pi, std::set<std::string>{"8088"}) << rdsCtlOut;
    ASSERT_EQ(reference.ps, std::set<std::string>{withoutPadding(vividPs(kStationKHz))}) << rdsCtlOut;
    ASSERT_FALSE(reference.radioText.empty()) << rdsCtlOut;
    ASSERT_FALSE(reference.pty.empty()) << rdsCtlOut;
    printFigure("rds-ctl's RadioTexts at 95.0 in 8 s", joined(reference.radioText));

    for (int session = 0; session < 2; ++session) {
        SCOPED_TRACE("session " + std::to_string(session));
        // --force: the suite's own client holds the radio, and fmradio would
        // rightly refuse to take it from a live client.
        const fmradio::test::Finished play =
            runFor(dir, {FMRADIO_PATH, "--json", "--force", "play", "95.0"}, 8s, SIGINT, "fmradio");
        EXPECT_EQ(play.status, 0) << play.err;
        const std::vector<nlohmann::json> stations = jsonObjects(play.out, "station");
        const Decoded decoded = decodedBy(stations);
        EXPECT_EQ(decoded.pi, reference.pi) << joined(decoded.pi);
        EXPECT_EQ(decoded.ps, reference.ps) << joined(decoded.ps);
        ASSERT_FALSE(decoded.pty.empty());
        for (int pty : decoded.pty) EXPECT_EQ(reference.pty.count(pty), 1u) << "PTY " << pty;
        // vivid gives a reader that reads blocks as they come its two texts
        // mixed (vm/README.md, "Which set a read gets"): no text may be
        // whole in 8 s, and none shown may be a mix.
        printFigure("fmradio play: RadioTexts shown in 8 s, session " + std::to_string(session),
                    std::to_string(decoded.radioText.size()));
        for (const std::string& radioText : decoded.radioText)
            EXPECT_EQ(reference.radioText.count(radioText), 1u)
                << "shown: \"" << radioText << "\"; rds-ctl: " << joined(reference.radioText);
        for (size_t i = 1; i < stations.size(); ++i)
            EXPECT_NE(stations[i], stations[i - 1])
                << "a line that repeats the one before: " << stations[i].dump();
        printFigure("fmradio play: station lines in 8 s, session " + std::to_string(session),
                    std::to_string(stations.size()));
    }
}

// A retune while play is attached to a session: play follows it to the new
// station, and what it shows from then on is the new station's, never the
// old one's PS or RadioText under the new frequency.
TEST_F(RdsTest, PlayFollowsARetuneOfItsSession) {
    FmradioSession session(dir, "95.0");
    ASSERT_TRUE(session.on()) << session.started().err;
    auto play = fmradio::test::startFmradio(dir, {"--json", "play"});
    ASSERT_NE(play, nullptr);
    const auto showsPs = [&](unsigned kHz) {
        for (const nlohmann::json& station : jsonObjects(play->out(), "station"))
            if (withoutPadding(text(station, "ps")) == withoutPadding(vividPs(kHz))) return true;
        return false;
    };
    ASSERT_TRUE(fmradio::test::waitUntil([&] { return showsPs(kStationKHz); }))
        << "no PS of 95.0 shown:\n"
        << play->out() << play->err();

    const fmradio::test::Finished tune = fmradio::test::runFmradio(dir, {"--json", "tune", "88.0"});
    ASSERT_EQ(tune.status, 0) << tune.err;
    EXPECT_EQ(frequencyKHz(), kOtherStationKHz);
    EXPECT_TRUE(fmradio::test::waitUntil([&] { return showsPs(kOtherStationKHz); }))
        << "play did not follow the retune:\n"
        << play->out();
    play->signal(SIGINT);
    const fmradio::test::Finished played = fmradio::test::finish(*play);
    EXPECT_EQ(played.status, 0) << played.err;

    // Each station line's PS is the one vivid sends at that line's frequency.
    bool retuned = false;
    for (const nlohmann::json& station : jsonObjects(played.out, "station")) {
        ASSERT_TRUE(station["frequency_khz"].is_number()) << station.dump();
        const unsigned kHz = station["frequency_khz"].get<unsigned>();
        retuned |= kHz == kOtherStationKHz;
        if (retuned) {
            EXPECT_EQ(kHz, kOtherStationKHz) << "the old station after the retune: " << station.dump();
        }
        if (!text(station, "ps").empty()) {
            EXPECT_EQ(withoutPadding(text(station, "ps")), withoutPadding(vividPs(kHz)))
                << station.dump();
        }
    }
    EXPECT_TRUE(retuned);
}

}  // namespace
}  // namespace vivid
