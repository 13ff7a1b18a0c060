// Allocator for the raw sample arrays: whole recordings run to hundreds of
// megabytes, so large arrays ask the system for huge pages where it has them,
// which cuts the cost of first touching the memory during a load.
#pragma once

#include <cstddef>
#include <new>

namespace channels_detail {

void* AllocateSamples(std::size_t bytes);
void FreeSamples(void* p) noexcept;

template <class T>
struct SampleAllocator {
  using value_type = T;
  SampleAllocator() = default;
  template <class U>
  SampleAllocator(const SampleAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(AllocateSamples(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t) noexcept { FreeSamples(p); }
  template <class U>
  bool operator==(const SampleAllocator<U>&) const noexcept { return true; }
};

}  // namespace channels_detail
