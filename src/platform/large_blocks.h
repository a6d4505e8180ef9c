#pragma once
// Large blocks for the window layer: an allocation of 1 MiB or more is a mapping of its own, on 2 MiB
// boundaries and offered to the kernel for huge pages. A texture's pixels are written whole at once
// (SDL clears a new one); on a machine whose fresh memory is slow to map, 4 KiB pages cost about 3 ms a
// megabyte on first touch, huge pages a few hundredths of that. Smaller allocations
// go to the C library as before.
//
//   large_blocks::allocate / zeroed / resize / release   malloc, calloc, realloc and free in that form
//   large_blocks::is_large(p)                           whether `p` is one of the large blocks
//
// `release` and `resize` take any pointer of the C library's as well, so the functions can stand in
// for malloc and friends after blocks were already handed out by them.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::large_blocks {

inline constexpr std::size_t kThreshold = std::size_t{1} << 20;

void* allocate(std::size_t size);
void* zeroed(std::size_t count, std::size_t size);
void* resize(void* p, std::size_t size);
void release(void* p);
bool is_large(const void* p);

// `v` sized to `bytes` (zeroed) with its storage, when of 1 MiB or more, offered for huge pages
// before it is first touched (the whole 2 MiB pages inside it): a picture handed on in a vector
// costs a few faults instead of one for every 4 KiB. Memory already touched stays as it is.
void resize_on_huge_pages(std::vector<std::uint8_t>& v, std::size_t bytes);

}  // namespace platform::large_blocks
