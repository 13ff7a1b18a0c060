// read_fresh FILE: reads a whole file into one fresh buffer (2 MB aligned and
// advised for huge pages where the system has them), as the least any reader
// holding a recording in memory must do. The yardstick of abf_process_bench.
// Prints a checksum and the huge-page memory the process holds.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#if defined(__linux__)
#include <sys/mman.h>
#endif

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: read_fresh FILE\n");
    return 2;
  }
  std::FILE* f = std::fopen(argv[1], "rb");
  if (!f || std::fseek(f, 0, SEEK_END) != 0) return 1;
  const long end = std::ftell(f);
  if (end < 0 || std::fseek(f, 0, SEEK_SET) != 0) return 1;
  const size_t size = static_cast<size_t>(end);
  constexpr size_t kHuge = size_t(2) << 20;
  const size_t rounded = (size + kHuge - 1) / kHuge * kHuge;
  auto* buffer = static_cast<unsigned char*>(std::aligned_alloc(kHuge, rounded ? rounded : kHuge));
  if (!buffer) return 1;
#if defined(__linux__)
  madvise(buffer, rounded, MADV_HUGEPAGE);
#endif
  size_t done = 0;
  while (done < size) {
    const size_t got = std::fread(buffer + done, 1, size - done, f);
    if (got == 0) return 1;
    done += got;
  }
  std::fclose(f);
  unsigned sum = 0;
  for (size_t i = 4095; i < done; i += 4096) sum += buffer[i];
  long hugeKb = 0;
  std::ifstream smaps("/proc/self/smaps_rollup");
  for (std::string line; std::getline(smaps, line);)
    if (line.rfind("AnonHugePages:", 0) == 0) hugeKb = std::atol(line.c_str() + 14);
  std::printf("%zu bytes, checksum %u, AnonHugePages %ld kB\n", done, sum, hugeKb);
  std::free(buffer);
  return 0;
}
