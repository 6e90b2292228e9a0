// How fmradio talks to a session holder: a binder service of the holder's
// own, "fmradio.session", published beside the FM radio service.
//
// A command goes as one two-way kRun call: the interface token, int32 the
// caller's output options (kJsonOutput, kHexOutput), int32 the number of words, the words as C strings (the command as
// commandWords() writes it), and the caller's OutputSink. The holder answers
// at once (int32 0 accepted, or 1 and a message) and runs the command in
// turn; its output comes back as one-way calls on the sink: kWrite (int32
// stream, 1 standard output or 2 standard error, and a C string) and at the
// end kFinished (int32 exit status). play and events stay attached: their
// kFinished comes when they stop. kDetach (the sink) stops the command of
// that sink: an attached one at once, a running one as at a Ctrl-C.
//
// Only the holder's own user may call it: every other uid is refused.
#pragma once

#include <cstdint>

#include <binder/IBinder.h>
#include <utils/String16.h>

namespace fmradio {

constexpr char kSessionServiceName[] = "fmradio.session";
constexpr char kControlDescriptor[] = "fmradio.ISessionControl";
constexpr char kSinkDescriptor[] = "fmradio.IOutputSink";
constexpr char kHolderPeer[] = "the fmradio session (fmradio.session)";

enum ControlCode : uint32_t {
    kRun = android::IBinder::FIRST_CALL_TRANSACTION,
    kDetach,
};

enum SinkCode : uint32_t {
    kWrite = android::IBinder::FIRST_CALL_TRANSACTION,
    kFinished,
};

enum OutputFlag : int32_t {
    kJsonOutput = 1,
    kHexOutput = 2,
};

// More words than any command has are refused.
constexpr int32_t kMaxWords = 8;

}  // namespace fmradio
