// Host-side control of the log: the minimum priority written to standard
// error, and a capture hook through which tests see every message exactly.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Messages below `prio` are not written to standard error (they still reach
// the capture hook). The environment variable ANDROID_LOG_MIN ("V", "D", "I",
// "W", "E", "F" or "S") sets the starting value.
void android_log_set_min_priority(int prio);
int android_log_get_min_priority(void);

// Called for every message, before the priority filter, with the formatted
// text (a null tag or text arrives as ""). One hook at a time, and calls to it
// are serialised; null removes it. Once android_log_set_capture() returns, the
// previous hook is no longer running and is not called again. The hook must
// neither log nor change the hook.
typedef void (*android_log_capture_fn)(int prio, const char* tag, const char* msg, void* cookie);
void android_log_set_capture(android_log_capture_fn fn, void* cookie);

#ifdef __cplusplus
}
#endif
