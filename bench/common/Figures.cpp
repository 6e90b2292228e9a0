/*
 * Collects the runs Google Benchmark reports and turns them into table rows. ReportRuns() stores
 * every run as it comes; counter() later picks one benchmark's values out of them and reduces them
 * to a Stat, and ratioOf() sets two Stats against each other. NAN stands for "not measured"
 * throughout, and the formatting functions show it as "-" or "not run".
 */
#include "common/Figures.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace fmbench {

namespace {

// Takes a copy because it sorts, which leaves the caller's run order intact. The list must not be
// empty. For 4, 1, 3, 2 it gives 2.5.
double medianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Sample standard deviation over the mean, as Google Benchmark's own cv.
double cvPercentOf(const std::vector<double>& values) {
    if (values.size() < 2) return NAN;
    double mean = 0;
    for (double value : values) mean += value;
    mean /= static_cast<double>(values.size());
    double squares = 0;
    for (double value : values) squares += (value - mean) * (value - mean);
    const double deviation = std::sqrt(squares / static_cast<double>(values.size() - 1));
    // For 9, 10 and 11 the mean is 10 and the deviation 1, so 10%. A zero mean gives 0 instead of
    // a division by zero.
    return mean == 0 ? 0 : deviation / mean * 100.0;
}

}  // namespace

Results::Results() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

void Results::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        mRuns.push_back(run);
        if (!run.error_occurred) continue;
        const std::string failure = run.run_name.function_name + ": " + run.error_message;
        // A benchmark that fails the same way in several runs is listed once.
        if (std::find(mFailures.begin(), mFailures.end(), failure) == mFailures.end()) {
            mFailures.push_back(failure);
        }
    }
    ConsoleReporter::ReportRuns(runs);
}

// Gathers the counter from every matching run in the order they ran, which ratioOf() relies on to
// pair them.
Stat Results::counter(const std::string& name, const std::string& counter, int threads) const {
    Stat stat;
    for (const Run& run : mRuns) {
        const std::string& function = run.run_name.function_name;
        const bool named = function == name ||
                           (!run.run_name.args.empty() && function + "/" + run.run_name.args == name);
        // Only plain runs count; the aggregates the library adds for repetitions would otherwise
        // enter the median as extra values.
        if (!named || run.threads != threads || run.run_type != Run::RT_Iteration) continue;
        // One failed run voids the whole figure, so a median is never taken over the remaining
        // runs alone.
        if (run.error_occurred) return Stat{};
        const auto found = run.counters.find(counter);
        if (found == run.counters.end()) return Stat{};
        stat.values.push_back(found->second.value);
    }
    if (stat.values.empty()) return stat;
    stat.value = medianOf(stat.values);
    stat.cvPercent = cvPercentOf(stat.values);
    return stat;
}

// Divides run by run before taking the median. Figures 10 and 30 over baselines 5 and 10 give 2
// and 3, so a median of 2.5, where dividing the two medians would give 2.67.
Ratio ratioOf(const Stat& figure, const Stat& baseline) {
    Ratio ratio;
    if (!figure.measured() || !baseline.measured() || figure.values.size() != baseline.values.size()) {
        return ratio;
    }
    std::vector<double> ratios;
    for (size_t i = 0; i < figure.values.size(); ++i) {
        ratios.push_back(figure.values[i] / baseline.values[i]);
    }
    ratio.median = medianOf(ratios);
    ratio.low = *std::min_element(ratios.begin(), ratios.end());
    ratio.high = *std::max_element(ratios.begin(), ratios.end());
    return ratio;
}

std::string formatValue(const Stat& stat, const std::string& unit) {
    if (!stat.measured()) return "-";
    double value = stat.value;
    const char* scale = "";
    // Only rates are scaled: 4560000 becomes "4.56 M/s" and 4500 "4.5 k/s". Other units print as
    // they are.
    if (unit == "/s") {
        if (value >= 1e6) {
            value /= 1e6;
            scale = "M";
        } else if (value >= 1e3) {
            value /= 1e3;
            scale = "k";
        }
    }
    char text[64];
    if (unit.empty()) {
        std::snprintf(text, sizeof text, "%.3g", value);
    } else {
        std::snprintf(text, sizeof text, "%.3g %s%s", value, scale, unit.c_str());
    }
    return text;
}

std::string formatRatio(const Ratio& ratio) {
    if (!std::isfinite(ratio.median)) return "-";
    char text[64];
    // A single round, or equal ratios, has no range to show.
    if (ratio.low == ratio.high) {
        std::snprintf(text, sizeof text, "%.2fx", ratio.median);
    } else {
        std::snprintf(text, sizeof text, "%.2fx (%.2f-%.2f)", ratio.median, ratio.low, ratio.high);
    }
    return text;
}

std::string formatSpread(const Stat& stat) {
    if (!stat.measured()) return "-";
    if (std::isnan(stat.cvPercent)) return "n/a";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%%", stat.cvPercent);
    return text;
}

std::string spreadOf(const Stat& value, const Stat& baseline) {
    return formatSpread(value) + " / " + formatSpread(baseline);
}

std::string verdict(bool measured, bool met) {
    if (!measured) return "not run";
    return met ? "met" : "MISSED";
}

Row ratioRow(const std::string& figure, const std::string& measure, const Stat& value,
             const std::string& baselineLabel, const Stat& baseline, const std::string& unit,
             const Ratio& ratio, const std::string& goal, bool met) {
    // The verdict hangs on a finite ratio: if either side was not measured, the row says "not run"
    // whatever `met` holds.
    return {figure,
            measure,
            formatValue(value, unit),
            baselineLabel + " " + formatValue(baseline, unit),
            formatRatio(ratio),
            goal,
            verdict(std::isfinite(ratio.median), met),
            spreadOf(value, baseline)};
}

// Opens for appending, so rows already in the file stay. Fields are written unescaped and must
// hold no tab or newline.
bool appendRows(const std::string& path, const std::vector<Row>& rows) {
    FILE* file = std::fopen(path.c_str(), "a");
    if (file == nullptr) return false;
    for (const Row& row : rows) {
        std::fprintf(file, "%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", row.figure.c_str(), row.measure.c_str(),
                     row.value.c_str(), row.baseline.c_str(), row.ratio.c_str(), row.goal.c_str(),
                     row.verdict.c_str(), row.spread.c_str());
    }
    // Closing writes out what is still buffered, so a full disk may only show up here.
    return std::fclose(file) == 0;
}

}  // namespace fmbench
