#include <cutils/properties.h>
#include <cutils/properties_host.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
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

bool validKey(const char* key) {
    if (key == nullptr) return false;
    const size_t length = strlen(key);
    return length > 0 && length < PROPERTY_KEY_MAX;
}

bool validValue(const char* value) { return strlen(value) < PROPERTY_VALUE_MAX; }

std::string trimmed(const std::string& text) {
    const size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return std::string();
    const size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

// Splits "key=value" (spaces around either side ignored) into a valid pair.
bool parseAssignment(const std::string& text, std::pair<std::string, std::string>* out) {
    const size_t equals = text.find('=');
    if (equals == std::string::npos) return false;
    out->first = trimmed(text.substr(0, equals));
    out->second = trimmed(text.substr(equals + 1));
    return validKey(out->first.c_str()) && validValue(out->second.c_str());
}

}  // namespace

extern "C" {

int property_get(const char* key, char* value, const char* default_value) {
    std::string found;
    if (key != nullptr) {
        Store& s = store();
        std::lock_guard<std::mutex> guard(s.lock);
        const auto it = s.values.find(key);
        if (it != s.values.end()) found = it->second;
    }
    if (found.empty() && default_value != nullptr) found = default_value;
    const size_t length = found.size() < PROPERTY_VALUE_MAX ? found.size() : PROPERTY_VALUE_MAX - 1;
    memcpy(value, found.data(), length);
    value[length] = '\0';
    return static_cast<int>(length);
}

int property_set(const char* key, const char* value) {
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

int property_load_file(const char* path, int* badLine) {
    FILE* file = fopen(path, "re");
    if (file == nullptr) return -1;
    // Every line is checked before any is set, so a bad file changes nothing.
    std::vector<std::pair<std::string, std::string>> parsed;
    char* line = nullptr;
    size_t capacity = 0;
    int number = 0;
    int bad = 0;
    while (getline(&line, &capacity, file) >= 0) {
        ++number;
        const std::string text = trimmed(line);
        if (text.empty() || text[0] == '#') continue;
        std::pair<std::string, std::string> assignment;
        if (!parseAssignment(text, &assignment)) {
            bad = number;
            break;
        }
        parsed.push_back(std::move(assignment));
    }
    const int readError = ferror(file) ? errno : 0;
    free(line);
    fclose(file);
    if (readError != 0) {
        errno = readError;
        return -1;
    }
    if (bad != 0) {
        if (badLine != nullptr) *badLine = bad;
        errno = EINVAL;
        return -1;
    }
    Store& s = store();
    std::lock_guard<std::mutex> guard(s.lock);
    for (auto& assignment : parsed) s.values[assignment.first] = std::move(assignment.second);
    return 0;
}

void property_clear_all(void) {
    Store& s = store();
    std::lock_guard<std::mutex> guard(s.lock);
    s.values.clear();
}

}  // extern "C"
