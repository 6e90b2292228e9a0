// Several threads on the tuner at once, as the service's binder threads,
// seek worker and RDS thread are. Meant to be run under ThreadSanitizer too.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "TunerFixture.h"

namespace tunersim::test {
namespace {

// Drives one simulated tuner from several threads at once and compares what they did with the
// journal. The first test mixes requests on duplicated descriptors with a reader that drains
// free-running RDS, the second races opens against closes. Threads only count failures in atomics;
// the main thread joins the workers before it compares, so the counts and the journal are complete
// by then.
class ConcurrencyTest : public TunerFixture {};

TEST_F(ConcurrencyTest, AnswersRequestsFromManyThreadsWhileRdsFlows) {
    changeSettings([](Settings& s) { s.rdsGroupsPerSecond = 2000; });
    const int fd = openTuner();
    ASSERT_EQ(setFrequencyKHz(fd, 88000).value, 0);
    ASSERT_EQ(setRds(fd, true).value, 0);
    // Drops the tuning and RDS requests made so far, which would upset the exact count at the end.
    sim().clearJournal();

    constexpr int kThreads = 4;
    constexpr int kRounds = 100;
    std::atomic<int> failures{0};
    std::atomic<bool> stop{false};
    std::atomic<size_t> groupsRead{0};
    const int reader = dup(fd);
    mFds.push_back(reader);
    std::thread rds([&] {
        uint8_t bytes[336];
        while (!stop.load()) {
            const ssize_t n = ::read(reader, bytes, sizeof bytes);
            // A group is 12 bytes, so the buffer holds up to 28 of them and a remainder would mean
            // a torn group.
            if (n > 0 && n % 12 != 0) failures++;
            if (n > 0) groupsRead += static_cast<size_t>(n) / 12;
        }
    });
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&, t] {
            const int own = dup(fd);
            for (int i = 0; i < kRounds; ++i) {
                v4l2_tuner tuner{};
                v4l2_frequency frequency{};
                v4l2_control mute{V4L2_CID_AUDIO_MUTE, i % 2};
                if (::ioctl(own, VIDIOC_G_TUNER, &tuner) != 0) failures++;
                if (::ioctl(own, VIDIOC_S_CTRL, &mute) != 0) failures++;
                if (::ioctl(own, VIDIOC_G_FREQUENCY, &frequency) != 0) failures++;
                // Only worker 0 seeks, in rounds 0, 10 and so on to 90: ten seeks, one after the
                // other.
                if (t == 0 && i % 10 == 0) {
                    v4l2_hw_freq_seek seek{};
                    seek.type = V4L2_TUNER_RADIO;
                    seek.seek_upward = 1;
                    seek.wrap_around = 1;
                    if (::ioctl(own, VIDIOC_S_HW_FREQ_SEEK, &seek) != 0) failures++;
                }
            }
            close(own);
        });
    }
    for (auto& worker : workers) worker.join();
    // The workers may be done before a group was read, and the test would then pass without RDS
    // having flowed.
    ASSERT_TRUE(sim().waitUntil([&] { return groupsRead.load() > 0; }, kBound));
    // Set before RDS goes off: the reader woken by that must find the flag, or it would enter
    // another read with nothing left to end it.
    stop = true;
    ASSERT_EQ(setRds(fd, false).value, 0);  // wakes the reader
    rds.join();

    EXPECT_EQ(failures.load(), 0);
    size_t requests = 0;
    for (const JournalEntry& entry : sim().journal()) {
        if (entry.kind == JournalEntry::Kind::Request) {
            ++requests;
            EXPECT_TRUE(entry.finished);
        }
    }
    // The workers' requests, then G_TUNER and S_TUNER of switching RDS off.
    EXPECT_EQ(requests, size_t{kThreads * kRounds * 3 + kRounds / 10 + 2});
}

TEST_F(ConcurrencyTest, OpensAndClosesFromManyThreads) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 50;
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                const int fd = ::open(kTunerPath, O_RDONLY);
                v4l2_capability cap{};
                // A failed open counts once, as the request is then skipped.
                if (fd < 0 || ::ioctl(fd, VIDIOC_QUERYCAP, &cap) != 0) failures++;
                if (fd >= 0) close(fd);
            }
        });
    }
    for (auto& worker : workers) worker.join();
    EXPECT_EQ(failures.load(), 0);
    // The releases are complete only when no open file is left, so this wait comes before counting
    // them.
    ASSERT_TRUE(sim().waitForOpenFiles(0, kBound));
    size_t opens = 0, releases = 0;
    for (const JournalEntry& entry : sim().journal()) {
        opens += entry.kind == JournalEntry::Kind::Open;
        releases += entry.kind == JournalEntry::Kind::Release;
    }
    EXPECT_EQ(opens, size_t{kThreads * kRounds});
    EXPECT_EQ(releases, opens);
}

}  // namespace
}  // namespace tunersim::test
