// LogHook: every message a test process logs, exactly as it was logged.
//
// Liblog offers no way to see messages it filters out, so a test binary that
// links log_hook defines liblog's entry points (__android_log_print,
// __android_log_vprint, __android_log_write) itself. Every caller in the
// process (the library, the platform, libutils) reaches these first; each
// message goes to the hook, before any priority filter, and then on to
// liblog's own function, which writes it (or not) as ever.
//
// One hook at a time; calls to it are serialised by one lock. Once
// setLogHook() returns, the previous hook is not running and is not called
// again. The hook must neither log nor change the hook. A null tag arrives
// as "".
#pragma once

using LogHookFunction = void (*)(int priority, const char* tag, const char* message, void* cookie);

void setLogHook(LogHookFunction hook, void* cookie);
