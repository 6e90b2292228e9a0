#include "common/Figures.h"

#include <algorithm>
#include <cstdio>

namespace fmbench {

void Results::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        runs_.push_back(run);
        if (!run.error_occurred) continue;
        const std::string failure = run.run_name.function_name + ": " + run.error_message;
        if (std::find(failures_.begin(), failures_.end(), failure) == failures_.end()) {
            failures_.push_back(failure);
        }
    }
    ConsoleReporter::ReportRuns(runs);
}

Stat Results::counter(const std::string& name, const std::string& counter, int threads) const {
    Stat stat;
    const Run* single = nullptr;
    int iterationRuns = 0;
    for (const Run& run : runs_) {
        if (run.run_name.function_name != name || run.threads != threads) continue;
        if (run.error_occurred) return Stat{};
        const auto found = run.counters.find(counter);
        if (found == run.counters.end()) continue;
        if (run.run_type == Run::RT_Iteration) {
            ++iterationRuns;
            single = &run;
        } else if (run.aggregate_name == "median") {
            stat.value = found->second.value;
        } else if (run.aggregate_name == "cv") {
            stat.cvPercent = found->second.value * 100.0;
        }
    }
    if (std::isnan(stat.value) && iterationRuns == 1) {
        stat.value = single->counters.at(counter).value;
    }
    return stat;
}

std::string formatValue(const Stat& stat, const std::string& unit) {
    if (!stat.measured()) return "-";
    double value = stat.value;
    const char* scale = "";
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

std::string formatRatio(double ratio) {
    if (std::isnan(ratio) || std::isinf(ratio)) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.2fx", ratio);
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

bool appendRows(const std::string& path, const std::vector<Row>& rows) {
    FILE* file = std::fopen(path.c_str(), "a");
    if (file == nullptr) return false;
    for (const Row& row : rows) {
        std::fprintf(file, "%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", row.figure.c_str(),
                     row.measure.c_str(), row.value.c_str(), row.baseline.c_str(),
                     row.ratio.c_str(), row.goal.c_str(), row.verdict.c_str(),
                     row.spread.c_str());
    }
    return std::fclose(file) == 0;
}

}  // namespace fmbench
