/*
 * Defines the malloc family in place of libc's: each allocating function bumps one process-wide
 * counter, unless its thread has opted out, and passes the request to the matching __libc_ entry
 * point. free only passes on, so the total never falls.
 */
#include "common/AllocCounter.h"

#include <errno.h>

#include <atomic>
#include <cstddef>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void* __libc_valloc(size_t size);
void* __libc_pvalloc(size_t size);
void __libc_free(void* pointer);
}

namespace {

// Both variables are constant-initialized, so they are usable even when malloc runs before any
// constructor. Relaxed order is enough because the counter guards no other data.
std::atomic<uint64_t> gAllocations{0};
thread_local bool tExcluded = false;

inline void count() {
    if (!tExcluded) gAllocations.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

namespace fmbench {

uint64_t allocationCount() {
    return gAllocations.load(std::memory_order_relaxed);
}

void excludeThisThreadFromAllocationCount() {
    tExcluded = true;
}

}  // namespace fmbench

extern "C" {

void* malloc(size_t size) {
    count();
    return __libc_malloc(size);
}

void* calloc(size_t n, size_t size) {
    count();
    return __libc_calloc(n, size);
}

// A realloc that only shrinks or frees is counted too: the service's code
// cannot tell whether the allocator moves the block.
void* realloc(void* pointer, size_t size) {
    count();
    return __libc_realloc(pointer, size);
}

void free(void* pointer) {
    __libc_free(pointer);
}

void* memalign(size_t alignment, size_t size) {
    count();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
    count();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) {
    // Failures are returned, not put in errno, and leave *out alone. An alignment of 24 passes the
    // first test but fails the second (24 & 23 is 16), and is not counted.
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
    count();
    void* pointer = __libc_memalign(alignment, size);
    if (pointer == nullptr) return ENOMEM;
    *out = pointer;
    return 0;
}

void* valloc(size_t size) {
    count();
    return __libc_valloc(size);
}

void* pvalloc(size_t size) {
    count();
    return __libc_pvalloc(size);
}

}  // extern "C"
