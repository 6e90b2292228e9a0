// What the suite measures and prints (never asserts as a timing): the CPU
// a process used over a span, and figures in a form CI's log keeps.
#pragma once

#include <sys/types.h>

#include <string>

namespace vivid {

// User and system CPU time process `pid` has used so far, in seconds.
double cpuSeconds(pid_t pid);

// Prints "vivid figure: NAME: VALUE" on standard output.
void printFigure(const std::string& name, const std::string& value);

}  // namespace vivid
