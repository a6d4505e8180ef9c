#pragma once
// How the C library's allocator treats large blocks, set once at start-up.
#include <malloc.h>

namespace memtune {

// Blocks up to 8 MiB come from the heap and up to 64 MiB of freed heap stays with the process, so
// that a large buffer made again and again (a document of a few MiB, its engine's record of it)
// reuses memory already touched instead of faulting in fresh pages each time; larger blocks
// (decoded images) are still mapped and returned at once. By default the allocator adapts its
// limits to the blocks freed and hands memory back above twice the largest of them, so a buffer
// of the same size soon comes fresh from the system again.
inline void keep_large_buffers() {
  mallopt(M_MMAP_THRESHOLD, 8 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

}  // namespace memtune
