/*
 * Stands in for three liblog entry points: each message goes to the registered hook, then to
 * liblog's own function looked up with dlsym(). __android_log_print passes through
 * __android_log_vprint, which formats the text for the hook, while __android_log_write receives it
 * ready. The hook and its cookie change together under one lock.
 */
#include "LogHook.h"

#include <android/log.h>
#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace {

using WriteFunction = int (*)(int, const char*, const char*);
using VprintFunction = int (*)(int, const char*, const char*, va_list);

struct Hook {
    std::mutex lock;
    LogHookFunction function = nullptr;
    void* cookie = nullptr;
};

Hook& hook() {
    static Hook* instance = new Hook;  // never destroyed: threads may log during exit
    return *instance;
}

// Liblog's own function of that name, found past this binary.
template <typename Function>
Function real(const char* name) {
    // RTLD_NEXT skips the definitions below; finding those instead would make each call itself
    // without end.
    void* symbol = dlsym(RTLD_NEXT, name);
    if (symbol == nullptr) {
        fprintf(stderr, "log hook: liblog has no %s\n", name);
        abort();
    }
    return reinterpret_cast<Function>(symbol);
}

// Set while liblog's own print runs, so that its call of __android_log_write,
// where that reaches us, is not seen twice.
thread_local bool forwarding = false;

void record(int priority, const char* tag, const char* message) {
    Hook& h = hook();
    std::lock_guard<std::mutex> guard(h.lock);
    if (h.function != nullptr) h.function(priority, tag != nullptr ? tag : "", message, h.cookie);
}

// The first pass measures on a copy, since vsnprintf() consumes its va_list. "%d dB" with 42
// measures 5, is written into 6 bytes with the terminator, then trimmed to 5.
std::string format(const char* fmt, va_list args) {
    va_list measure;
    va_copy(measure, args);
    const int length = vsnprintf(nullptr, 0, fmt, measure);
    va_end(measure);
    if (length <= 0) return std::string();
    std::string text(static_cast<size_t>(length) + 1, '\0');
    vsnprintf(text.data(), text.size(), fmt, args);
    text.resize(static_cast<size_t>(length));
    return text;
}

}  // namespace

// Waits for a hook call in progress, because record() holds the same lock throughout it.
void setLogHook(LogHookFunction function, void* cookie) {
    Hook& h = hook();
    std::lock_guard<std::mutex> guard(h.lock);
    h.function = function;
    h.cookie = cookie;
}

extern "C" {

int __android_log_write(int priority, const char* tag, const char* text) {
    static const WriteFunction realWrite = real<WriteFunction>("__android_log_write");
    if (!forwarding) record(priority, tag, text != nullptr ? text : "");
    return realWrite(priority, tag, text);
}

int __android_log_vprint(int priority, const char* tag, const char* fmt, va_list args) {
    static const VprintFunction realVprint = real<VprintFunction>("__android_log_vprint");
    va_list forwarded;
    // Copied before format() uses up args, so liblog gets an unread list.
    va_copy(forwarded, args);
    record(priority, tag, format(fmt, args).c_str());
    // Being thread-local, the flag leaves messages other threads write meanwhile visible to the
    // hook.
    forwarding = true;
    const int result = realVprint(priority, tag, fmt, forwarded);
    forwarding = false;
    va_end(forwarded);
    return result;
}

int __android_log_print(int priority, const char* tag, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    const int result = __android_log_vprint(priority, tag, fmt, args);
    va_end(args);
    return result;
}

}  // extern "C"
