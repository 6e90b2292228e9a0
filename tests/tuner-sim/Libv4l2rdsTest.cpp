// An independent check of the RDS output: v4l-utils' decoder must read the
// same PI, PTY, PS, RadioText and clock from it as the station was given.
#include <libv4l2rds.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "TunerFixture.h"

namespace tunersim::test {
namespace {

using Decoder = std::unique_ptr<v4l2_rds, decltype(&v4l2_rds_destroy)>;

class Libv4l2rdsTest : public TunerFixture {
protected:
    void SetUp() override {
        TunerFixture::SetUp();
        const StationStatus status = sim().loadStations(TUNERSIM_DEMO_STATIONS);
        ASSERT_TRUE(status.ok()) << status.message();
        // The decoder turns the local time sent into a time_t with mktime(),
        // so the zone is pinned to make that time_t predictable.
        setenv("TZ", "UTC0", 1);
        tzset();
        mFd = openTuner();
    }

    void setClock(std::time_t utc) {
        changeSettings([&](Settings& s) {
            s.clockUtc = utc;
            s.localOffsetHalfHours = 2;
        });
    }

    // Tunes to `station`, switches RDS on and feeds `groups` groups, then the
    // two of the next minute, block by block, to a fresh decoder. The decoder
    // trusts the clock from its second clock group on.
    Decoder decode(const Station& station, unsigned groups) {
        Decoder decoder(v4l2_rds_create(false), &v4l2_rds_destroy);
        setClock(kUtc);
        EXPECT_EQ(setFrequencyKHz(mFd, station.frequencyKHz).value, 0);
        EXPECT_EQ(setRds(mFd, true).value, 0);
        auto feed = [&](unsigned count) {
            for (const auto& group : stepAndRead(mFd, count)) {
                for (unsigned block = 0; block < 4; ++block) {
                    v4l2_rds_data data{group[3 * block], group[3 * block + 1], group[3 * block + 2]};
                    v4l2_rds_add(decoder.get(), &data);
                }
            }
        };
        feed(groups);
        setClock(kUtc + 60);
        feed(2);
        return decoder;
    }

    static constexpr std::time_t kUtc = 1710081420;  // 2024-03-10 14:37:00 UTC
    int mFd = -1;
};

// 16 text segments need 32 groups; twice that covers a start in mid-cycle.
constexpr unsigned kEnoughGroups = 72;

TEST_F(Libv4l2rdsTest, DecodesEveryDemoStationAsGiven) {
    for (const Station& station : sim().stations()) {
        if (!station.hasRds) continue;
        SCOPED_TRACE(std::to_string(station.frequencyKHz) + " kHz");
        const Decoder decoder = decode(station, kEnoughGroups);
        const v4l2_rds& rds = *decoder;
        ASSERT_EQ(rds.valid_fields & (V4L2_RDS_PI | V4L2_RDS_PTY | V4L2_RDS_PS),
                  V4L2_RDS_PI | V4L2_RDS_PTY | V4L2_RDS_PS);
        EXPECT_EQ(rds.pi, station.pi);
        EXPECT_EQ(rds.pty, station.pty);
        std::string ps = station.ps;
        ps.resize(8, ' ');
        EXPECT_EQ(reinterpret_cast<const char*>(rds.ps), ps);
        EXPECT_EQ(rds.tp, station.tp);
        EXPECT_EQ(rds.ms, station.music);
        if (!station.radioText.empty()) {
            ASSERT_NE(rds.valid_fields & V4L2_RDS_RT, 0u);
            EXPECT_EQ(reinterpret_cast<const char*>(rds.rt), station.radioText);
        }
        ASSERT_NE(rds.valid_fields & V4L2_RDS_TIME, 0u);
        // Local time is UTC + 1 h here. The decoder leaves tm_isdst unset
        // when it calls mktime(), which may take that hour off again.
        const std::time_t local = kUtc + 60 + 3600;
        EXPECT_TRUE(rds.time == local || rds.time == local - 3600)
            << rds.time << " is not 2024-03-10 15:38 (or 14:38)";
        ASSERT_EQ(setRds(mFd, false).value, 0);
        ASSERT_EQ(readOnce(mFd).size(), 0u) << "the empty packet of switching off";
    }
}

TEST_F(Libv4l2rdsTest, DropsGroupsMarkedWithErrorsAndKeepsCorrectedOnes) {
    const Station station = sim().stations().front();
    sim().markBlocks(kEnoughGroups, 0xF, V4L2_RDS_BLOCK_CORRECTED);
    Decoder decoder = decode(station, kEnoughGroups);
    EXPECT_EQ(decoder->pi, station.pi) << "corrected blocks are good blocks";

    ASSERT_EQ(setRds(mFd, false).value, 0);
    ASSERT_EQ(readOnce(mFd).size(), 0u);
    sim().markBlocks(kEnoughGroups, 1 << 3, V4L2_RDS_BLOCK_ERROR);
    decoder = decode(station, kEnoughGroups);
    EXPECT_EQ(decoder->valid_fields & V4L2_RDS_PS, 0u) << "no block D arrived, so no PS";
    EXPECT_GE(decoder->rds_statistics.block_error_cnt, kEnoughGroups);
}

}  // namespace
}  // namespace tunersim::test
