// AllocCounter: counts the heap allocations of the process it is linked into.
//
// AllocCounter.cpp replaces malloc, calloc, realloc, memalign, aligned_alloc,
// posix_memalign, valloc and pvalloc (operator new allocates through malloc),
// counting each call and handing it to glibc's allocator. It is compiled into
// each benchmark executable, so it counts in every process the benchmarks
// start from it, the service's among them.
//
// A thread can take itself out of the count: the benchmark's own control
// thread in the service process does, so what it does to drive the tuner
// simulator (the stand-in for the kernel driver) is not charged to the
// service. Thread-safe; never allocates.
#pragma once

#include <cstdint>

namespace fmbench {

// Allocations made so far by the threads that are counted.
uint64_t allocationCount();
// From now on, allocations made by the calling thread are not counted.
void excludeThisThreadFromAllocationCount();

}  // namespace fmbench
