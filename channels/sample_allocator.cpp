#include "channels/sample_allocator.h"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace channels_detail {

namespace {
constexpr std::size_t kHugePage = std::size_t(2) << 20;
constexpr std::size_t kLarge = std::size_t(4) << 20;
}  // namespace

void* AllocateSamples(std::size_t bytes) {
  void* p = nullptr;
#if defined(__linux__)
  if (bytes >= kLarge) {
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    p = std::aligned_alloc(kHugePage, rounded);
    // Only advice: without huge pages the memory works the same.
    if (p) madvise(p, rounded, MADV_HUGEPAGE);
  }
#endif
  if (!p) p = std::malloc(bytes ? bytes : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

void FreeSamples(void* p) noexcept { std::free(p); }

void* AllocateZeroed(std::size_t bytes, std::size_t& mapped) {
  mapped = 0;
#if defined(__linux__)
  if (bytes >= kLarge && bytes < static_cast<std::size_t>(-1) / 2 - kHugePage) {
    // A fresh anonymous mapping is zero and untouched. Map one huge page more
    // than needed and trim both ends, so the block starts on a 2 MB boundary.
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    const std::size_t span = rounded + kHugePage;
    void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw != MAP_FAILED) {
      const auto base = reinterpret_cast<std::uintptr_t>(raw);
      const std::uintptr_t aligned = (base + kHugePage - 1) / kHugePage * kHugePage;
      if (aligned > base) munmap(raw, aligned - base);
      const std::uintptr_t end = aligned + rounded;
      if (base + span > end) munmap(reinterpret_cast<void*>(end), base + span - end);
      void* p = reinterpret_cast<void*>(aligned);
      // Only advice: without huge pages the memory works the same.
      madvise(p, rounded, MADV_HUGEPAGE);
      mapped = rounded;
      return p;
    }
  }
#endif
  void* p = std::calloc(bytes ? bytes : 1, 1);
  if (!p) throw std::bad_alloc();
  return p;
}

void ReleaseZeroed(void* p, std::size_t mapped) noexcept {
#if defined(__linux__)
  if (mapped != 0) {
    munmap(p, mapped);
    return;
  }
#endif
  (void)mapped;
  std::free(p);
}

}  // namespace channels_detail
