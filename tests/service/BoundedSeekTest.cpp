// The search on each kind of hardware seek a tuner reports: one that wraps,
// one that stops at the band's edge (bounded only, vivid's default), both,
// or neither (older drivers). Whatever the tuner can do, a search finds what
// a wrapping seek finds, and reports failure only when the band holds no
// other station.
#include <linux/videodev2.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ServiceTestSupport.h"

namespace fmtest {
namespace {

using tunersim::SeekModes;

tunersim::Station plainStation(uint32_t kHz, uint16_t strength = 40) {
    tunersim::Station station;
    station.frequencyKHz = kHz;
    station.strength = strength;
    station.hasRds = false;
    return station;
}

struct SeekSent {
    uint32_t upward;
    uint32_t wrap;
    bool operator==(const SeekSent& o) const { return upward == o.upward && wrap == o.wrap; }
    friend void PrintTo(const SeekSent& seek, std::ostream* os) {
        *os << "{up " << seek.upward << " wrap " << seek.wrap << "}";
    }
};

class BoundedSeekTest : public ServiceTest {
protected:
    // Opens the radio on a tuner with `modes` and these stations, tuned to `fromKHz`.
    void openOn(SeekModes modes, std::vector<tunersim::Station> stations, uint32_t fromKHz,
                bool seekTunes = true) {
        tunersim::Settings settings = sim().settings();
        settings.seekModes = modes;
        settings.seekTunes = seekTunes;
        ASSERT_TRUE(sim().setSettings(settings));
        ASSERT_TRUE(sim().setStations(std::move(stations)).ok());
        powerOnAndOpen();
        ASSERT_TRUE(proxy->setFMFreq(fromKHz));
        timeline.clear();
        sim().clearJournal();
    }

    Records search(SEEK_DIRECTION direction) {
        EXPECT_TRUE(proxy->seekFM(0, direction));
        EXPECT_TRUE(timeline.waitFor([](const Records& records) {
            return std::any_of(records.begin(), records.end(), [](const Record& r) {
                return r.kind == Record::Kind::Event && r.event == NOTIFY_SEEK_FM;
            });
        }));
        EXPECT_TRUE(waitForWorkerIdle());
        return timeline.all();
    }

    std::vector<SeekSent> seeksSent() {
        std::vector<SeekSent> seeks;
        for (const auto& entry : requests(VIDIOC_S_HW_FREQ_SEEK)) {
            const auto seek = entry.as<v4l2_hw_freq_seek>();
            EXPECT_EQ(seek.reserved[1], 5u);
            EXPECT_EQ(seek.type, V4L2_TUNER_RADIO);
            seeks.push_back({seek.seek_upward, seek.wrap_around});
        }
        return seeks;
    }
};

struct SearchCase {
    const char* name;
    std::vector<uint32_t> stationsKHz;
    uint32_t fromKHz;
    SEEK_DIRECTION direction;
    int foundKHz;  // 0: the search fails and the tuner stays where it was
};

const SearchCase kSearches[] = {
    {"UpToTheNextStation", {88100, 95000}, 90000, SEEK_UP, 95000},
    {"DownToTheNextStation", {88100, 95000}, 96000, SEEK_DOWN, 95000},
    {"UpPastTheTopEdge", {88100, 95000}, 100000, SEEK_UP, 88100},
    {"DownPastTheBottomEdge", {95000, 104000}, 88000, SEEK_DOWN, 104000},
    {"UpPastTheTopOntoTheBottomEdgeItself", {87500, 95000}, 100000, SEEK_UP, 87500},
    {"DownPastTheBottomOntoTheTopEdgeItself", {95000, 108000}, 90000, SEEK_DOWN, 108000},
    {"UpToTheOnlyStationOnTheBottomEdge", {87500}, 100000, SEEK_UP, 87500},
    {"DownToTheOnlyStationOnTheTopEdge", {108000}, 90000, SEEK_DOWN, 108000},
    {"UpFromTheTopEdgeStation", {95000, 108000}, 108000, SEEK_UP, 95000},
    {"DownFromTheBottomEdgeStation", {87500, 95000}, 87500, SEEK_DOWN, 95000},
    {"UpAroundToAStationJustBelowTheStart", {94000, 95000}, 95000, SEEK_UP, 94000},
    {"UpWhereTheOnlyStationIsTheOneItIsOn", {95000}, 95000, SEEK_UP, 0},
    {"DownWhereTheOnlyStationIsTheOneItIsOn", {95000}, 95000, SEEK_DOWN, 0},
    {"UpOnTheOnlyStationOnTheBottomEdge", {87500}, 87500, SEEK_UP, 0},
    {"UpInAnEmptyBand", {}, 90000, SEEK_UP, 0},
    {"DownInAnEmptyBand", {}, 90000, SEEK_DOWN, 0},
};

struct ModeCase {
    SeekModes modes;
    const char* name;
};

const ModeCase kModes[] = {{SeekModes::Both, "Both"},
                           {SeekModes::Bounded, "Bounded"},
                           {SeekModes::Wrap, "Wrap"},
                           {SeekModes::None, "None"}};

class SearchTableTest : public BoundedSeekTest,
                        public ::testing::WithParamInterface<std::tuple<ModeCase, SearchCase>> {};

TEST_P(SearchTableTest, FindsWhatAWrappingSeekFinds) {
    const auto& [mode, c] = GetParam();
    std::vector<tunersim::Station> stations;
    for (uint32_t kHz : c.stationsKHz) stations.push_back(plainStation(kHz));
    // Below the threshold (15): never a station.
    if (c.stationsKHz.empty()) stations.push_back(plainStation(99000, 10));
    openOn(mode.modes, stations, c.fromKHz);

    const Records said = search(c.direction);

    if (c.foundKHz == 0) {
        EXPECT_EQ(said, (Records{Error("v_seek.reserved[1] = 5"), Error("Failed to seek station"),
                                 Event(12, 1, 0)}));
        EXPECT_EQ(sim().state().frequencyKHz, c.fromKHz) << "a failed search ends where it began";
    } else {
        EXPECT_EQ(said, (Records{Error("v_seek.reserved[1] = 5"), Event(12, 0, c.foundKHz)}));
        EXPECT_EQ(sim().state().frequencyKHz, static_cast<uint32_t>(c.foundKHz));
    }
    const std::vector<SeekSent> seeks = seeksSent();
    ASSERT_FALSE(seeks.empty());
    if (mode.modes == SeekModes::Bounded) {
        for (const SeekSent& seek : seeks) EXPECT_EQ(seek.wrap, 0u) << "bounded: never wrap_around 1";
        EXPECT_EQ(seeks[0].upward, c.direction == SEEK_UP ? 1u : 0u);
    } else {
        EXPECT_EQ(seeks, (std::vector<SeekSent>{{c.direction == SEEK_UP ? 1u : 0u, 1u}}))
            << "the request as it always was";
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, SearchTableTest,
                         ::testing::Combine(::testing::ValuesIn(kModes),
                                            ::testing::ValuesIn(kSearches)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

// The exact requests of a search that goes on from the opposite edge.
TEST_F(BoundedSeekTest, OnABoundedTunerGoesOnOnceFromTheOppositeEdge) {
    openOn(SeekModes::Bounded, {plainStation(88100), plainStation(95000)}, 100000);

    EXPECT_EQ(search(SEEK_UP), (Records{Error("v_seek.reserved[1] = 5"), Event(12, 0, 88100)}));

    EXPECT_EQ(requestNames(), (std::vector<std::string>{"VIDIOC_G_FREQUENCY", "VIDIOC_S_HW_FREQ_SEEK",
                                                        "VIDIOC_S_FREQUENCY", "VIDIOC_S_HW_FREQ_SEEK",
                                                        "VIDIOC_G_FREQUENCY", "VIDIOC_S_HW_FREQ_SEEK",
                                                        "VIDIOC_G_FREQUENCY", "VIDIOC_G_FREQUENCY"}));
    EXPECT_EQ(seeksSent(), (std::vector<SeekSent>{{1, 0}, {1, 0}, {0, 0}}))
        << "on, then from the bottom edge, then back towards it for a station on the edge";
    const auto tuned = requests(VIDIOC_S_FREQUENCY);
    ASSERT_EQ(tuned.size(), 1u);
    EXPECT_EQ(tuned[0].as<v4l2_frequency>().frequency, 87500u * 16) << "the bottom edge";
}

TEST_F(BoundedSeekTest, OnABoundedTunerAStationBeforeTheEdgeTakesOneSeek) {
    openOn(SeekModes::Bounded, {plainStation(88100), plainStation(95000)}, 90000);

    EXPECT_EQ(search(SEEK_UP), (Records{Error("v_seek.reserved[1] = 5"), Event(12, 0, 95000)}));

    EXPECT_EQ(requestNames(), (std::vector<std::string>{"VIDIOC_G_FREQUENCY", "VIDIOC_S_HW_FREQ_SEEK",
                                                        "VIDIOC_G_FREQUENCY"}));
    EXPECT_EQ(seeksSent(), (std::vector<SeekSent>{{1, 0}}));
}

// vivid accepts every seek and never tunes: the search reports where the
// tuner reads back, which is where it began, whichever leg did not move.
class NotMovingTest : public BoundedSeekTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(NotMovingTest, ASeekThatDoesNotMoveIsReportedWhereTheTunerStayed) {
    for (const uint32_t fromKHz : {90000u, 100000u}) {
        SCOPED_TRACE(fromKHz);
        openOn(GetParam().modes, {plainStation(88100), plainStation(95000)}, fromKHz, false);
        EXPECT_EQ(search(SEEK_UP),
                  (Records{Error("v_seek.reserved[1] = 5"), Event(12, 0, static_cast<int>(fromKHz))}));
        EXPECT_EQ(sim().state().frequencyKHz, fromKHz);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, NotMovingTest, ::testing::ValuesIn(kModes),
                         [](const auto& info) { return std::string(info.param.name); });

struct ModeChange {
    const char* name;
    SeekModes atOpen;
    SeekModes atSearch;
    std::vector<std::string> requests;
};

const ModeChange kModeChanges[] = {
    {"BoundedToWrap",
     SeekModes::Bounded,
     SeekModes::Wrap,
     {"VIDIOC_G_FREQUENCY", "VIDIOC_S_HW_FREQ_SEEK", "VIDIOC_G_TUNER", "VIDIOC_S_HW_FREQ_SEEK",
      "VIDIOC_G_FREQUENCY"}},
    {"BothToBounded",
     SeekModes::Both,
     SeekModes::Bounded,
     {"VIDIOC_S_HW_FREQ_SEEK", "VIDIOC_G_TUNER", "VIDIOC_G_FREQUENCY", "VIDIOC_S_HW_FREQ_SEEK",
      "VIDIOC_G_FREQUENCY"}},
};

class ModeChangeTest : public BoundedSeekTest, public ::testing::WithParamInterface<ModeChange> {};

// vivid's seek modes follow a control that may change while the radio is
// open: a seek refused for its wrap_around is asked again as the tuner now
// reports its modes, and later searches go on that way.
TEST_P(ModeChangeTest, ASeekRefusedAfterTheModesChangedIsAskedAgain) {
    const ModeChange& c = GetParam();
    openOn(c.atOpen, {plainStation(88100), plainStation(95000)}, 90000);
    tunersim::Settings settings = sim().settings();
    settings.seekModes = c.atSearch;
    ASSERT_TRUE(sim().setSettings(settings));

    EXPECT_EQ(search(SEEK_UP), (Records{Error("v_seek.reserved[1] = 5"), Event(12, 0, 95000)}));
    EXPECT_EQ(requestNames(), c.requests);

    timeline.clear();
    sim().clearJournal();
    EXPECT_EQ(search(SEEK_DOWN), (Records{Error("v_seek.reserved[1] = 5"), Event(12, 0, 88100)}));
    const std::vector<std::string> next = requestNames();
    EXPECT_EQ(std::count(next.begin(), next.end(), "VIDIOC_G_TUNER"), 0)
        << "the next search asks as the tuner now reports";
}

INSTANTIATE_TEST_SUITE_P(Modes, ModeChangeTest, ::testing::ValuesIn(kModeChanges),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BoundedSeekTest, ARequestRefusedOnTheWayFailsTheSearch) {
    openOn(SeekModes::Bounded, {plainStation(88100)}, 100000);
    sim().failRequest(VIDIOC_S_FREQUENCY, EIO);

    EXPECT_EQ(search(SEEK_UP), (Records{Error("v_seek.reserved[1] = 5"),
                                        Error("Failed to seek station"), Event(12, 1, 0)}));
    EXPECT_EQ(state()["seeking"], "false");
}

}  // namespace

}  // namespace fmtest
