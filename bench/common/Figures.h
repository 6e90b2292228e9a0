// Figures: what a program's benchmarks measured, and the rows of the table
// that bench/run prints from them.
//
// Results is the display reporter handed to Google Benchmark: it prints as
// the console reporter does and keeps every run. A program runs its
// benchmarks in rounds (Main.h), each benchmark once per round, so the k-th
// value of a figure and the k-th of its baseline were measured within the
// same few seconds. A figure is read back as the median over its runs, with
// their coefficient of variation as its spread; a ratio is the median of the
// per-round ratios, with their range. A row puts a figure beside its
// baseline, the ratio between them, the goal and whether it was met.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace fmbench {

struct Stat {
    std::vector<double> values;  // one per run, in the order they ran
    double value = NAN;          // their median
    double cvPercent = NAN;      // NAN where the benchmark ran once
    bool measured() const { return !std::isnan(value); }
};

// The median and the range of the run-by-run ratios figure / baseline.
struct Ratio {
    double median = NAN;
    double low = NAN;
    double high = NAN;
};

class Results : public benchmark::ConsoleReporter {
public:
    // In colour on a terminal only, as Google Benchmark's own reporter
    // (which alone reads --benchmark_color), so that a file stays plain.
    Results();

    void ReportRuns(const std::vector<Run>& runs) override;

    // Counter `counter` of benchmark `name` (its function name, with
    // "/ARGS" for one argument set of it) run with `threads` threads, over
    // all its runs. Not measured where it did not
    // run or any run failed.
    Stat counter(const std::string& name, const std::string& counter, int threads = 1) const;

    // "name: message" for every benchmark that failed.
    const std::vector<std::string>& failures() const { return mFailures; }

private:
    std::vector<Run> mRuns;
    std::vector<std::string> mFailures;
};

// Pairs the runs of `figure` and `baseline` in order (the same round); not
// measured unless both ran equally often.
Ratio ratioOf(const Stat& figure, const Stat& baseline);

struct Row {
    std::string figure;
    std::string measure;
    std::string value;
    std::string baseline;
    std::string ratio;
    std::string goal;
    std::string verdict;  // "met", "MISSED" or "not run"; "VOID (...)" on a busy machine
    std::string spread;   // of the value, then of the baseline
};

// "12.3 us", "4.56 M/s"... with three significant digits; "-" when not measured.
std::string formatValue(const Stat& stat, const std::string& unit);
// "1.23x (1.10-1.41)": the median and the range over the rounds.
std::string formatRatio(const Ratio& ratio);
// "1.2%", or "n/a" for a figure of one run.
std::string formatSpread(const Stat& stat);
std::string spreadOf(const Stat& value, const Stat& baseline);
// "met" or "MISSED" once both sides are measured, else "not run".
std::string verdict(bool measured, bool met);

// The row of a figure held against its baseline by `ratio`, whose median
// `met` judges: "<baselineLabel> <baseline value>" in the baseline column,
// both values in `unit`.
Row ratioRow(const std::string& figure, const std::string& measure, const Stat& value,
             const std::string& baselineLabel, const Stat& baseline, const std::string& unit,
             const Ratio& ratio, const std::string& goal, bool met);

// Appends the rows, tab-separated, one per line, to `path`.
bool appendRows(const std::string& path, const std::vector<Row>& rows);

}  // namespace fmbench
