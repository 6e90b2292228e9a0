// Seek and scan on vivid in each of its seek modes (Bounded, Wrap Around,
// Both) and at its default: the service's seek as vivid answers it, and
// fmradio's seek and scan as a user runs them, which must land on and list
// the stations vivid transmits (one on every whole MHz from 88 to 108).
//
// vivid's seek, in any mode it accepts, returns at once and leaves the
// frequency where it was: the service reports the frequency the device
// reads back, and fmradio finds the stations by the signal it reads.
#include <signal.h>

#include <chrono>
#include <sstream>

#include "Figures.h"
#include "Fmradio.h"
#include "RdsCtl.h"
#include "SimulatedHost.h"
#include "VividRds.h"
#include "VividTest.h"

using namespace android;
using namespace std::chrono_literals;

namespace vivid {
namespace {

std::string mhz(unsigned kHz) {
    std::ostringstream text;
    text << kHz / 1000 << "." << kHz % 1000 / 100;
    return text.str();
}

// The service's seek is accepted in every mode, in both directions and at
// the band's top edge (where a bounded seek meets ENODATA and goes on from
// the other edge), and reports where the device is.
using ServiceSeekTest = SeekModeTest;

TEST_P(ServiceSeekTest, ReportsTheFrequencyTheDeviceReadsBack) {
    const struct {
        unsigned fromKHz;
        SEEK_DIRECTION direction;
    } seeks[] = {{kStationKHz, SEEK_UP}, {kStationKHz, SEEK_DOWN}, {108000, SEEK_UP}};
    ASSERT_TRUE(host->openAt(kStationKHz));
    for (const auto& seek : seeks) {
        SCOPED_TRACE("from " + mhz(seek.fromKHz) + (seek.direction == SEEK_UP ? " up" : " down"));
        ASSERT_EQ(
            host->run([&](IFMRadioService& r) { return r.setFMFreq(seek.fromKHz); }, NOTIFY_SET_FM_FREQ)
                .status,
            0);
        const Event found =
            host->run([&](IFMRadioService& r) { return r.seekFM(0, seek.direction); }, NOTIFY_SEEK_FM);
        EXPECT_EQ(found.status, 0);
        EXPECT_EQ(static_cast<unsigned>(found.value), frequencyKHz());
    }
    EXPECT_TRUE(host->closeAll());
}

INSTANTIATE_TEST_SUITE_P(Vivid, ServiceSeekTest, testing::ValuesIn(kSeekModes), seekModeName);

using FmradioSearchTest = SeekModeTest;

// fmradio seek up/down in a session lands on the next station, wrapping at
// the band's edges as a wrapping seek would.
TEST_P(FmradioSearchTest, SeekLandsOnTheNextStation) {
    const struct {
        unsigned fromKHz;
        const char* direction;
        unsigned toKHz;
    } seeks[] = {
        {kStationKHz, "up", 96000}, {kStationKHz, "down", 94000}, {kSilenceKHz, "down", 95000},
        {107500, "up", 108000},     {108000, "up", 88000},        {88000, "down", 108000},
    };
    FmradioSession session(dir, "95.0");
    ASSERT_TRUE(session.on()) << session.started().err;
    for (const auto& seek : seeks) {
        SCOPED_TRACE(std::string("from ") + mhz(seek.fromKHz) + " " + seek.direction);
        const fmradio::test::Finished tune =
            fmradio::test::runFmradio(dir, {"--json", "tune", mhz(seek.fromKHz)});
        ASSERT_EQ(tune.status, 0) << tune.err;
        const fmradio::test::Finished run =
            fmradio::test::runFmradio(dir, {"--json", "seek", seek.direction});
        EXPECT_EQ(run.status, 0) << run.err;
        const std::vector<nlohmann::json> found = jsonObjects(run.out, "seek");
        ASSERT_EQ(found.size(), 1u) << run.out << run.err;
        EXPECT_EQ(found[0].value("frequency_khz", 0u), seek.toKHz) << run.out << run.err;
        EXPECT_EQ(frequencyKHz(), seek.toKHz);
    }
}

// fmradio scan in a session, in each mode: lists every station vivid
// transmits, each once and nothing else, at or above the threshold, and
// leaves the session where it was (between stations here, so that a scan
// that stops on the last station it read shows). --quick: the seek mode
// changes only how the stations are found; reading each one's RDS, which
// takes seconds a station, is FmradioScanTest's, at the default.
class Scan {
public:
    Scan(const fmradio::test::TempDir& dir, const std::vector<std::string>& options,
         const std::string& name)
        : mDir(dir), mSession(dir, mhz(kBetweenKHz)) {
        if (!mSession.on()) {
            ADD_FAILURE() << mSession.started().err;
            return;
        }
        const fmradio::test::Finished status = fmradio::test::runFmradio(dir, {"--json", "status"});
        const std::vector<nlohmann::json> state = jsonObjects(status.out, "status");
        if (state.size() != 1) {
            ADD_FAILURE() << status.out << status.err;
            return;
        }
        mThreshold = state[0].value("seek_rssi_threshold", -1);
        std::vector<std::string> arguments = {"--json", "scan"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const auto start = std::chrono::steady_clock::now();
        mRun = runToEnd(dir, arguments, 300s);
        printFigure("fmradio " + joinedWords(arguments) + ", " + name,
                    std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now() - start)
                                       .count()) +
                        " ms");
    }

    const fmradio::test::Finished& run() const { return mRun; }
    std::vector<nlohmann::json> stations() const { return jsonObjects(mRun.out, "station"); }

    // Each station once, in order, at or above the threshold; the radio back.
    void expectVividsStationsAndTheRadioBack() const {
        EXPECT_EQ(mRun.status, 0) << mRun.err;
        ASSERT_GE(mThreshold, 0);
        std::vector<unsigned> listed;
        for (const nlohmann::json& station : stations()) {
            SCOPED_TRACE(station.dump());
            listed.push_back(station.value("frequency_khz", 0u));
            ASSERT_TRUE(station["signal"].is_number());
            EXPECT_GT(station["signal"].get<int>(), 0);
            EXPECT_GE(station["signal"].get<int>(), mThreshold);
        }
        EXPECT_EQ(listed, vividStations()) << mRun.out << mRun.err;

        EXPECT_EQ(frequencyKHz(), kBetweenKHz) << "the scan did not put the radio back";
        const fmradio::test::Finished after = fmradio::test::runFmradio(mDir, {"--json", "status"});
        const std::vector<nlohmann::json> state = jsonObjects(after.out, "status");
        ASSERT_EQ(state.size(), 1u) << after.out << after.err;
        EXPECT_EQ(state[0].value("frequency_khz", 0u), kBetweenKHz) << after.out;
    }

private:
    static constexpr unsigned kBetweenKHz = 93500;

    static std::string joinedWords(const std::vector<std::string>& words) {
        std::string text;
        for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
        return text;
    }

    const fmradio::test::TempDir& mDir;
    FmradioSession mSession;
    int mThreshold = -1;
    fmradio::test::Finished mRun;
};

TEST_P(FmradioSearchTest, ScanListsExactlyVividsStations) {
    const Scan scan(dir, {"--quick"}, GetParam().name);
    scan.expectVividsStationsAndTheRadioBack();
}

INSTANTIATE_TEST_SUITE_P(Vivid, FmradioSearchTest, testing::ValuesIn(kSeekModes), seekModeName);

// A whole scan at vivid's defaults, RDS read: each row's PI, PS and PTY as
// rds-ctl decodes them (PS is the station's frequency in vivid; rds-ctl's
// at 95.0 confirms how it is written).
using FmradioScanTest = VividTest;

TEST_F(FmradioScanTest, ReadsEachStationsRdsAsRdsCtlDecodesIt) {
    std::string rdsCtlOut;
    const Decoded reference = decodeWithRdsCtl(dir, kStationKHz, 6s, &rdsCtlOut);
    ASSERT_EQ(reference.pi.size(), 1u) << rdsCtlOut;
    ASSERT_EQ(reference.ps, std::set<std::string>{withoutPadding(vividPs(kStationKHz))}) << rdsCtlOut;
    ASSERT_FALSE(reference.pty.empty()) << rdsCtlOut;

    const Scan scan(dir, {}, "Default");
    scan.expectVividsStationsAndTheRadioBack();
    for (const nlohmann::json& station : scan.stations()) {
        SCOPED_TRACE(station.dump());
        const unsigned kHz = station.value("frequency_khz", 0u);
        EXPECT_EQ(reference.pi.count(text(station, "pi")), 1u);
        EXPECT_EQ(withoutPadding(text(station, "ps")), withoutPadding(vividPs(kHz)));
        ASSERT_TRUE(station["pty"].is_number());
        EXPECT_EQ(reference.pty.count(station["pty"].get<int>()), 1u);
    }
}

}  // namespace
}  // namespace vivid
