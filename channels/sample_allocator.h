// Allocator for the raw sample arrays: whole recordings run to hundreds of
// megabytes, so large arrays ask the system for huge pages where it has them,
// which cuts the cost of first touching the memory during a load.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace channels_detail {

void* AllocateSamples(std::size_t bytes);
void FreeSamples(void* p) noexcept;

// Zero-filled memory that nothing has written yet: large blocks come straight
// from the system (2 MB aligned, advised for huge pages) and stay untouched
// until first used, so the thread that fills them pays for their pages. The
// mapped size is returned in mapped (0 for heap blocks) for ReleaseZeroed.
void* AllocateZeroed(std::size_t bytes, std::size_t& mapped);
void ReleaseZeroed(void* p, std::size_t mapped) noexcept;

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

// A fixed-size array of zero-valued elements whose pages are first touched by
// whoever writes them (a load splits that between threads). Only for types
// whose all-zero bytes are a valid value.
template <class T>
class SampleArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  SampleArray() = default;
  explicit SampleArray(std::size_t n) {
    if (n == 0) return;
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    data_ = static_cast<T*>(AllocateZeroed(n * sizeof(T), mapped_));
    size_ = n;
  }
  SampleArray(SampleArray&& o) noexcept { swap(o); }
  SampleArray& operator=(SampleArray&& o) noexcept {
    SampleArray(std::move(o)).swap(*this);
    return *this;
  }
  SampleArray(const SampleArray&) = delete;
  SampleArray& operator=(const SampleArray&) = delete;
  ~SampleArray() {
    if (data_) ReleaseZeroed(data_, mapped_);
  }
  void swap(SampleArray& o) noexcept {
    std::swap(data_, o.data_);
    std::swap(size_, o.size_);
    std::swap(mapped_, o.mapped_);
  }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }

 private:
  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t mapped_ = 0;
};

}  // namespace channels_detail
