// SHA-256 of bytes and of files: the run description of a series names the
// settings file it read by its digest, so a later reader can tell whether the
// file beside the results is still the one that made them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace hashing {

class Sha256 {
 public:
  Sha256();
  void Update(const void* data, std::size_t bytes);
  void Update(std::string_view text) { Update(text.data(), text.size()); }
  // The digest; the object must not be updated afterwards.
  std::array<std::uint8_t, 32> Finish();

 private:
  void Block(const std::uint8_t* block);

  std::array<std::uint32_t, 8> state_;
  std::array<std::uint8_t, 64> buffer_{};
  std::size_t buffered_ = 0;
  std::uint64_t length_ = 0;  // bytes
};

// Lower-case hex digits of a digest.
std::string Hex(const std::array<std::uint8_t, 32>& digest);
std::string Sha256Hex(std::string_view bytes);
// The hex digest of a file's bytes; false when it cannot be read.
bool Sha256File(const std::string& path, std::string& hex);

}  // namespace hashing
