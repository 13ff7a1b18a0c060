// Phase analysis of a 30-minute, 8-channel set of spike channels shaped like
// the demo recording (about 1800 cycles of about 1 s, every channel bursting
// once per cycle at its own phase), built in memory; against the load of the
// 8-channel 30-minute 10 kHz ABF recording it would come from.
//
//   phase_bench [--minutes M] [--dir DIR] [--repeat R] [--no-load]
//
// Target: the analysis (with its statistics and results files) under 1 % of
// the load time.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "analysis/analysis.h"
#include "channels/loaded.h"
#include "platform/runtime.h"
#include "platform/status_line.h"
#include "session/session_state.h"
#include "platform/scripted_runtime.h"
#include "channels/channels.h"
#include "files/abf_file.h"
#include "phase/phase.h"
#include "phase/report.h"
#include "settings/settings.h"
#include "tools/synth_abf.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kChannels = 8;
constexpr float kMsPerSample = 0.1f;  // 10 kHz
// At 0.1 ms per sample, 10000 samples make a nominal 1 s cycle.
constexpr int kSamplesPerCycle = 10000;

double Seconds(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Spike channels 0..7 (slots after the raw channels), channel 0 the reference.
// Each cycle jitters by up to 6 %, well inside the cycle checks' limits.
int BuildChannels(int samples) {
  // Fixed seed, so every run builds the same cycle lengths.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> jitter(-0.06, 0.06);
  std::vector<int> cycleStarts;
  // Cycles start at sample 1000, and each start advances by 9400 to 10600 samples. Starts stop
  // while two nominal cycles still fit, so 30 minutes (18,000,000 samples) gives about 1800 of
  // them.
  for (double t = 1000; t + 2 * kSamplesPerCycle < samples;) {
    cycleStarts.push_back(static_cast<int>(t));
    t += kSamplesPerCycle * (1.0 + jitter(rng));
  }
  AllocRawChannels(kChannels, 1);  // the analysis reads spike and burst times only
  int reference = -1;
  for (int k = 0; k < kChannels; ++k) {
    // Channel k bursts at 0.11 k of the cycle for 0.2 + 0.02 k of it. Channel 7 starts at 0.77 and
    // lasts 0.34, so its burst runs past the next cycle's start.
    const double phase = 0.11 * k;
    const double duty = 0.2 + 0.02 * k;
    std::vector<int32_t> spikes, starts, ends;
    // Only cycles with a following start get bursts, so each channel has one burst fewer than
    // there are starts.
    for (size_t c = 0; c + 1 < cycleStarts.size(); ++c) {
      const double period = cycleStarts[c + 1] - cycleStarts[c];
      const int start = cycleStarts[c] + static_cast<int>(phase * period);
      const int length = static_cast<int>(duty * period);
      // Bursts hold 8 to 14 spikes, varying by channel and cycle. They are spread from start to
      // start + length inclusive: with n 8 and length 2000, the spikes fall every 285 or 286
      // samples, the last exactly at 2000.
      const int n = 8 + (k + static_cast<int>(c)) % 7;
      for (int s = 0; s < n; ++s) spikes.push_back(start + s * length / (n - 1));
      starts.push_back(start);
      ends.push_back(start + length);
    }
    const int slot = AllocSpkChannel(k, static_cast<int>(spikes.size()));
    SetChanName(slot, paths::Format("U%d", k));
    std::copy(spikes.begin(), spikes.end(), GetChanSpkPtr(slot));
    AllocBstArrays(slot, static_cast<int>(starts.size()));
    std::copy(starts.begin(), starts.end(), GetChanBstStartsPtr(slot));
    std::copy(ends.begin(), ends.end(), GetChanBstEndsPtr(slot));
    if (k == 0) reference = slot;
  }
  return reference;
}

// Standard output (one trace line per cycle) goes to /dev/null while timing.
class QuietStdout {
 public:
  // Flushing first sends pending output to the real standard output. dup keeps fd 1 so the
  // destructor can flush the trace lines into /dev/null and put it back.
  QuietStdout() {
    std::fflush(stdout);
    saved_ = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
  }
  ~QuietStdout() {
    std::fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
  }

 private:
  int saved_ = -1;
};

// Reads the whole file in 1 MiB chunks. It adds the last byte of each chunk so the reads have a
// use, and returns -1 if the file cannot be opened.
int BareRead(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return -1;
  std::vector<unsigned char> buffer(1 << 20);
  unsigned sum = 0;
  size_t got;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) sum += buffer[got - 1];
  std::fclose(f);
  return static_cast<int>(sum & 0x7fffffff);
}

}  // namespace

int main(int argc, char** argv) {
  double minutes = 30;
  int repeat = 5;
  bool load = true;
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--minutes" && i + 1 < argc) minutes = std::atof(argv[++i]);
    else if (a == "--repeat" && i + 1 < argc) repeat = std::max(1, std::atoi(argv[++i]));
    else if (a == "--dir" && i + 1 < argc) dir = argv[++i];
    else if (a == "--no-load") load = false;
    else {
      std::fprintf(stderr, "usage: phase_bench [--minutes M] [--dir DIR] [--repeat R] [--no-load]\n");
      return 2;
    }
  }
  const bool ownDir = dir.empty();
  // A directory per process id, removed at the two normal exits only when it was created here.
  if (ownDir) dir = (fs::temp_directory_path() / ("tarv-phase-bench-" + std::to_string(getpid()))).string();
  fs::create_directories(dir);

  rt::InstallScripted();  // a popup would abort: none is expected
  InitStatus();
  InitIniFile();
  SetIniSavePath(dir);
  InitFileModule();
  InitFinalModule();
  InitAnalysisModule();
  InitializeChannels();

  // 30 minutes gives 30 × 60 × 1000 / 0.1 = 18,000,000 samples, and X2 becomes 1800 s.
  const int samples = static_cast<int>(minutes * 60 * 1000 / kMsPerSample);
  SetFileName((fs::path(dir) / "bench.abf").string());
  SetTimePerSample(kMsPerSample);
  SetSamplesPerChan(samples);
  SetX1(0.0);
  SetX2(samples * kMsPerSample / 1000.0);
  const int reference = BuildChannels(samples);

  // Only the fastest of the repeated runs counts, for the analysis and the files separately.
  double analysisS = 1e30, filesS = 1e30;
  for (int r = 0; r < repeat; ++r) {
    int result;
    auto t0 = Clock::now();
    {
      QuietStdout quiet;
      result = RunFinalAnalysis(reference);
    }
    analysisS = std::min(analysisS, Seconds(t0));
    if (result != 1) {
      std::fprintf(stderr, "phase analysis failed (%d)\n", result);
      return 2;
    }
    t0 = Clock::now();
    const std::string sta = (fs::path(dir) / "bench.sta.txt").string();
    SetResultsPath(sta);
    if (!WriteStatisticsFile(sta) || !WriteResultsFile()) {
      std::fprintf(stderr, "cannot write the files\n");
      return 2;
    }
    filesS = std::min(filesS, Seconds(t0));
  }
  int skipped = 0;
  // Each cycle's skip flag is added as a count of skipped cycles.
  for (int c = 0; c < GetNumOfBursts(); ++c) skipped += GetSkipFlag(c);
  std::printf("phase analysis: %d cycles (%d skipped), %d channels, %d bursts used in all\n",
              GetNumOfBursts(), skipped, GetNumPhaseRecords(), [] {
                int n = 0;
                for (int r = 0; r < GetNumPhaseRecords(); ++r) n += GetPhaseResult(r).burstsUsed;
                return n;
              }());
  std::printf("  analysis %.3f ms, statistics and results files %.3f ms (best of %d)\n",
              analysisS * 1e3, filesS * 1e3, repeat);

  if (!load) {
    if (ownDir) fs::remove_all(dir);
    return 0;
  }
  synth::PatternConfig cfg;
  cfg.channels = kChannels;
  cfg.duration_s = minutes * 60.0;
  const std::string abf = (fs::path(dir) / "bench_int16.abf").string();
  auto t0 = Clock::now();
  // An existing recording in the directory is reused, so the time printed then covers no writing.
  if (!fs::exists(abf) && !synth::WriteSyntheticAbf(abf, cfg)) {
    std::fprintf(stderr, "cannot write %s\n", abf.c_str());
    return 2;
  }
  std::printf("recording ready in %.1f s (%.1f MB)\n", Seconds(t0),
              static_cast<double>(fs::file_size(abf)) / 1e6);
  // After this warm-up read, three rounds each time a bare read and a full LoadABFFile, keeping
  // the fastest of each.
  BareRead(abf);  // warm the page cache
  double readS = 1e30, loadS = 1e30;
  for (int r = 0; r < 3; ++r) {
    t0 = Clock::now();
    BareRead(abf);
    readS = std::min(readS, Seconds(t0));
    SetFileName(abf);
    t0 = Clock::now();
    if (LoadABFFile(0) != 1) {
      std::fprintf(stderr, "load failed\n");
      return 2;
    }
    loadS = std::min(loadS, Seconds(t0));
  }
  const double total = analysisS + filesS;
  std::printf("  bare read %.1f ms, LoadABFFile %.1f ms\n", readS * 1e3, loadS * 1e3);
  std::printf("  analysis + files = %.3f %% of the load (target < 1 %%): %s\n", 100 * total / loadS,
              total < 0.01 * loadS ? "ok" : "MISSED");
  if (ownDir) fs::remove_all(dir);
  // Exit status 1 when the analysis and files took 1 % of the load time or more.
  return total < 0.01 * loadS ? 0 : 1;
}
