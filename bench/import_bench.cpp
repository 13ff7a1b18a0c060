// Load speed and memory of the other readers, each measurement in its own
// child process (page cache warm) so its time and peak memory are its own:
//   - an 8-channel 10 kHz SCP recording against the ABF recording of the same
//     shape (target: SCP <= 1.2 x ABF);
//   - the same recording as text (about 1 GB), loaded through the
//     intermediate file (target: >= 200 MB of text per second on one core,
//     peak memory < 1.3 x sample data + 50 MB);
//   - 16 spike files of 100,000 times each, imported together (target < 0.5 s).
//
//   import_bench [--minutes M] [--dir DIR] [--repeat R] [--keep] [--only scp|text|spikes]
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

#include "platform/runtime.h"
#include "platform/scripted_runtime.h"
#include "app/startup.h"
#include "channels/channels.h"
#include "files/abf_file.h"
#include "files/scp_file.h"
#include "files/spike_import.h"
#include "session/spike_file_import.h"
#include "files/text_file.h"
#include "tools/synth_abf.h"
#include "tools/synth_formats.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kChannels = 8;

// Returns the number after the first /proc/self/status line that starts with field, or -1 if no
// line matches. The number is read past the field and one separator character, and atol skips the
// remaining blanks and stops at " kB": "VmHWM:\t  123456 kB" gives 123456.
long StatusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const size_t len = std::strlen(field);
  while (std::getline(in, line))
    if (line.compare(0, len, field) == 0) return std::atol(line.c_str() + len + 1);
  return -1;
}

// Counts user + system seconds of this process only, because the measured work runs inside the
// child that calls it.
double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Travels from child to parent as raw bytes through a pipe, so it must stay trivially copyable: no
// strings, containers or pointers. startKb is resident memory before the timed call and peakKb the
// high-water mark after it.
struct Measure {
  double seconds = 0;
  double cpuSeconds = 0;
  long peakKb = 0;
  long startKb = 0;
  int result = 0;
};

// Because the child exits with _exit, the forked copy runs no static destructors or exit handlers.
// Each measurement gets its own process, so its peak is not raised by earlier runs. A short read,
// a nonzero exit status or death by a signal ends the whole benchmark with status 2.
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
    ssize_t w = write(fds[1], &m, sizeof m);
    _exit(w == sizeof m ? 0 : 1);
  }
  // The parent closes its write end so that read returns at end of file if the child dies before
  // writing, instead of blocking forever.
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

// Reads the file in 1 MB chunks and discards them, so later loads find it in the page cache. The
// gcount test also counts the last short chunk, whose read reports failure.
void Warm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> buffer(1 << 20);
  while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
  }
}

// The text loader's rate question answered with 10 kHz.
class BenchRuntime : public rt::ScriptedRuntime {
 public:
  // The message and title are ignored, so any prompt at all receives this answer.
  int PromptPopup(const std::string&, const std::string&, std::string& answer, int) override {
    answer = "10000";
    return 1;
  }
};

// Set to an absolute path by main before any fork; children inherit it.
std::string g_workDir;

// Runs in each child before the clock starts, so installing the runtime and initialising modules
// are not timed. Changing directory here leaves the parent's directory as it was.
void StartModules() {
  // The intermediate file goes to the program directory, the current one.
  fs::current_path(g_workDir);
  rt::Install(std::make_unique<BenchRuntime>());
  InitModules();
}

// Takes the fastest run by wall time but the largest peak over all runs: runs (1.0 s, 500 MB) and
// (0.8 s, 450 MB) give 0.8 s with 500 MB. all must not be empty.
Measure Best(const std::vector<Measure>& all) {
  Measure best = all.front();
  for (const Measure& m : all) {
    if (m.seconds < best.seconds) {
      const long peak = std::max(best.peakKb, m.peakKb);
      best = m;
      best.peakKb = peak;
    }
    best.peakKb = std::max(best.peakKb, m.peakKb);
  }
  return best;
}

// Each run starts from a fresh child; any result other than 1 aborts with status 2.
template <typename Fn>
Measure Repeat(int repeat, Fn fn) {
  std::vector<Measure> all;
  for (int i = 0; i < repeat; ++i) {
    all.push_back(InChild(StartModules, fn));
    if (all.back().result != 1) {
      std::fprintf(stderr, "load failed\n");
      std::exit(2);
    }
  }
  return Best(all);
}

}  // namespace

int main(int argc, char** argv) {
  double minutes = 30;
  int repeat = 3;
  bool keep = false;
  std::string dir, only;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--minutes" && i + 1 < argc) minutes = std::atof(argv[++i]);
    else if (a == "--repeat" && i + 1 < argc) repeat = std::max(1, std::atoi(argv[++i]));
    else if (a == "--dir" && i + 1 < argc) dir = argv[++i];
    else if (a == "--keep") keep = true;
    else if (a == "--only" && i + 1 < argc) only = argv[++i];
    else {
      std::fprintf(stderr, "usage: import_bench [--minutes M] [--dir DIR] [--repeat R] [--keep]\n");
      return 2;
    }
  }
  // Without --dir, a temporary directory named after the process id is used and removed at the end
  // unless --keep is given.
  const bool ownDir = dir.empty();
  if (ownDir) dir = (fs::temp_directory_path() / ("tarv-import-bench-" + std::to_string(getpid()))).string();
  fs::create_directories(dir);
  g_workDir = fs::absolute(dir).string();

  synth::PatternConfig cfg;
  cfg.channels = kChannels;
  cfg.duration_s = minutes * 60.0;
  const std::string abf = (fs::path(dir) / "bench.abf").string();
  const std::string scp = (fs::path(dir) / "bench.scp").string();
  const std::string txt = (fs::path(dir) / "bench.tap").string();
  auto t0 = Clock::now();
  // An existing file is used as it stands, so a kept directory skips writing; its length is then
  // whatever the run that wrote it chose.
  if (!fs::exists(abf) && !synth::WriteSyntheticAbf(abf, cfg)) return 2;
  if (!fs::exists(scp) && !synth::WriteSyntheticScp(scp, cfg, 734)) return 2;
  // Fixed-width columns, as many tools export them: about 1 GB for 30 minutes.
  synth::TextOptions textOptions;
  textOptions.width = 6;
  if (!fs::exists(txt) && !synth::WriteSyntheticText(txt, cfg, textOptions)) return 2;
  std::vector<std::string> spikeFiles;
  for (int f = 0; f < 16; ++f) {
    std::vector<int32_t> samples;
    int32_t s = 0;
    // Each step is 5 + (k*7919 + f*31) % 170, from 5 to 174, so the times strictly increase. For f
    // = 0, k = 0 gives 5 and k = 1 gives 5 + 99 = 104, making the time 109.
    for (int k = 0; k < 100000; ++k) samples.push_back(s += 5 + (k * 7919 + f * 31) % 170);
    const std::string path = (fs::path(dir) / ("bench" + std::to_string(f) + ".spk.txt")).string();
    if (!fs::exists(path) && !synth::WriteSpikeFile(path, "bench", samples, 0.1f, s)) return 2;
    spikeFiles.push_back(path);
  }
  std::printf("files ready in %.1f s (%s)\n", std::chrono::duration<double>(Clock::now() - t0).count(),
              dir.c_str());

  // With 2 bytes per sample over 8 channels, 30 minutes give 18,000,000 × 8 × 2 = 288 MB.
  const int64_t samples = static_cast<int64_t>(cfg.duration_s * 10000.0);
  const double sampleMb = static_cast<double>(samples * kChannels * 2) / 1e6;
  const double textMb = static_cast<double>(fs::file_size(txt)) / 1e6;
  bool ok = true;

  // Reads each recording twice and each spike file once in the parent, so every child starts with
  // a warm cache.
  for (const auto& p : {abf, scp, txt}) Warm(p), Warm(p);
  for (const auto& p : spikeFiles) Warm(p);

  // Builds a closure that holds the path and loader by value, so each forked child calls its own
  // copy.
  auto load = [](const std::string& path, int (*loader)(int)) {
    return [path, loader] {
      SetFileName(path);
      return loader(0);
    };
  };
  if (only.empty() || only == "scp") {
    const Measure a = Repeat(repeat, load(abf, &LoadABFFile));
    const Measure s = Repeat(repeat, load(scp, &LoadSCPFile));
    const double ratio = s.seconds / a.seconds;
    const bool scpOk = ratio <= 1.2;
    ok = ok && scpOk;
    std::printf("\nSCP against ABF, %d channels, %.0f min at 10 kHz (%.1f MB of samples), best of %d:\n",
                kChannels, minutes, sampleMb, repeat);
    std::printf("  ABF load %8.1f ms (cpu %8.1f ms), peak %7.1f MB\n", a.seconds * 1e3, a.cpuSeconds * 1e3,
                a.peakKb / 1024.0 * 1.048576);
    std::printf("  SCP load %8.1f ms (cpu %8.1f ms), peak %7.1f MB\n", s.seconds * 1e3, s.cpuSeconds * 1e3,
                s.peakKb / 1024.0 * 1.048576);
    std::printf("  SCP / ABF %.2f (cpu %.2f), target <= 1.2: %s\n", ratio, s.cpuSeconds / a.cpuSeconds,
                scpOk ? "ok" : "MISSED");
  }

  if (only.empty() || only == "text") {
    // Makes at most two runs, since each one parses the whole text file.
    const Measure t = Repeat(std::min(repeat, 2), load(txt, &LoadTextFile));
    const double rate = textMb / t.seconds;
    const double cpuRate = textMb / t.cpuSeconds;
    // The raw channels hold twice the rows (the second half zero): that is the
    // sample data of a text load.
    const double channelMb = 2 * sampleMb;
    const double peakMb = t.peakKb / 1024.0 * 1.048576;
    // For 30 minutes, channelMb is 576, so the limit is 1.3 × 576 + 50 = 798.8 MB.
    const double limitMb = 1.3 * channelMb + 50.0;
    // Both the rate and the peak must pass.
    const bool textOk = rate >= 200.0 && peakMb < limitMb;
    ok = ok && textOk;
    std::printf("\nText recording, %.1f MB of text, best of %d:\n", textMb, std::min(repeat, 2));
    std::printf("  load %8.1f ms (cpu %8.1f ms): %.0f MB/s (cpu %.0f MB/s), target >= 200: %s\n",
                t.seconds * 1e3, t.cpuSeconds * 1e3, rate, cpuRate, rate >= 200.0 ? "ok" : "MISSED");
    std::printf("  peak %.1f MB; raw channels %.1f MB (recorded samples %.1f MB); limit 1.3 x %.1f + 50 = %.1f MB: %s\n",
                peakMb, channelMb, sampleMb, channelMb, limitMb, peakMb < limitMb ? "ok" : "MISSED");
  }

  if (only.empty() || only == "spikes") {
    // Captures the list by reference; the forked child reads its own copy.
    const Measure k = Repeat(repeat, [&spikeFiles] { return ImportSpikeFiles(spikeFiles); });
    const bool spikeOk = k.seconds < 0.5;
    ok = ok && spikeOk;
    std::printf("\nSpike files, 16 x 100000 times, best of %d:\n", repeat);
    std::printf("  import %8.1f ms (cpu %8.1f ms), target < 500 ms: %s\n", k.seconds * 1e3, k.cpuSeconds * 1e3,
                spikeOk ? "ok" : "MISSED");
  }

  if (ownDir && !keep) fs::remove_all(dir);
  // Returns 1 when a checked target was missed; setup failures have already returned 2.
  return ok ? 0 : 1;
}
