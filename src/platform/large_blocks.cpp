#include "platform/large_blocks.h"

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace platform::large_blocks {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

struct Block {
  void* base;
  std::size_t length;  // of the mapping, a whole number of huge pages
};

struct Registry {
  std::mutex mutex;
  std::vector<Block> blocks;
};

// Never destroyed: a block may be released while the program's statics are torn down.
Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

std::size_t round_up(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

bool on_huge_boundary(const void* p) { return (reinterpret_cast<std::uintptr_t>(p) & (kHugePage - 1)) == 0; }

// A fresh zeroed mapping of at least `size` bytes starting on a huge-page boundary, or null.
void* map_block(std::size_t size) {
  if (size > SIZE_MAX - 2 * kHugePage) return nullptr;
  const std::size_t length = round_up(size, kHugePage);
  void* raw = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  auto* start = static_cast<char*>(raw);
  const auto at = reinterpret_cast<std::uintptr_t>(start);
  char* const base = start + (round_up(at, kHugePage) - at);
  if (base > start) ::munmap(start, static_cast<std::size_t>(base - start));
  char* const end = start + length + kHugePage;
  if (end > base + length) ::munmap(base + length, static_cast<std::size_t>(end - (base + length)));
  ::madvise(base, length, MADV_HUGEPAGE);  // refused where huge pages are off: then plain pages
  Registry& r = registry();
  try {
    const std::lock_guard lock(r.mutex);
    r.blocks.push_back({base, length});
  } catch (...) {
    ::munmap(base, length);
    return nullptr;
  }
  return base;
}

// The length of the large block at `p`'s mapping, or 0 when `p` is none; taken out of the registry
// when `take`.
std::size_t look_up(const void* p, bool take) {
  if (!p || !on_huge_boundary(p)) return 0;
  Registry& r = registry();
  const std::lock_guard lock(r.mutex);
  const auto it = std::find_if(r.blocks.begin(), r.blocks.end(), [p](const Block& b) { return b.base == p; });
  if (it == r.blocks.end()) return 0;
  const std::size_t length = it->length;
  if (take) {
    *it = r.blocks.back();
    r.blocks.pop_back();
  }
  return length;
}

}  // namespace

void* allocate(std::size_t size) {
  if (size >= kThreshold)
    if (void* p = map_block(size)) return p;
  return std::malloc(size);
}

void* zeroed(std::size_t count, std::size_t size) {
  if (size != 0 && count > SIZE_MAX / size) return nullptr;
  const std::size_t total = count * size;
  if (total >= kThreshold)
    if (void* p = map_block(total)) return p;  // a fresh mapping reads as zeros
  return std::calloc(count, size);
}

void* resize(void* p, std::size_t size) {
  if (!p) return allocate(size);
  if (const std::size_t length = look_up(p, false)) {
    if (size <= length) return p;
    void* moved = allocate(size);
    if (!moved) return nullptr;  // `p` stays as it was, as with realloc
    std::memcpy(moved, p, length);
    release(p);
    return moved;
  }
  if (size < kThreshold) return std::realloc(p, size);
  void* moved = map_block(size);
  if (!moved) return std::realloc(p, size);
  std::memcpy(moved, p, std::min(::malloc_usable_size(p), size));
  std::free(p);
  return moved;
}

void release(void* p) {
  if (const std::size_t length = look_up(p, true)) {
    ::munmap(p, length);
    return;
  }
  std::free(p);
}

bool is_large(const void* p) { return look_up(p, false) != 0; }

void resize_on_huge_pages(std::vector<std::uint8_t>& v, std::size_t bytes) {
  if (bytes >= kThreshold && bytes > v.capacity()) {
    v.reserve(bytes);
    // The whole huge pages inside the block, found from its address and reached from its pointer.
    const auto at = reinterpret_cast<std::uintptr_t>(v.data());
    const auto first = round_up(at, kHugePage);
    const auto end = (at + v.capacity()) / kHugePage * kHugePage;
    if (end > first) ::madvise(v.data() + (first - at), end - first, MADV_HUGEPAGE);  // refused: plain pages
  }
  v.resize(bytes);
}

}  // namespace platform::large_blocks
