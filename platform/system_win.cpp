#include "platform/system.h"

#include <cstdlib>
#include <limits>

#include <io.h>
#include <process.h>

namespace sys {

long ProcessId() { return static_cast<long>(_getpid()); }

std::string HostName() {
  const char* host = std::getenv("COMPUTERNAME");
  return host ? std::string(host) : std::string();
}

bool StderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

bool SyncFile(std::FILE* f) { return _commit(_fileno(f)) == 0; }

std::tm LocalTime(std::time_t t) {
  std::tm local{};
  localtime_s(&local, &t);
  return local;
}

bool SeekTo(std::FILE* f, std::uint64_t offset) {
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<long long>::max())) return false;
  return _fseeki64(f, static_cast<long long>(offset), SEEK_SET) == 0;
}

// A mapped view would keep the recording from being renamed or deleted while
// it is open; the stream reader gives the same values.
bool MapFileRange(std::FILE*, std::uint64_t, std::uint64_t, void*&, std::uint64_t&,
                  const unsigned char*&) {
  return false;
}

void UnmapFileRange(void*, std::uint64_t) {}

void* AllocateAligned(std::size_t) { return nullptr; }

void* AllocateZeroedPages(std::size_t, std::size_t& mapped) {
  mapped = 0;
  return nullptr;
}

void ReleaseZeroedPages(void*, std::size_t) noexcept {}

}  // namespace sys
