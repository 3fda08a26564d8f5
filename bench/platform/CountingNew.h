// Counts the heap allocations of the whole process, so that a benchmark can report allocations per
// item. Replaces the global operator new: include it in exactly one file of a benchmark binary.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

inline std::atomic<long long> gAllocations{0};

// Allocations since the process started.
inline long long AllocationCount() { return gAllocations.load(std::memory_order_relaxed); }

// Not inlined: callers would see malloc and take the library's delete for a mismatch.
[[gnu::noinline]] void* operator new(std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// The library's own operator new[] and operator delete come to this one and to free().
