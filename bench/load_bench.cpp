// Load speed and memory of the ABF reader: an 8-channel 10 kHz 30-minute
// recording, int16 and float32, against a bare sequential read of the same file
// (page cache warm). Each measurement runs in its own child process so its peak
// resident memory (VmHWM) is its own.
//
//   load_bench [--minutes M] [--dir DIR] [--repeat R] [--keep]
//
// Targets: int16 load <= 1.5 x bare read, float32 load <= 2 x bare read, peak
// memory < 1.15 x sample data + 50 MB.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "channels/loaded.h"
#include "platform/runtime.h"
#include "platform/status_line.h"
#include "session/session_state.h"
#include "platform/scripted_runtime.h"
#include "channels/channels.h"
#include "channels/sample_allocator.h"
#include "files/abf_file.h"
#include "settings/settings.h"
#include "tools/synth_abf.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kChannels = 8;

long StatusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const size_t len = std::strlen(field);
  while (std::getline(in, line))
    if (line.compare(0, len, field) == 0) return std::atol(line.c_str() + len + 1);
  return -1;
}

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Measure {
  double seconds = 0;
  double cpuSeconds = 0;  // user + system: less disturbed by other work on the machine
  long peakKb = 0;
  long startKb = 0;
  long hugeKb = 0;  // AnonHugePages after the timed part: memory held in huge pages
  int result = 0;
};

long SmapsKb(const char* field) {
  std::ifstream in("/proc/self/smaps_rollup");
  std::string line;
  const size_t len = std::strlen(field);
  while (std::getline(in, line))
    if (line.compare(0, len, field) == 0) return std::atol(line.c_str() + len + 1);
  return -1;
}

// Runs setup and then the timed fn in a child process; the child reports its
// time and memory through a pipe.
template <typename Setup, typename Fn>
Measure InChild(Setup setup, Fn fn) {
  int fds[2];
  if (pipe(fds) != 0) std::exit(2);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    Measure m;
    setup();
    m.startKb = StatusKb("VmRSS:");
    const double c0 = CpuSeconds();
    auto t0 = Clock::now();
    m.result = fn();
    m.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    m.cpuSeconds = CpuSeconds() - c0;
    m.peakKb = StatusKb("VmHWM:");
    m.hugeKb = SmapsKb("AnonHugePages:");
    ssize_t w = write(fds[1], &m, sizeof m);
    _exit(w == sizeof m ? 0 : 1);
  }
  close(fds[1]);
  Measure m;
  ssize_t r = read(fds[0], &m, sizeof m);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (r != sizeof m || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "child failed\n");
    std::exit(2);
  }
  return m;
}

// The bare read: the whole file into memory, one fresh buffer of its size
// read sequentially, as any reader that holds a recording must at least do.
// Returns a checksum so the read cannot be optimised away.
// With huge, the buffer comes from the allocator of the raw sample arrays, so
// both sides pay the same price for first touching fresh memory.
int BareRead(const std::string& path, bool huge) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return -1;
  const size_t size = static_cast<size_t>(fs::file_size(path));
  std::unique_ptr<unsigned char[]> plain;
  std::unique_ptr<void, void (*)(void*)> pages(nullptr, [](void* p) { channels_detail::FreeSamples(p); });
  unsigned char* buffer = nullptr;
  if (huge) {
    pages.reset(channels_detail::AllocateSamples(size));
    buffer = static_cast<unsigned char*>(pages.get());
  } else {
    plain = std::make_unique_for_overwrite<unsigned char[]>(size);
    buffer = plain.get();
  }
  size_t done = 0, got;
  while (done < size && (got = std::fread(buffer + done, 1, std::min<size_t>(size - done, 1 << 20), f)) > 0)
    done += got;
  std::fclose(f);
  unsigned sum = 0;
  for (size_t i = 4095; i < done; i += 4096) sum += buffer[i];
  return static_cast<int>(sum & 0x7fffffff);
}

// Streaming the file through one reused 1 MB buffer: the page cache's own
// speed, shown for comparison.
int StreamRead(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return -1;
  std::vector<unsigned char> buffer(1 << 20);
  unsigned sum = 0;
  size_t got;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) sum += buffer[got - 1];
  std::fclose(f);
  return static_cast<int>(sum & 0x7fffffff);
}

void StartModules() {
  rt::InstallScripted();  // a popup would abort: none is expected
  InitStatus();
  InitIniFile();
  InitFileModule();
  InitializeChannels();
}

// What the Channel table's allocation of the raw arrays costs by itself: the
// first touch of that much new memory, which no reader can avoid.
int AllocateOnly(int samplesPerChannel) {
  return AllocRawChannels(kChannels, samplesPerChannel);
}

int Load(const std::string& path) {
  SetFileName(path);
  return LoadABFFile(0);
}

struct Row {
  std::string what;
  double fileMb = 0;
  double sampleMb = 0;
  double readMs = 0;
  double streamMs = 0;
  double plainMs = 0;
  double loadMs = 0;
  double readCpuMs = 0;
  double loadCpuMs = 0;
  double allocMs = 0;
  double allocCpuMs = 0;
  double peakMb = 0;
  double baseMb = 0;
  double hugeMb = 0;  // of the load's memory, in huge pages
  double limitRatio = 0;
};

Row Run(const std::string& what, const std::string& path, int64_t sampleBytes, int repeat,
        double limitRatio) {
  StreamRead(path);  // warm the page cache
  StreamRead(path);
  Row row;
  row.what = what;
  row.fileMb = static_cast<double>(fs::file_size(path)) / 1e6;
  row.sampleMb = static_cast<double>(sampleBytes) / 1e6;
  row.limitRatio = limitRatio;
  row.readMs = row.plainMs = row.streamMs = row.loadMs = row.readCpuMs = row.loadCpuMs = row.allocMs = row.allocCpuMs = 1e30;
  const int samplesPerChannel = static_cast<int>(sampleBytes / 2 / kChannels);
  for (int i = 0; i < repeat; ++i) {
    Measure r = InChild([] {}, [&] { return BareRead(path, true); });
    Measure plain = InChild([] {}, [&] { return BareRead(path, false); });
    row.plainMs = std::min(row.plainMs, plain.seconds * 1e3);
    Measure st = InChild([] {}, [&] { return StreamRead(path); });
    row.streamMs = std::min(row.streamMs, st.seconds * 1e3);
    Measure l = InChild(StartModules, [&] { return Load(path); });
    Measure a = InChild(StartModules, [&] { return AllocateOnly(samplesPerChannel); });
    if (l.result != 1 || a.result != 1) {
      std::fprintf(stderr, "%s: load failed\n", what.c_str());
      std::exit(2);
    }
    row.readMs = std::min(row.readMs, r.seconds * 1e3);
    row.loadMs = std::min(row.loadMs, l.seconds * 1e3);
    row.readCpuMs = std::min(row.readCpuMs, r.cpuSeconds * 1e3);
    row.loadCpuMs = std::min(row.loadCpuMs, l.cpuSeconds * 1e3);
    row.allocMs = std::min(row.allocMs, a.seconds * 1e3);
    row.allocCpuMs = std::min(row.allocCpuMs, a.cpuSeconds * 1e3);
    row.peakMb = std::max(row.peakMb, static_cast<double>(l.peakKb) * 1024 / 1e6);
    row.hugeMb = static_cast<double>(l.hugeKb) * 1024 / 1e6;
    row.baseMb = static_cast<double>(l.startKb) * 1024 / 1e6;
  }
  return row;
}

}  // namespace

int main(int argc, char** argv) {
  double minutes = 30;
  int repeat = 3;
  bool keep = false;
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--minutes" && i + 1 < argc) minutes = std::atof(argv[++i]);
    else if (a == "--repeat" && i + 1 < argc) repeat = std::max(1, std::atoi(argv[++i]));
    else if (a == "--dir" && i + 1 < argc) dir = argv[++i];
    else if (a == "--keep") keep = true;
    else {
      std::fprintf(stderr, "usage: load_bench [--minutes M] [--dir DIR] [--repeat R] [--keep]\n");
      return 2;
    }
  }
  const bool ownDir = dir.empty();
  if (ownDir) dir = (fs::temp_directory_path() / ("tarv-load-bench-" + std::to_string(getpid()))).string();
  fs::create_directories(dir);

  synth::PatternConfig cfg;
  cfg.channels = kChannels;
  cfg.duration_s = minutes * 60.0;
  const std::string intPath = (fs::path(dir) / "bench_int16.abf").string();
  const std::string floatPath = (fs::path(dir) / "bench_float.abf").string();
  auto t0 = Clock::now();
  for (const auto& [path, isFloat] : {std::pair{intPath, false}, std::pair{floatPath, true}}) {
    if (fs::exists(path)) continue;
    cfg.is_float = isFloat;
    if (!synth::WriteSyntheticAbf(path, cfg)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 2;
    }
  }
  std::printf("recordings ready in %.1f s (%s)\n",
              std::chrono::duration<double>(Clock::now() - t0).count(), dir.c_str());

  const int64_t samples = static_cast<int64_t>(cfg.duration_s * 10000.0);
  const int64_t sampleBytes = samples * kChannels * 2;
  std::vector<Row> rows = {Run("int16", intPath, sampleBytes, repeat, 1.5),
                           Run("float32", floatPath, sampleBytes, repeat, 2.0)};

  // Best of the repeats. "cpu" is user + system time of the child, less
  // disturbed by other work on the machine than the wall clock. "alloc" is
  // AllocRawChannels alone (first touch of the raw arrays); "own" is the
  // reader's work beyond it: (load - alloc) / read.
  bool ok = true;
  std::printf("\n%-8s %8s %8s | %8s %8s %8s %6s %6s | %8s %8s %8s %6s %6s | %6s %8s %8s\n",
              "format", "file MB", "data MB", "read ms", "alloc ms", "load ms", "ratio", "own",
              "read cpu", "alloccpu", "load cpu", "ratio", "own", "target", "peak MB", "limit MB");
  for (const Row& r : rows) {
    std::printf("%-8s streaming the file through a 1 MB buffer: %.1f ms; into one plain "
                "(small-page) buffer: %.1f ms\n", r.what.c_str(), r.streamMs, r.plainMs);
    std::printf("%-8s after the load %.1f MB of the process are in huge pages (AnonHugePages), "
                "sample data %.1f MB\n", r.what.c_str(), r.hugeMb, r.sampleMb);
  }
  for (const Row& r : rows) {
    const double ratio = r.loadMs / r.readMs;
    const double own = (r.loadMs - r.allocMs) / r.readMs;
    const double cpuRatio = r.loadCpuMs / r.readCpuMs;
    const double cpuOwn = (r.loadCpuMs - r.allocCpuMs) / r.readCpuMs;
    const double limitMb = 1.15 * r.sampleMb + 50.0;
    const bool pass = ratio <= r.limitRatio && r.peakMb < limitMb;
    ok = ok && pass;
    std::printf(
        "%-8s %8.1f %8.1f | %8.1f %8.1f %8.1f %6.2f %6.2f | %8.1f %8.1f %8.1f %6.2f %6.2f | %5.1fx "
        "%8.1f %8.1f  %s\n",
        r.what.c_str(), r.fileMb, r.sampleMb, r.readMs, r.allocMs, r.loadMs, ratio, own,
        r.readCpuMs, r.allocCpuMs, r.loadCpuMs, cpuRatio, cpuOwn, r.limitRatio, r.peakMb, limitMb,
        pass ? "ok" : "MISSED");
  }
  if (ownDir && !keep) fs::remove_all(dir);
  return ok ? 0 : 1;
}
