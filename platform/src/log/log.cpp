/*
 * Writes log messages to standard error in logcat's line format and offers a hook that sees them
 * as well. A message goes first to the capture callback, if one is set, and only then is checked
 * against the minimum priority, so the callback also gets messages that are not written. The
 * minimum is an atomic of its own, while the callback and its cookie are guarded by a mutex.
 */
#include <android/log.h>
#include <log/log_host.h>

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// Longer messages are cut, as the platform's log does.
constexpr size_t kMaxMessage = 4068;

// Accepts exactly one capital letter: "W" gives ANDROID_LOG_WARN, while "w", "WARN", an empty text
// and null give -1.
int priorityFromLetter(const char* text) {
    if (text == nullptr || text[0] == '\0' || text[1] != '\0') return -1;
    switch (text[0]) {
        case 'V': return ANDROID_LOG_VERBOSE;
        case 'D': return ANDROID_LOG_DEBUG;
        case 'I': return ANDROID_LOG_INFO;
        case 'W': return ANDROID_LOG_WARN;
        case 'E': return ANDROID_LOG_ERROR;
        case 'F': return ANDROID_LOG_FATAL;
        case 'S': return ANDROID_LOG_SILENT;
        default: return -1;
    }
}

char letterFromPriority(int prio) {
    switch (prio) {
        case ANDROID_LOG_VERBOSE: return 'V';
        case ANDROID_LOG_DEBUG: return 'D';
        case ANDROID_LOG_INFO: return 'I';
        case ANDROID_LOG_WARN: return 'W';
        case ANDROID_LOG_ERROR: return 'E';
        case ANDROID_LOG_FATAL: return 'F';
        case ANDROID_LOG_SILENT: return 'S';
        default: return '?';
    }
}

std::atomic<int>& minPriority() {
    // The environment is read once, on first use; a later change to the variable has no effect,
    // and an unset or unknown value means debug.
    static std::atomic<int> value{[] {
        const int fromEnv = priorityFromLetter(getenv("ANDROID_LOG_MIN"));
        return fromEnv >= 0 ? fromEnv : static_cast<int>(ANDROID_LOG_DEBUG);
    }()};
    return value;
}

struct Capture {
    std::mutex lock;
    android_log_capture_fn fn = nullptr;
    void* cookie = nullptr;
};

Capture& capture() {
    static Capture* instance = new Capture;  // never destroyed: threads may log during exit
    return *instance;
}

void writeAll(const char* data, size_t size) {
    while (size > 0) {
        // write() may take only part of the data, so the rest is sent in further calls; an error
        // other than EINTR drops what is left.
        const ssize_t n = write(STDERR_FILENO, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

// Every line of the message becomes one logcat line, written with one write()
// so that lines of concurrent threads do not interleave.
void writeLines(int prio, const char* tag, const char* msg) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char prefix[64];
    snprintf(prefix, sizeof prefix, "%02d-%02d %02d:%02d:%02d.%03ld %5d %5d %c ", local.tm_mon + 1,
             local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
             static_cast<long>(now.tv_nsec / 1000000), static_cast<int>(getpid()),
             static_cast<int>(syscall(SYS_gettid)), letterFromPriority(prio));

    size_t length = strlen(msg);
    while (length > 0 && msg[length - 1] == '\n') --length;
    std::string line;
    size_t start = 0;
    // With trailing newlines gone, "a\n\nb\n" gives three lines: "a", an empty one and "b". An
    // empty message still gives one line, of prefix and tag alone.
    do {
        const void* newline = memchr(msg + start, '\n', length - start);
        const size_t end = newline != nullptr ? static_cast<size_t>(static_cast<const char*>(newline) - msg)
                                              : length;
        line.assign(prefix);
        line.append(tag);
        line.append(": ");
        line.append(msg + start, end - start);
        line.push_back('\n');
        writeAll(line.data(), line.size());
        start = end + 1;
    } while (start <= length);
}

}  // namespace

extern "C" {

int __android_log_write(int prio, const char* tag, const char* text) {
    if (tag == nullptr) tag = "";
    if (text == nullptr) text = "";
    Capture& c = capture();
    {
        std::lock_guard<std::mutex> guard(c.lock);
        // Called under the lock, so once android_log_set_capture() returns, the former callback is
        // no longer running and its cookie can be released. The callback must not log or change
        // the capture itself, as the mutex is not recursive.
        if (c.fn != nullptr) c.fn(prio, tag, text, c.cookie);
    }
    if (prio < minPriority().load(std::memory_order_relaxed)) return 0;
    writeLines(prio, tag, text);
    return 1;
}

int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
    // Formatted text is cut to 4067 bytes plus the NUL; text given straight to
    // __android_log_write() is not cut.
    char msg[kMaxMessage];
    va_list args;
    va_start(args, fmt);
    vsnprintf(msg, sizeof msg, fmt, args);
    va_end(args);
    return __android_log_write(prio, tag, msg);
}

void android_log_set_min_priority(int prio) { minPriority().store(prio, std::memory_order_relaxed); }

int android_log_get_min_priority(void) { return minPriority().load(std::memory_order_relaxed); }

// A null fn turns capturing off.
void android_log_set_capture(android_log_capture_fn fn, void* cookie) {
    Capture& c = capture();
    std::lock_guard<std::mutex> guard(c.lock);
    c.fn = fn;
    c.cookie = cookie;
}

}  // extern "C"
