/*
 * Backs the sample arrays with heap memory, and requests of 4 MB or more with system pages first,
 * falling back to the heap when the system gives none.
 */
#include "channels/sample_allocator.h"

#include <cstdlib>

#include "platform/system.h"

namespace channels_detail {

namespace {
constexpr std::size_t kLarge = std::size_t(4) << 20;
}  // namespace

void* AllocateSamples(std::size_t bytes) {
  void* p = bytes >= kLarge ? sys::AllocateAligned(bytes) : nullptr;
  // A zero-byte request still asks for one byte, so a successful call never returns null.
  if (!p) p = std::malloc(bytes ? bytes : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

void FreeSamples(void* p) noexcept { std::free(p); }

void* AllocateZeroed(std::size_t bytes, std::size_t& mapped) {
  mapped = 0;
  if (bytes >= kLarge) {
    if (void* p = sys::AllocateZeroedPages(bytes, mapped)) return p;
  }
  void* p = std::calloc(bytes ? bytes : 1, 1);
  if (!p) throw std::bad_alloc();
  return p;
}

void ReleaseZeroed(void* p, std::size_t mapped) noexcept {
  // Only a block from the system pages has a nonzero mapped size, which selects the release path.
  if (mapped != 0) {
    sys::ReleaseZeroedPages(p, mapped);
    return;
  }
  std::free(p);
}

}  // namespace channels_detail
