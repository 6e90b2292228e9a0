/*
 * Keeps the list of saved stations: reads it from a text file, writes it back, edits it and finds
 * a station in it by number or name. Loading goes through parsePresets and saving through
 * formatPresets, so the two must agree on the format. The functions share no state; the caller
 * holds the vector, and an edit reaches the disk only through savePresets. A preset's number is
 * its index in that vector plus one, so an edit can renumber others.
 */
#include "fmradio/Presets.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "fmradio/Frequency.h"
#include "fmradio/Text.h"

namespace fmradio {
namespace {

std::string trimmed(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

std::string lowered(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::optional<uint16_t> parsePi(const std::string& text) {
    if (text.size() != 4) return std::nullopt;
    char* end = nullptr;
    const unsigned long pi = std::strtoul(text.c_str(), &end, 16);
    if (*end != '\0') return std::nullopt;
    return static_cast<uint16_t>(pi);
}

// Makes each missing directory above `path`, owner-only as a user's config.
void makeParents(const std::string& path) {
    // The search starts at 1 to pass over the leading '/' of an absolute path. mkdir's result is
    // ignored because it also fails for a directory that exists; one still missing shows when
    // savePresets opens its file.
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0700);
}

// Levenshtein's distance: the edits that turn one into the other.
size_t editDistance(const std::string& a, const std::string& b) {
    // One row of the usual table is enough: before round i, row[j] is the distance from the first
    // i - 1 characters of `a` to the first j of `b`.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            // Keeps the old value before it is overwritten, as the next column needs it for its
            // diagonal. For "pop" and "pip" the only cost is the differing middle letter, so the
            // result is 1.
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

Status checkNumber(const std::vector<Preset>& presets, size_t number) {
    if (number >= 1 && number <= presets.size()) return Status::ok();
    return Status::usage("there is no preset " + std::to_string(number) + ": there are " +
                         std::to_string(presets.size()) + " (fmradio presets lists them)");
}

Status failure(const std::string& what, const std::string& path) {
    return Status::failed("cannot " + what + " " + path + ": " + std::strerror(errno));
}

}  // namespace

std::string defaultPresetsPath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative path is passed over, as the XDG base directory specification asks, and HOME
    // decides instead.
    if (config != nullptr && config[0] == '/') return std::string(config) + "/fmradio/presets";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') return std::string(home) + "/.config/fmradio/presets";
    return std::string();
}

std::vector<Preset> parsePresets(const std::string& text) {
    std::vector<Preset> presets;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (trimmed(line).empty() || trimmed(line)[0] == '#') continue;
        std::vector<std::string> fields;
        std::istringstream split(line);
        std::string field;
        while (std::getline(split, field, '\t')) fields.push_back(field);
        uint32_t kHz = 0;
        std::string ignored;
        // The file holds bare numbers, so the unit is added: "88900" is parsed as "88900kHz". A
        // line whose frequency cannot be read is skipped without an error; it takes no preset
        // number, and the next save drops it.
        if (fields.empty() || !parseFrequency(fields[0] + "kHz", &kHz, &ignored)) continue;
        Preset preset;
        preset.frequencyKHz = kHz;
        if (fields.size() > 1) preset.pi = parsePi(trimmed(fields[1]));
        if (fields.size() > 2) preset.ps = trimmed(fields[2]);
        presets.push_back(preset);
    }
    return presets;
}

std::vector<Preset> presetsOf(const std::vector<Station>& stations) {
    std::vector<Preset> presets;
    for (const Station& s : stations) presets.push_back({s.frequencyKHz, s.rds.pi, s.rds.ps});
    return presets;
}

std::string formatPresets(const std::vector<Preset>& presets) {
    std::string text = "# fmradio presets: kHz, PI, PS (tab-separated)\n";
    for (const Preset& p : presets) {
        // printable(): a tab or a line break from the air cannot split the line.
        text += std::to_string(p.frequencyKHz) + "\t" + (p.pi ? formatPi(*p.pi) : "-") + "\t" +
                printable(p.ps) + "\n";
    }
    return text;
}

Status loadPresets(const std::string& path, std::vector<Preset>* presets) {
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer; the fstat check then
    // refuses it.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return failure("read the presets", path);
    struct stat info {};
    // Checking the open descriptor, not the path, ensures that the file examined is the one read.
    // The size limit also bounds the buffer below.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size > static_cast<off_t>(kMaxPresetsBytes)) {
        close(fd);
        return Status::failed(path + " is no presets file (a regular file of at most 64 KiB)");
    }
    std::string text(static_cast<size_t>(info.st_size), '\0');
    const ssize_t n = read(fd, text.data(), text.size());
    close(fd);
    if (n < 0) return failure("read the presets", path);
    text.resize(static_cast<size_t>(n));
    *presets = parsePresets(text);
    return Status::ok();
}

// Writes a neighbouring file and renames it over the old one: rename replaces the name in one
// step, so a failure before it leaves the old presets as they were.
Status savePresets(const std::string& path, const std::vector<Preset>& presets) {
    makeParents(path);
    const std::string temporary = path + ".new";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return failure("write the presets to", temporary);
    const std::string text = formatPresets(presets);
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // The data must reach the disk before the rename, or a crash could leave the presets' name on
    // an empty file.
    if (!written || fsync(fd) != 0 || close(fd) != 0) {
        unlink(temporary.c_str());
        return failure("write the presets to", temporary);
    }
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return failure("save the presets as", path);
    }
    return Status::ok();
}

Status savePresets(const std::string& path, const std::vector<Station>& stations) {
    return savePresets(path, presetsOf(stations));
}

Status findPreset(const std::vector<Preset>& presets, const std::string& name, const std::string& path,
                  uint32_t* kHz) {
    // Three digits at most, so stoul cannot overflow; "1234" is looked up as a PS instead. A
    // number out of range ends in an error, without trying the names.
    const bool number =
        !name.empty() && name.size() <= 3 && name.find_first_not_of("0123456789") == std::string::npos;
    if (number) {
        const size_t n = std::stoul(name);
        if (n >= 1 && n <= presets.size()) {
            *kHz = presets[n - 1].frequencyKHz;
            return Status::ok();
        }
        return Status::usage("there is no preset " + name + ": " + path + " holds " +
                             std::to_string(presets.size()) + " (fmradio presets lists them)");
    }
    for (const Preset& preset : presets) {
        // The first match wins where stations share a PS. Only `name` is trimmed here, as
        // parsePresets has trimmed the saved PS.
        if (!preset.ps.empty() && lowered(preset.ps) == lowered(trimmed(name))) {
            *kHz = preset.frequencyKHz;
            return Status::ok();
        }
    }
    std::string close;
    for (const std::string& candidate : closePresetNames(presets, name))
        close += (close.empty() ? "" : ", ") + printable(candidate);
    return Status::usage("'" + printable(name) +
                         "' is neither a frequency (such as 98.1) nor a preset" +
                         (close.empty() ? " in " + path + " (fmradio presets lists them)"
                                        : "; close preset names: " + close));
}

std::vector<std::string> closePresetNames(const std::vector<Preset>& presets, const std::string& name) {
    constexpr size_t kMaxNames = 5;
    // Its length sets the edits allowed below: up to 5 characters allow 1, 6 or more allow 2.
    const std::string wanted = lowered(trimmed(name));
    // A typo or two, fewer in a short name.
    const size_t allowed = std::min<size_t>(2, std::max<size_t>(1, wanted.size() / 3));
    std::vector<std::string> names;
    for (const Preset& preset : presets) {
        const std::string ps = lowered(preset.ps);
        // An empty `wanted` would be found in every PS and suggest names at random.
        if (ps.empty() || wanted.empty() || names.size() == kMaxNames) continue;
        if (ps.find(wanted) != std::string::npos || editDistance(ps, wanted) <= allowed)
            names.push_back(preset.ps);
    }
    return names;
}

Status removePreset(std::vector<Preset>* presets, size_t number) {
    if (Status status = checkNumber(*presets, number); !status.isOk()) return status;
    presets->erase(presets->begin() + static_cast<std::ptrdiff_t>(number - 1));
    return Status::ok();
}

Status movePreset(std::vector<Preset>* presets, size_t number, size_t to) {
    if (Status status = checkNumber(*presets, number); !status.isOk()) return status;
    if (Status status = checkNumber(*presets, to); !status.isOk()) return status;
    const Preset moved = (*presets)[number - 1];
    presets->erase(presets->begin() + static_cast<std::ptrdiff_t>(number - 1));
    // `to` counts places in the finished list. Moving 1 to 3 in A B C D erases A, giving B C D,
    // and inserts at index 2: B C A D. With `to` equal to the old size, the index is the shortened
    // list's end, where insert is allowed.
    presets->insert(presets->begin() + static_cast<std::ptrdiff_t>(to - 1), moved);
    return Status::ok();
}

}  // namespace fmradio
