// What this process holds, counted from /proc/self: the tests and the
// fuzzers check with these that nothing is left behind.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace proctest {

// Open descriptors, without the one that lists them; -1 where /proc/self
// cannot be read.
int openDescriptors();
// Threads; -1 where /proc/self cannot be read.
int threads();
// The ids of the threads named `name`.
std::vector<pid_t> threadsNamed(const std::string& name);
// Whether thread `tid` of this process is waiting in system call `number`
// (SYS_read, ...): a signal sent now interrupts that call.
bool waitsInSystemCall(pid_t tid, long number);

// Another process's open descriptors, and its resident memory in KiB; -1
// where its /proc directory cannot be read.
int openDescriptorsOf(pid_t pid);
long residentKiBOf(pid_t pid);

}  // namespace proctest
