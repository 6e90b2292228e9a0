// Figures: what a program's benchmarks measured, and the rows of the table
// that bench/run prints from them.
//
// Results is the display reporter handed to Google Benchmark: it prints as
// the console reporter does and keeps every run, so that a figure can be
// read back as the median over its repetitions with their coefficient of
// variation as its spread. A row puts a figure beside its baseline, the
// ratio between them, the goal and whether it was met.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace fmbench {

struct Stat {
    double value = NAN;
    double cvPercent = NAN;  // NAN where the benchmark had one repetition
    bool measured() const { return !std::isnan(value); }
};

class Results : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override;

    // The median over the repetitions of counter `counter` of benchmark
    // `name` (its function name) run with `threads` threads; a benchmark of
    // one repetition gives its one value. Not measured where it did not run
    // or failed.
    Stat counter(const std::string& name, const std::string& counter, int threads = 1) const;

    // "name: message" for every benchmark that failed.
    const std::vector<std::string>& failures() const { return failures_; }

private:
    std::vector<Run> runs_;
    std::vector<std::string> failures_;
};

struct Row {
    std::string figure;
    std::string measure;
    std::string value;
    std::string baseline;
    std::string ratio;
    std::string goal;
    std::string verdict;  // "met", "MISSED" or "not run"
    std::string spread;   // of the value, then of the baseline
};

// "12.3 us", "4.56 M/s"... with three significant digits; "-" when not measured.
std::string formatValue(const Stat& stat, const std::string& unit);
std::string formatRatio(double ratio);
// "1.2%", or "n/a" for a figure of one repetition.
std::string formatSpread(const Stat& stat);
std::string spreadOf(const Stat& value, const Stat& baseline);
// "met" or "MISSED" once both sides are measured, else "not run".
std::string verdict(bool measured, bool met);

// Appends the rows, tab-separated, one per line, to `path`.
bool appendRows(const std::string& path, const std::vector<Row>& rows);

}  // namespace fmbench
