/*
 * Fetches the service's dump through a memory file, splits it into pairs of key and value, and
 * renders those for people or as JSON. readServiceState makes the call, reads the text back and
 * hands it to parseServiceState, whose StateLines the other functions work on. Values stay strings
 * until a function needs a number; isInteger and a length limit guard each conversion, as
 * std::stoul and std::stoll throw on what they cannot convert.
 */
#include "fmradio/ServiceState.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "fmradio/Background.h"
#include "fmradio/Frequency.h"
#include "fmradio/Text.h"

namespace fmradio {
namespace {

// A dump is a few lines; more is not the service's state.
constexpr size_t kMaxDumpBytes = 64 * 1024;

// Returns a view into the caller's characters, so it must not outlive them; a string of blanks
// gives an empty view.
std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Accepts an optional minus and 1 to 18 digits. Eighteen digits fit a signed 64-bit integer, so
// std::stoll cannot overflow on what passes; a lone minus or a plus sign does not pass.
bool isInteger(std::string_view s) {
    if (!s.empty() && s[0] == '-') s.remove_prefix(1);
    return !s.empty() && s.size() <= 18 && std::all_of(s.begin(), s.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
    });
}

struct Label {
    const char* key;
    const char* label;
};

constexpr Label kLabels[] = {
    {"device", "Device"},        {"poweredOn", "Powered on"},
    {"radioOpen", "Radio open"}, {"freqUnitsPerMHz", "Frequency unit"},
    {"audioMode", "Audio mode"}, {"seekRssiThreshold", "Seek threshold"},
    {"seeking", "Seeking"},      {"rdsThread", "RDS thread"},
    {"client", "Client"},        {"clientPid", "Client pid"},
    {"clientUid", "Client uid"}, {"frequencyKHz", "Frequency"},
    {"signal", "Signal"},        {"rxsubchans", "Receiving"},
    {"mute", "Muted"},
};

// "freqUnitsPerMHz" -> "freq_units_per_mhz": the key style of fmradio's JSON.
std::string snakeCase(const std::string& key) {
    std::string out;
    for (size_t i = 0; i < key.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(key[i]);
        const bool upper = std::isupper(c) != 0;
        // An underscore goes only between a lower-case letter and a capital, so a run of capitals
        // stays together: the H in MHz follows M and gets none.
        const bool afterLower = i > 0 && std::islower(static_cast<unsigned char>(key[i - 1]));
        if (upper && afterLower) out += '_';
        out += static_cast<char>(c == ' ' || c == '-' ? '_' : std::tolower(c));
    }
    return out;
}

// "mono stereo rds" -> {"mono","stereo","rds"}; "none" -> {}.
std::vector<std::string> wordList(std::string_view words) {
    std::vector<std::string> list;
    while (!words.empty()) {
        const size_t end = std::min(words.find(' '), words.size());
        // An `end` of 0 means a leading blank or two in a row, which must not make an empty word.
        if (end != 0 && words.substr(0, end) != "none") list.emplace_back(words.substr(0, end));
        words.remove_prefix(std::min(end + 1, words.size()));
    }
    return list;
}

std::string labelOf(const std::string& key) {
    for (const Label& l : kLabels) {
        if (key == l.key) return l.label;
    }
    return key;
}

// The values true and false are worded whatever the key. A value that no rule covers, such as an
// audio mode of 2, comes back unchanged.
std::string wordsOf(const std::string& key, const std::string& value) {
    if (value == "true") return "yes";
    if (value == "false") return "no";
    if (key == "freqUnitsPerMHz") {
        if (value == "16000") return "62.5 Hz (16000 per MHz)";
        if (value == "16") return "62.5 kHz (16 per MHz)";
        if (value == "0") return "not known (never opened)";
    }
    if (key == "audioMode") {
        if (value == "0") return "mono";
        if (value == "1") return "stereo";
    }
    // Nine digits at most keep the number within uint32_t, so the cast loses nothing: 999999999 is
    // less than 4294967295.
    if (key == "frequencyKHz" && isInteger(value) && value[0] != '-' && value.size() <= 9)
        return formatFrequency(static_cast<uint32_t>(std::stoul(value)));
    if (key == "signal" && isInteger(value) && value[0] != '-' && value.size() <= 9)
        return std::to_string(signalPercent(static_cast<uint32_t>(std::stoul(value)))) + "%";
    return value;
}

// Reads what the service wrote into `fd` from its start.
bool readBack(int fd, std::string* text) {
    // The service's writes move the file offset this descriptor shares, so without the seek the
    // reading would start at the end.
    if (lseek(fd, 0, SEEK_SET) != 0) return false;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        text->append(buffer, static_cast<size_t>(n));
        // The excess is cut and the result still counts as success, so the last line kept may be
        // incomplete.
        if (text->size() > kMaxDumpBytes) {
            text->resize(kMaxDumpBytes);
            return true;
        }
    }
}

}  // namespace

StateLines parseServiceState(std::string_view dump) {
    StateLines lines;
    while (!dump.empty()) {
        const size_t end = std::min(dump.find('\n'), dump.size());
        const std::string_view line = dump.substr(0, end);
        dump.remove_prefix(std::min(end + 1, dump.size()));
        if (trimBlanks(line).empty()) continue;
        // Only the first colon splits, so a value may hold colons itself: "a: b:c" gives the key
        // "a" and the value "b:c".
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            lines.emplace_back(std::string(trimBlanks(line)), std::string());
        } else {
            lines.emplace_back(std::string(trimBlanks(line.substr(0, colon))),
                               std::string(trimBlanks(line.substr(colon + 1))));
        }
    }
    return lines;
}

std::string formatServiceState(const StateLines& lines) {
    size_t width = 0;
    for (const auto& line : lines)
        width = std::max(width, displayWidth(printable(labelOf(line.first))));
    std::string out;
    for (const auto& [key, value] : lines) {
        out += padRight(printable(labelOf(key)) + ":", width + 1) + "  " +
               printable(wordsOf(key, value)) + "\n";
    }
    return out;
}

JsonObject serviceStateJson(const StateLines& lines) {
    JsonObject json;
    json.str("type", "status");
    for (const auto& [rawKey, value] : lines) {
        const std::string key = snakeCase(rawKey);
        // The special keys must come before the general tests: audioMode's 0 would otherwise go
        // out as a number, and mute under its own name. An audioMode of 2 matches none of them and
        // stays a number.
        if (rawKey == "audioMode" && (value == "0" || value == "1")) {
            json.str(key, value == "0" ? "mono" : "stereo");
        } else if (rawKey == "mute" && (value == "true" || value == "false")) {
            json.boolean("muted", value == "true");
        } else if (rawKey == "rxsubchans") {
            json.strings(key, wordList(value));
        } else if (value == "true" || value == "false") {
            json.boolean(key, value == "true");
        } else if (isInteger(value)) {
            json.num(key, std::stoll(value));
            if (rawKey == "signal" && value[0] != '-' && value.size() <= 9)
                json.num("signal_percent", signalPercent(static_cast<uint32_t>(std::stoul(value))));
        } else {
            json.str(key, value);
        }
    }
    return json;
}

std::optional<Reception> receptionOf(const StateLines& lines) {
    const std::string* signal = findState(lines, "signal");
    const std::string* subchannels = findState(lines, "rxsubchans");
    // Five digits are enough for the range up to 65535, so a longer value counts as no reading.
    if (signal == nullptr || subchannels == nullptr || !isInteger(*signal) || (*signal)[0] == '-' ||
        signal->size() > 5)
        return std::nullopt;
    const std::vector<std::string> words = wordList(*subchannels);
    return Reception{static_cast<uint32_t>(std::stoul(*signal)),
                     std::find(words.begin(), words.end(), "stereo") != words.end()};
}

unsigned signalPercent(uint32_t signal) {
    constexpr uint64_t kMax = 65535;
    const uint64_t clamped = std::min<uint64_t>(signal, kMax);
    // Adding half the divisor rounds to the nearest percent: 327 gives 65467 / 65535 = 0, and 328
    // gives 65567 / 65535 = 1.
    return static_cast<unsigned>((clamped * 100 + kMax / 2) / kMax);
}

// The pointer leads into `lines` and holds only while they are neither changed nor destroyed. If a
// key comes twice, the first one counts.
const std::string* findState(const StateLines& lines, std::string_view key) {
    for (const auto& line : lines) {
        if (line.first == key) return &line.second;
    }
    return nullptr;
}

Status readServiceState(const android::sp<android::IBinder>& service, std::chrono::seconds timeout,
                        StateLines* lines) {
    // A memory file rather than a pipe: the service writes all of it before
    // the call returns, whatever its size, and nothing has to read meanwhile.
    const int fd = memfd_create("fmradio-status", MFD_CLOEXEC);
    if (fd < 0)
        return Status::failed(std::string("cannot make a file for the state: ") + std::strerror(errno));
    android::status_t result;
    {
        // The block ends the pending call as soon as the dump returns, so reading the file back is
        // not part of it.
        PendingCall pending("the FM radio service (fmradioservice)", timeout);
        result = service->dump(fd, {});
    }
    std::string text;
    const bool read = readBack(fd, &text);
    close(fd);
    // The service's own error is reported ahead of a failure to read back, and `lines` is written
    // only when both went well.
    if (result != android::NO_ERROR) {
        return Status::failed(service->isBinderAlive()
                                  ? "the service did not report its state (error " +
                                        std::to_string(result) + ")"
                                  : "the FM radio service has gone away");
    }
    if (!read)
        return Status::failed(std::string("cannot read the state back: ") + std::strerror(errno));
    *lines = parseServiceState(text);
    return Status::ok();
}

}  // namespace fmradio
