// LogCapture: the binder layer's error messages, seen while it lives.
#pragma once

#include <mutex>
#include <string>
#include <vector>

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // True when an error message of the "binder" tag so far contains `text`.
    bool saw(const std::string& text);

private:
    static void capture(int prio, const char* tag, const char* msg, void* cookie);

    std::mutex mLock;
    std::vector<std::string> mLines;
};
