/*
 * Sends log messages through a hook into a list from construction to destruction, keeping those of
 * error priority or above tagged "binder". A mutex guards the list, as logging threads and the
 * test may use it together.
 */
#include "LogCapture.h"

#include <cstring>

#include <android/log.h>

#include "LogHook.h"

LogCapture::LogCapture() {
    setLogHook(&LogCapture::capture, this);
}

LogCapture::~LogCapture() {
    setLogHook(nullptr, nullptr);
}

bool LogCapture::saw(const std::string& text) {
    std::lock_guard<std::mutex> lock(mLock);
    for (const std::string& line : mLines) {
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

void LogCapture::capture(int prio, const char* tag, const char* msg, void* cookie) {
    auto* self = static_cast<LogCapture*>(cookie);
    if (prio < ANDROID_LOG_ERROR || strcmp(tag, "binder") != 0) return;
    std::lock_guard<std::mutex> lock(self->mLock);
    self->mLines.push_back(msg);
}
