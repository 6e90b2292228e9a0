// Placement: the CPUs a run's processes are held to.
//
// With FM_BENCH_PIN=1, placeRun() splits the CPUs the program may use in
// two: the program itself (the client side: every benchmark thread, its
// binder pool) keeps the first half, and placeChild() holds every process
// it starts (the service host, the raw peers, dbus-daemon) to the second
// half. A figure and its baseline then meet the same two sets of CPUs in
// every round, and neither side is moved onto the other's. With one usable
// CPU both share it. Unset or 0 pins nothing.
//
// placeRun() runs on the main thread before any other thread starts (threads
// inherit their creator's CPUs); placeChild() runs in a child between fork
// and exec and only makes a system call.
#pragma once

#include <string>

namespace fmbench {

void placeRun();
void placeChild();

// "client on CPUs 0-6, children on CPUs 7-14", or "not pinned".
std::string describePlacement();

}  // namespace fmbench
