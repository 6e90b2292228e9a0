// What the table reads back from the runs: a figure's median over its
// rounds, its ratio to a baseline round by round, and which runs count.
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "common/Figures.h"
#include "common/MachineLoad.h"

namespace fmbench {
namespace {

using BenchRun = benchmark::BenchmarkReporter::Run;

// Results that print into a string instead of the console.
struct QuietResults : Results {
    QuietResults() {
        SetOutputStream(&sink);
        SetErrorStream(&sink);
    }
    std::ostringstream sink;
};

Stat statOf(std::vector<double> values) {
    QuietResults results;
    std::vector<BenchRun> runs;
    for (double value : values) {
        BenchRun run;
        run.run_name.function_name = "Figure";
        run.counters["x"] = value;
        runs.push_back(run);
    }
    results.ReportRuns(runs);
    return results.counter("Figure", "x");
}

TEST(Figures, ARatioIsTheMedianOfTheRoundsRatiosNotTheRatioOfTheMedians) {
    // Round by round the figure matches its baseline but once; the medians
    // alone (20 / 10) would say 2x.
    const Ratio ratio = ratioOf(statOf({10, 20, 30}), statOf({10, 5, 30}));
    EXPECT_DOUBLE_EQ(ratio.median, 1.0);
    EXPECT_DOUBLE_EQ(ratio.low, 1.0);
    EXPECT_DOUBLE_EQ(ratio.high, 4.0);
    EXPECT_EQ(formatRatio(ratio), "1.00x (1.00-4.00)");
}

TEST(Figures, AMedianOfAnEvenCountIsTheMeanOfTheMiddleTwo) {
    const Stat stat = statOf({4, 1, 3, 2});
    EXPECT_DOUBLE_EQ(stat.value, 2.5);
    EXPECT_THAT(stat.values, ::testing::ElementsAre(4, 1, 3, 2));
}

TEST(Figures, RunsThatCannotBePairedGiveNoRatio) {
    EXPECT_TRUE(std::isnan(ratioOf(statOf({1, 2}), statOf({1, 2, 3})).median));
    EXPECT_TRUE(std::isnan(ratioOf(statOf({1}), Stat{}).median));
    EXPECT_EQ(formatRatio(ratioOf(statOf({1}), statOf({0}))), "-");
    EXPECT_EQ(formatRatio(ratioOf(statOf({3}), statOf({2}))), "1.50x");
}

TEST(Figures, ACounterIsReadFromTheRunsOfItsOwnNameArgumentsAndThreads) {
    QuietResults results;
    auto run = [](const char* name, const char* args, int threads, double value) {
        BenchRun one;
        one.run_name.function_name = name;
        one.run_name.args = args;
        one.threads = threads;
        one.counters["x"] = value;
        return one;
    };
    BenchRun aggregate = run("Calls", "", 1, 1000);
    aggregate.run_type = BenchRun::RT_Aggregate;
    aggregate.aggregate_name = "mean";
    results.ReportRuns({run("Calls", "", 1, 1), run("Calls", "", 2, 50), run("Calls", "", 1, 3),
                        aggregate, run("Rate", "114", 1, 7), run("Rate", "1140", 1, 70)});

    EXPECT_THAT(results.counter("Calls", "x").values, ::testing::ElementsAre(1, 3));
    EXPECT_THAT(results.counter("Calls", "x", 2).values, ::testing::ElementsAre(50));
    EXPECT_THAT(results.counter("Rate/114", "x").values, ::testing::ElementsAre(7));
    EXPECT_FALSE(results.counter("Calls", "missing").measured());
    EXPECT_FALSE(results.counter("Other", "x").measured());
}

TEST(Figures, OneFailedRunLeavesTheFigureUnmeasured) {
    QuietResults results;
    BenchRun good;
    good.run_name.function_name = "Calls";
    good.counters["x"] = 1;
    BenchRun failed = good;
    failed.error_occurred = true;
    failed.error_message = "a call failed";
    results.ReportRuns({good, failed});

    EXPECT_FALSE(results.counter("Calls", "x").measured());
    EXPECT_THAT(results.failures(), ::testing::ElementsAre("Calls: a call failed"));
}

TEST(MachineLoad, OtherWorkIsTheMachinesBusyTimeLessTheRunsOwn) {
    const uint64_t tick = static_cast<uint64_t>(sysconf(_SC_CLK_TCK));
    const CpuSample before{1000, 500, 0};
    // Over two seconds: the machine busy for 5 cores' worth, the run for 1.
    const CpuSample after{1000 + 10 * tick, 500 + 2 * tick, 2'000'000'000};
    EXPECT_DOUBLE_EQ(otherBusyCores(before, after), 4.0);
    // The run's own ticks, read a moment later, may outrun the machine's.
    const CpuSample skewed{1000 + tick, 500 + 2 * tick, 1'000'000'000};
    EXPECT_DOUBLE_EQ(otherBusyCores(before, skewed), 0.0);
}

}  // namespace
}  // namespace fmbench
