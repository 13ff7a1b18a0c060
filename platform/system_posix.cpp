#include "platform/system.h"

#include <cstdlib>
#include <limits>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sys {

long ProcessId() { return static_cast<long>(getpid()); }

std::string HostName() {
  char host[256] = {};
  return gethostname(host, sizeof host - 1) == 0 ? std::string(host) : std::string();
}

bool StderrIsTerminal() { return isatty(fileno(stderr)) != 0; }

bool SyncFile(std::FILE* f) { return fsync(fileno(f)) == 0; }

std::tm LocalTime(std::time_t t) {
  std::tm local{};
  localtime_r(&t, &local);
  return local;
}

bool SeekTo(std::FILE* f, std::uint64_t offset) {
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return false;
  return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool MapFileRange(std::FILE* f, std::uint64_t offset, std::uint64_t length, void*& base,
                  std::uint64_t& mapped, const unsigned char*& data) {
  if (!f || length == 0) return false;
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
  base = p;
  mapped = span;
  data = static_cast<const unsigned char*>(p) + (offset - start);
  return true;
}

void UnmapFileRange(void* base, std::uint64_t mapped) {
  if (base) munmap(base, static_cast<size_t>(mapped));
}

#if defined(__linux__)
namespace {
constexpr std::size_t kHugePage = std::size_t(2) << 20;
}  // namespace

void* AllocateAligned(std::size_t bytes) {
  const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void* p = std::aligned_alloc(kHugePage, rounded);
  // Only advice: without huge pages the memory works the same.
  if (p) madvise(p, rounded, MADV_HUGEPAGE);
  return p;
}

void* AllocateZeroedPages(std::size_t bytes, std::size_t& mapped) {
  mapped = 0;
  if (bytes >= static_cast<std::size_t>(-1) / 2 - kHugePage) return nullptr;
  // A fresh anonymous mapping is zero and untouched. Map one huge page more
  // than needed and trim both ends, so the block starts on a 2 MB boundary.
  const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  const std::size_t span = rounded + kHugePage;
  void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto base = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (base + kHugePage - 1) / kHugePage * kHugePage;
  if (aligned > base) munmap(raw, aligned - base);
  const std::uintptr_t end = aligned + rounded;
  if (base + span > end) munmap(reinterpret_cast<void*>(end), base + span - end);
  void* p = reinterpret_cast<void*>(aligned);
  // Only advice: without huge pages the memory works the same. A last
  // part smaller than a huge page stays on small pages, so that touching
  // its first bytes does not clear a whole 2 MB.
  madvise(p, bytes / kHugePage * kHugePage, MADV_HUGEPAGE);
  mapped = rounded;
  return p;
}

void ReleaseZeroedPages(void* p, std::size_t mapped) noexcept { munmap(p, mapped); }
#else
// Huge-page advice is Linux's: elsewhere the caller's malloc and calloc serve.
void* AllocateAligned(std::size_t) { return nullptr; }
void* AllocateZeroedPages(std::size_t, std::size_t& mapped) {
  mapped = 0;
  return nullptr;
}
void ReleaseZeroedPages(void*, std::size_t) noexcept {}
#endif

}  // namespace sys
