// A read-only view of part of an open file, mapped where the system allows it,
// so a reader takes the values straight from the page cache without a copy.
#pragma once

#include <cstdint>
#include <cstdio>

class MappedFile {
 public:
  MappedFile() = default;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  // Maps length bytes of f from offset; false where mapping is not available
  // or fails (the caller then reads the file as a stream).
  bool Map(std::FILE* f, std::uint64_t offset, std::uint64_t length);
  const unsigned char* data() const { return data_; }

 private:
  void* base_ = nullptr;
  std::uint64_t mappedLength_ = 0;
  const unsigned char* data_ = nullptr;
};
