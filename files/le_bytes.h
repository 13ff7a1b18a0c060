// Little-endian fields of a file's bytes, as ABF headers store them.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace le {

// The T at byte off of b; bytes beyond b read as 0.
template <typename T>
T Get(const std::vector<std::uint8_t>& b, std::size_t off) {
  std::conditional_t<sizeof(T) == 8, std::uint64_t,
                     std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint16_t>>
      v = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i)
    if (off + i < b.size()) v |= static_cast<decltype(v)>(static_cast<decltype(v)>(b[off + i]) << (8 * i));
  return std::bit_cast<T>(v);
}

}  // namespace le
