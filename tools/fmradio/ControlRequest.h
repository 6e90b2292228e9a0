// ControlRequest: one command another fmradio sent a session holder, and
// the holder's note of the command it is running.
#pragma once

#include <mutex>

#include <binder/IBinder.h>

#include "fmradio/CommandLine.h"

namespace fmradio {

struct ControlRequest {
    Command command;
    bool json = false;
    bool hex = false;                    // events as hex groups
    bool partial = false;                // also the PS and RadioText as they fill
    android::sp<android::IBinder> sink;  // the caller's OutputSink
};

// The sink of the command the holder runs, so that a detach or the death of
// its caller can stop that command. Thread-safe: one lock guards the sink.
class RunningCommand {
public:
    void set(const void* sink) {
        std::lock_guard<std::mutex> lock(mLock);
        mSink = sink;
    }
    bool is(const void* sink) {
        std::lock_guard<std::mutex> lock(mLock);
        return sink != nullptr && sink == mSink;
    }

private:
    std::mutex mLock;
    const void* mSink = nullptr;
};

}  // namespace fmradio
