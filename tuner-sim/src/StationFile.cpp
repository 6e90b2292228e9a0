#include <tuner-sim/Station.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace tunersim {

namespace {

constexpr unsigned char kFirstChar = 0x20;
constexpr unsigned char kLastChar = 0x7D;

std::string hex2(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

// `text` as it may be echoed to a terminal: control bytes as \xNN.
std::string shown(std::string_view text) {
    std::string out;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

std::string checkText(const char* what, const std::string& text, size_t maxLength) {
    if (text.size() > maxLength) {
        return std::string(what) + " \"" + shown(text) + "\" has " + std::to_string(text.size()) +
               " characters, at most " + std::to_string(maxLength);
    }
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < kFirstChar || u > kLastChar) {
            return std::string("character ") + hex2(u) + " in " + what + " lies outside 0x20..0x7D";
        }
    }
    return {};
}

// The reason `station` is not valid, or empty.
std::string checkStation(const Station& station) {
    if (station.frequencyKHz < kBandLowKHz || station.frequencyKHz > kBandHighKHz) {
        return "frequency " + std::to_string(station.frequencyKHz) + " kHz lies outside " +
               std::to_string(kBandLowKHz) + ".." + std::to_string(kBandHighKHz) + " kHz";
    }
    if (!station.hasRds) return {};
    if (station.pty > 31) return "PTY " + std::to_string(station.pty) + " is not in 0..31";
    if (station.ps.empty()) return "PS is empty";
    std::string reason = checkText("PS", station.ps, kMaxPsLength);
    if (reason.empty()) reason = checkText("RadioText", station.radioText, kMaxRadioTextLength);
    return reason;
}

// The first pair of stations closer than kMinSpacingKHz, as indexes into
// `stations`, with the later frequency second.
std::optional<std::pair<size_t, size_t>> tooClose(const std::vector<Station>& stations) {
    std::vector<size_t> order(stations.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return stations[a].frequencyKHz < stations[b].frequencyKHz;
    });
    for (size_t i = 1; i < order.size(); ++i) {
        if (stations[order[i]].frequencyKHz - stations[order[i - 1]].frequencyKHz < kMinSpacingKHz) {
            return std::make_pair(order[i - 1], order[i]);
        }
    }
    return std::nullopt;
}

std::string spacingReason(const Station& later, const Station& earlier, const std::string& where) {
    return "station at " + std::to_string(later.frequencyKHz) + " kHz lies " +
           std::to_string(later.frequencyKHz - earlier.frequencyKHz) + " kHz from the one at " +
           std::to_string(earlier.frequencyKHz) + " kHz" + where + "; stations lie at least " +
           std::to_string(kMinSpacingKHz) + " kHz apart";
}

// Splits one line into words and double-quoted strings, up to a comment.
class LineReader {
public:
    explicit LineReader(std::string_view line) : mLine(line) {}

    bool atEnd() {
        skipBlanks();
        return mPos >= mLine.size() || mLine[mPos] == '#';
    }
    bool nextIsQuoted() { return !atEnd() && mLine[mPos] == '"'; }

    std::string word() {
        skipBlanks();
        const size_t start = mPos;
        while (mPos < mLine.size() && !isBlank(mLine[mPos]) && mLine[mPos] != '#') ++mPos;
        return std::string(mLine.substr(start, mPos - start));
    }

    // Reads a quoted string (the caller has checked nextIsQuoted()); false
    // when the closing quote is missing.
    bool quoted(std::string* text) {
        ++mPos;
        text->clear();
        while (mPos < mLine.size()) {
            char c = mLine[mPos++];
            if (c == '"') return true;
            if (c == '\\' && mPos < mLine.size() && (mLine[mPos] == '"' || mLine[mPos] == '\\')) {
                c = mLine[mPos++];
            }
            text->push_back(c);
        }
        return false;
    }

    std::string rest() {
        skipBlanks();
        return std::string(mLine.substr(mPos));
    }

private:
    static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
    void skipBlanks() {
        while (mPos < mLine.size() && isBlank(mLine[mPos])) ++mPos;
    }

    std::string_view mLine;
    size_t mPos = 0;
};

bool parseNumber(const std::string& word, int base, unsigned long max, unsigned long* value) {
    if (word.empty() || word.size() > 10) return false;
    for (char c : word) {
        if (!(base == 16 ? std::isxdigit(static_cast<unsigned char>(c))
                         : std::isdigit(static_cast<unsigned char>(c)))) {
            return false;
        }
    }
    *value = std::strtoul(word.c_str(), nullptr, base);
    return *value <= max;
}

// Parses one non-empty line into *station; the reason on failure.
std::string parseLine(LineReader& reader, Station* station) {
    unsigned long number = 0;
    const std::string frequency = reader.word();
    if (!parseNumber(frequency, 10, 0xFFFFFFFFul, &number)) {
        return "frequency \"" + shown(frequency) + "\" is not a number of kHz";
    }
    station->frequencyKHz = static_cast<uint32_t>(number);

    if (reader.atEnd()) return "the strength is missing";
    const std::string strength = reader.word();
    if (!parseNumber(strength, 10, 65535, &number)) {
        return "strength \"" + shown(strength) + "\" is not a number in 0..65535";
    }
    station->strength = static_cast<uint16_t>(number);

    if (reader.atEnd()) return "the PI is missing (four hex digits, or - for no RDS)";
    const std::string pi = reader.word();
    if (pi == "-") {
        station->hasRds = false;
        if (!reader.atEnd()) return "unexpected \"" + shown(reader.rest()) + "\" after - (no RDS)";
        return checkStation(*station);
    }
    if (pi.size() != 4 || !parseNumber(pi, 16, 0xFFFF, &number)) {
        return "PI \"" + shown(pi) + "\" is not four hex digits";
    }
    station->pi = static_cast<uint16_t>(number);

    if (reader.atEnd()) return "the PTY is missing";
    const std::string pty = reader.word();
    if (!parseNumber(pty, 10, 31, &number))
        return "PTY \"" + shown(pty) + "\" is not a number in 0..31";
    station->pty = static_cast<uint8_t>(number);

    if (!reader.nextIsQuoted()) return "the PS is missing (in double quotes)";
    if (!reader.quoted(&station->ps)) return "the PS has no closing quote";
    if (!reader.nextIsQuoted()) return "the RadioText is missing (in double quotes)";
    if (!reader.quoted(&station->radioText)) return "the RadioText has no closing quote";
    if (!reader.atEnd()) return "unexpected \"" + shown(reader.rest()) + "\" after the RadioText";
    return checkStation(*station);
}

}  // namespace

std::string StationStatus::message() const {
    return line == 0 ? reason : "line " + std::to_string(line) + ": " + reason;
}

StationStatus checkStations(const std::vector<Station>& stations) {
    for (const Station& station : stations) {
        const std::string reason = checkStation(station);
        if (!reason.empty()) {
            return {0, "station " + std::to_string(station.frequencyKHz) + " kHz: " + reason};
        }
    }
    if (auto pair = tooClose(stations)) {
        return {0, spacingReason(stations[pair->second], stations[pair->first], "")};
    }
    return {};
}

StationStatus parseStations(std::string_view text, std::vector<Station>* stations) {
    std::vector<Station> parsed;
    std::vector<unsigned> lines;
    unsigned lineNumber = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++lineNumber;
        if (line.find('\0') != std::string_view::npos) return {lineNumber, "the line holds a NUL byte"};
        LineReader reader(line);
        if (reader.atEnd()) continue;
        Station station;
        const std::string reason = parseLine(reader, &station);
        if (!reason.empty()) return {lineNumber, reason};
        parsed.push_back(station);
        lines.push_back(lineNumber);
    }
    if (auto pair = tooClose(parsed)) {
        return {lines[pair->second], spacingReason(parsed[pair->second], parsed[pair->first],
                                                   " on line " + std::to_string(lines[pair->first]))};
    }
    std::stable_sort(parsed.begin(), parsed.end(), [](const Station& a, const Station& b) {
        return a.frequencyKHz < b.frequencyKHz;
    });
    *stations = std::move(parsed);
    return {};
}

StationStatus readStationFile(const std::string& path, std::vector<Station>* stations) {
    const std::string name = shown(path);
    // Non-blocking, so that a FIFO without a writer is refused, not waited on.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return {0, "cannot read " + name + ": " + std::strerror(errno)};
    struct stat st {};
    std::string why;
    std::string text;
    if (fstat(fd, &st) != 0) {
        why = std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        why = "not a regular file";
    } else if (static_cast<unsigned long long>(st.st_size) > kMaxStationFileBytes) {
        why = "larger than " + std::to_string(kMaxStationFileBytes / 1024) + " KiB";
    } else {
        // One byte past the limit, in case it grew since fstat().
        text.resize(kMaxStationFileBytes + 1);
        size_t have = 0;
        while (have < text.size()) {
            const ssize_t n = read(fd, &text[have], text.size() - have);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                why = std::strerror(errno);
                break;
            }
            if (n == 0) break;
            have += static_cast<size_t>(n);
        }
        text.resize(have);
        if (why.empty() && have > kMaxStationFileBytes) {
            why = "larger than " + std::to_string(kMaxStationFileBytes / 1024) + " KiB";
        }
    }
    close(fd);
    if (!why.empty()) return {0, "cannot read " + name + ": " + why};
    return parseStations(text, stations);
}

}  // namespace tunersim
