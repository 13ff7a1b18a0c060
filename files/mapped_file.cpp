#include "files/mapped_file.h"

#if defined(__unix__) || defined(__APPLE__)
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#define TARV_HAVE_MMAP 1
#endif

MappedFile::~MappedFile() {
#if defined(TARV_HAVE_MMAP)
  if (base_) munmap(base_, static_cast<size_t>(mappedLength_));
#endif
}

bool MappedFile::Map(std::FILE* f, std::uint64_t offset, std::uint64_t length) {
#if defined(TARV_HAVE_MMAP)
  if (!f || length == 0 || base_) return false;
  // Beyond the file's end a mapping faults when read: such a range is left to
  // the stream reader, which reports it.
  struct stat st {};
  if (fstat(fileno(f), &st) != 0 || st.st_size < 0 ||
      offset > static_cast<std::uint64_t>(st.st_size) ||
      length > static_cast<std::uint64_t>(st.st_size) - offset)
    return false;
  const long page = sysconf(_SC_PAGESIZE);
  if (page <= 0) return false;
  const std::uint64_t start = offset / static_cast<std::uint64_t>(page) * static_cast<std::uint64_t>(page);
  const std::uint64_t span = offset - start + length;
  if (span > static_cast<std::uint64_t>(static_cast<size_t>(-1) / 2)) return false;
  int flags = MAP_PRIVATE;
#if defined(MAP_POPULATE)
  // The whole range is read once: set up its page table entries in one go
  // rather than one fault at a time.
  flags |= MAP_POPULATE;
#endif
  void* p = mmap(nullptr, static_cast<size_t>(span), PROT_READ, flags, fileno(f),
                 static_cast<off_t>(start));
  if (p == MAP_FAILED) return false;
  base_ = p;
  mappedLength_ = span;
  data_ = static_cast<const unsigned char*>(p) + (offset - start);
  return true;
#else
  (void)f;
  (void)offset;
  (void)length;
  return false;
#endif
}
