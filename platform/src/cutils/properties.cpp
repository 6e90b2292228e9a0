/*
 * Keeps a process-wide table of text properties in memory, guarded by one mutex. Single values
 * come in through property_set() or as "key=value" text; a whole file is read into memory, parsed
 * line by line and merged into the table in one locked step. Readers get a copy in their own
 * buffer, so nothing they hold points into the table. Parsing and file reading are done before the
 * lock is taken.
 */
#include <cutils/properties.h>
#include <cutils/properties_host.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

struct Store {
    std::mutex lock;
    std::map<std::string, std::string> values;
};

Store& store() {
    static Store* instance = new Store;  // never destroyed: threads may read during exit
    return *instance;
}

// A key has 1 to PROPERTY_KEY_MAX - 1 bytes, which leaves room for the NUL in a buffer of
// PROPERTY_KEY_MAX.
bool validKey(const char* key) {
    if (key == nullptr) return false;
    const size_t length = strlen(key);
    return length > 0 && length < PROPERTY_KEY_MAX;
}

bool validValue(const char* value) {
    return strlen(value) < PROPERTY_VALUE_MAX;
}

std::string trimmed(const std::string& text) {
    const size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return std::string();
    // Finds something for certain, as a non-blank character was found above: for " a b " begin is
    // 1 and end is 3, giving "a b".
    const size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

// Splits "key=value" (spaces around either side ignored) into a valid pair.
bool parseAssignment(const std::string& text, std::pair<std::string, std::string>* out) {
    // Only the first '=' splits, so "a=b=c" gives the key "a" and the value "b=c".
    const size_t equals = text.find('=');
    if (equals == std::string::npos) return false;
    out->first = trimmed(text.substr(0, equals));
    out->second = trimmed(text.substr(equals + 1));
    return validKey(out->first.c_str()) && validValue(out->second.c_str());
}

}  // namespace

extern "C" {

// The caller's buffer must hold PROPERTY_VALUE_MAX bytes. A missing key and an empty stored value
// are treated alike: both give the default, or "" where that is null. Returns the length copied,
// without the NUL.
int property_get(const char* key, char* value, const char* default_value) {
    std::string found;
    if (key != nullptr) {
        Store& s = store();
        std::lock_guard<std::mutex> guard(s.lock);
        const auto it = s.values.find(key);
        if (it != s.values.end()) found = it->second;
    }
    if (found.empty() && default_value != nullptr) found = default_value;
    // Stored values were checked to fit, but a default may be longer and is cut here.
    const size_t length = found.size() < PROPERTY_VALUE_MAX ? found.size() : PROPERTY_VALUE_MAX - 1;
    memcpy(value, found.data(), length);
    value[length] = '\0';
    return static_cast<int>(length);
}

int property_set(const char* key, const char* value) {
    // Null is stored as "", which property_get() then treats as unset; the entry itself stays in
    // the map.
    if (value == nullptr) value = "";
    if (!validKey(key) || !validValue(value)) return -1;
    Store& s = store();
    std::lock_guard<std::mutex> guard(s.lock);
    s.values[key] = value;
    return 0;
}

int property_set_assignment(const char* assignment) {
    std::pair<std::string, std::string> parsed;
    if (assignment == nullptr || !parseAssignment(assignment, &parsed)) {
        errno = EINVAL;
        return -1;
    }
    return property_set(parsed.first.c_str(), parsed.second.c_str());
}

int property_load_text(const char* text, size_t length, int* badLine) {
    // Every line is checked before any is set, so a bad text changes nothing.
    std::vector<std::pair<std::string, std::string>> parsed;
    int number = 0;
    std::string_view rest(text, length);
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        // Without a final newline end is npos, and substr() then takes all that is left.
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        ++number;
        // A NUL would cut the line short where it is used as a C string.
        const bool hasNul = line.find('\0') != std::string_view::npos;
        const std::string trimmedLine = trimmed(std::string(line));
        std::pair<std::string, std::string> assignment;
        if (!hasNul && (trimmedLine.empty() || trimmedLine[0] == '#')) continue;
        if (hasNul || !parseAssignment(trimmedLine, &assignment)) {
            if (badLine != nullptr) *badLine = number;
            errno = hasNul ? EILSEQ : EINVAL;
            return -1;
        }
        parsed.push_back(std::move(assignment));
    }
    Store& s = store();
    std::lock_guard<std::mutex> guard(s.lock);
    // Later lines win over earlier ones with the same key, and keys the text does not name keep
    // their values.
    for (auto& assignment : parsed) s.values[assignment.first] = std::move(assignment.second);
    return 0;
}

// *badLine is set only where a line is refused; a failure to open or read the file leaves it
// untouched.
int property_load_file(const char* path, int* badLine) {
    // Non-blocking, so that a FIFO without a writer is refused rather than
    // waited on; the flag does not matter for the regular file read below.
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat st {};
    // Errors wait here until after close(), which may itself change errno.
    int err = 0;
    std::string text;
    if (fstat(fd, &st) != 0) {
        err = errno;
    } else if (!S_ISREG(st.st_mode)) {
        err = ENOTSUP;
    } else if (st.st_size > PROPERTY_FILE_MAX) {
        err = EFBIG;
    } else {
        // Read one byte past the limit, in case the file grew since fstat().
        text.resize(PROPERTY_FILE_MAX + 1);
        size_t have = 0;
        while (have < text.size()) {
            const ssize_t n = read(fd, &text[have], text.size() - have);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                err = errno;
                break;
            }
            if (n == 0) break;
            have += static_cast<size_t>(n);
        }
        text.resize(have);
        if (err == 0 && have > PROPERTY_FILE_MAX) err = EFBIG;
    }
    close(fd);
    if (err != 0) {
        errno = err;
        return -1;
    }
    return property_load_text(text.data(), text.size(), badLine);
}

void property_clear_all(void) {
    Store& s = store();
    std::lock_guard<std::mutex> guard(s.lock);
    s.values.clear();
}

}  // extern "C"
