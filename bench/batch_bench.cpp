// The batch command on an 8-channel 10 kHz 30-minute recording with every
// channel set up: load, extraction and saving, against the same command
// loading the recording alone (--info). Each run is its own process; its
// peak resident memory comes from wait4.
//
//   batch_bench [--minutes M] [--dir DIR] [--repeat R] [--keep]
//
// Targets: the whole run <= 3 x the load alone; peak memory < 1.3 x sample
// data + 50 MB.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/synth_abf.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The channel count also sets the sample-data size that the memory target is measured against.
constexpr int kChannels = 8;

// One batch run: wall and processor seconds, peak resident memory in MB, and the exit status (-1
// when the child did not exit normally).
struct Measure {
  double seconds = 0;
  double cpuSeconds = 0;
  double peakMb = 0;
  int status = -1;
};

// Runs the batch command with args, output thrown away.
Measure RunBatch(const std::vector<std::string>& args) {
  // execv takes writable char* pointers ending in a null; the local copies keep the strings alive
  // while argv points into them.
  std::vector<char*> argv;
  std::string exe = TARV_BATCH_EXE;
  argv.push_back(exe.data());
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  auto t0 = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    // In the child, standard output and error go to /dev/null so the command's printing stays out
    // of the bench output; if /dev/null cannot be opened, the output is left as it is.
    std::FILE* null = std::fopen("/dev/null", "w");
    if (null) {
      dup2(fileno(null), 1);
      dup2(fileno(null), 2);
    }
    execv(exe.c_str(), argv.data());
    // Reached only when execv fails; _exit leaves the parent's copied stdio buffers and exit
    // handlers alone.
    _exit(127);
  }
  int status = 0;
  rusage use{};
  // wait4 reports this child's own resource use, so processor time and peak memory belong to this
  // one run.
  wait4(pid, &status, 0, &use);
  Measure m;
  m.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  // Seconds and microseconds are summed separately: 1 s 600000 us user plus 0 s 500000 us system
  // gives 1 + 1.1 = 2.1 s.
  m.cpuSeconds = static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
                 static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
  m.peakMb = static_cast<double>(use.ru_maxrss) * 1024 / 1e6;  // ru_maxrss is in KiB
  m.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return m;
}

// A settings file that sets every channel up: thresholds between the peak
// heights of the channel's units (largest first, at most three), one region
// per threshold.
std::string Settings(const synth::GeneratedTruth& truth, const std::string& saveDir) {
  std::ostringstream s;
  s << "[Directories]\nSaveDir = " << saveDir << "\n";
  for (size_t c = 0; c < truth.channels.size(); ++c) {
    const auto& units = truth.channels[c].units;
    std::vector<int> thresholds;
    // Each threshold is the midpoint between this unit's smallest peak and the next smaller unit's
    // largest peak, with 4 x the noise level below the last unit; min_peak 900 and a next max_peak
    // of 500 give 700.
    for (size_t u = 0; u < units.size() && u < 3; ++u) {
      float below = u + 1 < units.size() ? units[u + 1].max_peak : 4 * truth.noise_sd;
      thresholds.push_back(static_cast<int>((units[u].min_peak + std::max(below, 0.0f)) / 2));
    }
    if (thresholds.empty()) thresholds.push_back(static_cast<int>(6 * truth.noise_sd));
    s << "[Channel " << c << "]\nNumThresholds = " << thresholds.size() << "\nThresholds =";
    // Three threshold fields padded with 0 and four region fields padded with -1: two thresholds
    // write "Thresholds = t1 t2 0" and "Regions = 1 2 -1 -1".
    for (size_t i = 0; i < 3; ++i) s << ' ' << (i < thresholds.size() ? thresholds[i] : 0);
    s << "\nRegions =";
    for (size_t i = 0; i < 4; ++i) s << ' ' << (i < thresholds.size() ? static_cast<int>(i) + 1 : -1);
    s << "\n";
    for (size_t i = 0; i < thresholds.size(); ++i) s << "ChildernNames = U" << i + 1 << " \n";
  }
  return s.str();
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
      std::fprintf(stderr, "usage: batch_bench [--minutes M] [--dir DIR] [--repeat R] [--keep]\n");
      return 2;
    }
  }
  const bool ownDir = dir.empty();
  if (ownDir) dir = (fs::temp_directory_path() / ("tarv-batch-bench-" + std::to_string(getpid()))).string();
  fs::create_directories(fs::path(dir) / "out");
  const std::string recording = (fs::path(dir) / "bench.abf").string();
  const std::string settings = (fs::path(dir) / "bench.ini").string();

  synth::PatternConfig cfg;
  cfg.channels = kChannels;
  cfg.duration_s = minutes * 60.0;
  synth::GeneratedTruth truth;
  // An existing recording is reused only with --keep; its truth is then rebuilt by PatternSynth
  // from the same configuration instead of rewriting the file.
  if (!fs::exists(recording) || !keep) {
    std::fprintf(stderr, "writing %s ...\n", recording.c_str());
    if (!synth::WriteSyntheticAbf(recording, cfg, &truth)) return 2;
  } else {
    synth::PatternSynth synth(cfg);
    truth = synth.truth();
  }
  {
    std::ofstream out(settings, std::ios::binary);
    out << Settings(truth, (fs::path(dir) / "out").string());
  }

  // Samples are 2 bytes each, so 18,000,000 samples per channel x 8 channels give 288 MB.
  const double sampleMb = static_cast<double>(truth.samples_per_channel) * kChannels * 2 / 1e6;
  // Times start high and keep the minimum over the repeats; peak memory keeps the maximum.
  Measure load{1e30, 1e30, 0, 0}, full{1e30, 1e30, 0, 0};
  int fullStatus = 0;
  for (int i = 0; i < repeat; ++i) {
    Measure l = RunBatch({"--settings", settings, "--info", recording});
    Measure f = RunBatch({"--settings", settings, recording});
    // A failed run keeps the larger of the two statuses, and the program then ends with 1.
    if (l.status != 0 || f.status != 0) fullStatus = std::max(l.status, f.status);
    load.seconds = std::min(load.seconds, l.seconds);
    load.cpuSeconds = std::min(load.cpuSeconds, l.cpuSeconds);
    load.peakMb = std::max(load.peakMb, l.peakMb);
    full.seconds = std::min(full.seconds, f.seconds);
    full.cpuSeconds = std::min(full.cpuSeconds, f.cpuSeconds);
    full.peakMb = std::max(full.peakMb, f.peakMb);
  }
  int spikeFiles = 0;
  for (const auto& e : fs::directory_iterator(fs::path(dir) / "out"))
    if (e.path().string().find(".spk.txt") != std::string::npos) ++spikeFiles;

  const double ratio = full.seconds / load.seconds;
  // 288 MB of samples gives a limit of 1.3 x 288 + 50 = 424.4 MB.
  const double limitMb = 1.3 * sampleMb + 50;
  std::printf("recording: %d channels, %.0f min, %d samples per channel, sample data %.1f MB\n",
              kChannels, minutes, truth.samples_per_channel, sampleMb);
  std::printf("load alone (--info):   %8.0f ms wall  %8.0f ms cpu  peak %7.1f MB\n",
              load.seconds * 1e3, load.cpuSeconds * 1e3, load.peakMb);
  std::printf("load+extract+save:     %8.0f ms wall  %8.0f ms cpu  peak %7.1f MB  (%d spike files)\n",
              full.seconds * 1e3, full.cpuSeconds * 1e3, full.peakMb, spikeFiles);
  std::printf("time ratio %.2f (target <= 3.00): %s\n", ratio, ratio <= 3.0 ? "ok" : "OVER");
  std::printf("peak %.1f MB (target < %.1f MB = 1.3 x data + 50): %s\n", full.peakMb, limitMb,
              full.peakMb < limitMb ? "ok" : "OVER");
  if (fullStatus != 0) std::printf("a batch run ended with status %d\n", fullStatus);

  // The error_code overload keeps a failed removal from throwing; a given --dir or --keep leaves
  // the files in place.
  if (ownDir && !keep) {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  return fullStatus == 0 ? 0 : 1;
}
