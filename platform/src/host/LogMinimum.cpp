// ANDROID_LOG_MIN ("V", "D", "I", "W", "E", "F" or "S") sets the lowest
// priority liblog writes in this process, read once when the platform library
// loads. On a device the log.tag properties do this; on a host liblog has no
// setting of its own, and its default (info and above) stays where the
// variable is unset or unknown.
#include <android/log.h>

#include <cstdlib>

namespace {

int priorityFromLetter(const char* text) {
    if (text == nullptr || text[0] == '\0' || text[1] != '\0') return ANDROID_LOG_DEFAULT;
    switch (text[0]) {
        case 'V': return ANDROID_LOG_VERBOSE;
        case 'D': return ANDROID_LOG_DEBUG;
        case 'I': return ANDROID_LOG_INFO;
        case 'W': return ANDROID_LOG_WARN;
        case 'E': return ANDROID_LOG_ERROR;
        case 'F': return ANDROID_LOG_FATAL;
        case 'S': return ANDROID_LOG_SILENT;
        default: return ANDROID_LOG_DEFAULT;
    }
}

__attribute__((constructor)) void applyLogMinimumFromEnvironment() {
    const int minimum = priorityFromLetter(getenv("ANDROID_LOG_MIN"));
    if (minimum != ANDROID_LOG_DEFAULT) __android_log_set_minimum_priority(minimum);
}

}  // namespace
