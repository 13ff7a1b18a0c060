// The series table beyond the analysis: 100 recordings of 30 minutes shaped
// like the demo (a reference and four units, about 1800 cycles of about 1 s,
// every unit bursting once per cycle), each analysed by the real phase
// analysis, then taken from the module (the batch's capture after each
// recording) and written as table, summary and JSON.
//
//   series_table_bench [--recordings N] [--minutes M] [--dir DIR] [--conditions]
//
// Target: capture and writing of about 900,000 rows in at most 2 s (wall).
// Wall and processor time are both reported; the analysis itself is timed
// apart and is not part of the target.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "channels/loaded.h"
#include "platform/runtime.h"
#include "platform/status_line.h"
#include "session/session_state.h"
#include "platform/paths.h"
#include "platform/scripted_runtime.h"
#include "channels/channels.h"
#include "files/abf_file.h"
#include "phase/phase.h"
#include "phase/series_table.h"
#include "settings/settings.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr float kMsPerSample = 0.1f;  // 10 kHz
constexpr int kSamplesPerCycle = 10000;
const char* const kUnits[] = {"PD", "LP", "PY", "IC", "VD"};

// Wall and processor seconds of a stretch of work.
struct Stopwatch {
  Clock::time_point wall = Clock::now();
  double cpu = Cpu();
  static double Cpu() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
  }
  double Wall() const { return std::chrono::duration<double>(Clock::now() - wall).count(); }
  double Processor() const { return Cpu() - cpu; }
};

// The reference and four units of one recording; the seed moves the cycles.
int BuildChannels(int samples, unsigned seed) {
  FreeResources();
  AllocRawChannels(5, 1);  // the analysis reads spike and burst times only
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> jitter(-0.06, 0.06);
  std::vector<int> cycleStarts;
  for (double t = 1000; t + 2 * kSamplesPerCycle < samples;) {
    cycleStarts.push_back(static_cast<int>(t));
    t += kSamplesPerCycle * (1.0 + jitter(rng));
  }
  int reference = -1;
  for (int k = 0; k < 5; ++k) {
    const double phase = 0.15 * k;
    const double duty = 0.2 + 0.03 * k;
    std::vector<int32_t> spikes, starts, ends;
    for (size_t c = 0; c + 1 < cycleStarts.size(); ++c) {
      const double period = cycleStarts[c + 1] - cycleStarts[c];
      const int start = cycleStarts[c] + static_cast<int>(phase * period);
      const int length = static_cast<int>(duty * period);
      const int n = 6 + (k + static_cast<int>(c)) % 7;
      for (int s = 0; s < n; ++s) spikes.push_back(start + s * length / (n - 1));
      starts.push_back(start);
      ends.push_back(start + length);
    }
    const int slot = AllocSpkChannel(0, static_cast<int>(spikes.size()));
    SetChanName(slot, kUnits[k]);
    std::copy(spikes.begin(), spikes.end(), GetChanSpkPtr(slot));
    AllocBstArrays(slot, static_cast<int>(starts.size()));
    std::copy(starts.begin(), starts.end(), GetChanBstStartsPtr(slot));
    std::copy(ends.begin(), ends.end(), GetChanBstEndsPtr(slot));
    if (k == 0) reference = slot;
  }
  return reference;
}

}  // namespace

int main(int argc, char** argv) {
  int recordings = 100;
  double minutes = 30;
  bool withConditions = false;
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--recordings" && i + 1 < argc) recordings = std::max(1, std::atoi(argv[++i]));
    else if (a == "--minutes" && i + 1 < argc) minutes = std::atof(argv[++i]);
    else if (a == "--dir" && i + 1 < argc) dir = argv[++i];
    else if (a == "--conditions") withConditions = true;
    else {
      std::fprintf(stderr,
                   "usage: series_table_bench [--recordings N] [--minutes M] [--dir DIR] "
                   "[--conditions]\n");
      return 2;
    }
  }
  const bool ownDir = dir.empty();
  if (ownDir)
    dir = (fs::temp_directory_path() / ("tarv-series-table-" + std::to_string(getpid()))).string();
  fs::create_directories(dir);

  rt::InstallScripted();  // a popup would abort: none is expected
  InitStatus();
  InitIniFile();
  SetIniSavePath(dir);
  InitFileModule();
  InitFinalModule();
  InitAnalysisModule();
  InitializeChannels();
  SetPhaseTrace(false);

  const int samples = static_cast<int>(minutes * 60 * 1000 / kMsPerSample);
  std::vector<series::RecordingResult> results(static_cast<size_t>(recordings));
  double analysisWall = 0, captureWall = 0, captureCpu = 0;
  for (int r = 0; r < recordings; ++r) {
    SetFileName((fs::path(dir) / paths::Format("rec_%03d.abf", r)).string());
    SetTimePerSample(kMsPerSample);
    SetSamplesPerChan(samples);
    // One after the other, 35 minutes apart, from 08:00 of 2024-01-15.
    const int start = 8 * 3600 + r * 35 * 60;
    SetStartDate(20240115 + start / 86400);
    SetStartTime(start % 86400);
    SetStartMsec(0);
    SetStartMillis(125);
    SetX1(0.0);
    SetX2(samples * kMsPerSample / 1000.0);
    const int reference = BuildChannels(samples, 11 + static_cast<unsigned>(r));
    Stopwatch analysis;
    if (RunFinalAnalysis(reference) != 1) {
      std::fprintf(stderr, "phase analysis failed\n");
      return 2;
    }
    analysisWall += analysis.Wall();
    Stopwatch capture;
    series::RecordingResult& result = results[static_cast<size_t>(r)];
    series::CaptureRecording(result);
    series::CaptureAnalysis(result);
    captureWall += capture.Wall();
    captureCpu += capture.Processor();
  }

  series::Conditions conditions;
  if (withConditions) {
    std::string text = "recording,temperature,drug\n";
    for (int r = 0; r < recordings; ++r)
      text += paths::Format("rec_%03d.abf,%d,\"saline, %d\"\n", r, 10 + r % 12, r);
    const std::string path = (fs::path(dir) / "conditions.csv").string();
    paths::AtomicTextWriter out;
    out.Open(path);
    out.WriteBytes(text);
    out.Commit();
    std::string error;
    if (!series::ReadConditions(path, conditions, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 2;
    }
  }

  const series::SeriesFiles files =
      series::SeriesFileNames((fs::path(dir) / "series.csv").string());
  series::RunInfo run;
  run.settingsPath = (fs::path(dir) / "Kelvoro.ini").string();
  run.commandLine = {"series_table_bench"};
  std::vector<std::string> warnings;
  std::string error;
  Stopwatch write;
  if (!series::WriteSeries(files, results, withConditions ? &conditions : nullptr, run, warnings,
                           error)) {
    std::fprintf(stderr, "cannot write %s\n", error.c_str());
    return 2;
  }
  const double writeWall = write.Wall(), writeCpu = write.Processor();

  size_t rows = 0;
  for (const auto& r : results) rows += r.rows.size();
  std::printf("%d recordings of %.0f minutes, 5 channels: %zu rows, table %.1f MB, summary %.1f kB\n",
              recordings, minutes, rows, static_cast<double>(fs::file_size(files.table)) / 1e6,
              static_cast<double>(fs::file_size(files.summary)) / 1e3);
  std::printf("  phase analyses (not part of the target): %.3f s wall\n", analysisWall);
  std::printf("  capture after each analysis:             %.3f s wall, %.3f s processor\n",
              captureWall, captureCpu);
  std::printf("  table, summary and JSON written:         %.3f s wall, %.3f s processor\n",
              writeWall, writeCpu);
  std::printf("  beyond the analysis:                     %.3f s wall (target 2 s)\n",
              captureWall + writeWall);
  if (ownDir) fs::remove_all(dir);
  return 0;
}
