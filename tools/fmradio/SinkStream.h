// The session holder's side of an OutputSink (ControlProtocol.h): stdio
// streams whose writes go to the sink as one-way kWrite calls, and the
// kFinished call that ends a command.
//
// The calls are one-way: a caller that stops reading, or has gone, never
// holds the holder up; what it does not take is lost to it alone.
#pragma once

#include <cstdio>

#include <binder/IBinder.h>

namespace fmradio {

// `stream` is 1 for the caller's standard output, 2 for its standard error.
// Close with fclose().
std::FILE* openSinkStream(const android::sp<android::IBinder>& sink, int stream);

void sendFinished(const android::sp<android::IBinder>& sink, int exitStatus);

}  // namespace fmradio
