#include "engine/engine.hpp"

#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tvr {

// CLP, CBC and their presolves allocate and free work arrays of a few megabytes over and over.
// glibc maps each such block afresh (past its adaptive threshold) and hands the top of its heap
// back once a few megabytes there are free, so that every reuse faults the pages in again: on a
// 160,000-column LP that took more time than the simplex. Blocks below 32 MB (the ceiling of
// glibc's own adaptive threshold) come from the heap, and up to 256 MB of it stays for reuse.
// calloc zeroes in full what it takes from there, where a fresh mapping costs only the pages used:
// a large table that is mostly left untouched is kept off the heap's free blocks (cbc/zero_half).
void keep_freed_memory_for_reuse() {
#if defined(__GLIBC__)
  static std::once_flag once;
  std::call_once(once, [] {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
  });
#endif
}

}  // namespace tvr
