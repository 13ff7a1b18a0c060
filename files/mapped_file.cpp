/*
 * Maps a file range once per object; the destructor unmaps it, and a second Map is refused.
 */
#include "files/mapped_file.h"

#include "platform/system.h"

MappedFile::~MappedFile() { sys::UnmapFileRange(base_, mappedLength_); }

bool MappedFile::Map(std::FILE* f, std::uint64_t offset, std::uint64_t length) {
  if (base_) return false;
  return sys::MapFileRange(f, offset, length, base_, mappedLength_, data_);
}
