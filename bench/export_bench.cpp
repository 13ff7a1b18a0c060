// Export tools on an 8-channel 10 kHz 30-minute recording, loaded once:
// exporting all 8 channels and 2 of 8 to ABF against `cp` of the recording in
// the same run, and decimating one channel to text at 1 ms intervals in MB of
// recording per second. The whole batch command (load included) is timed too.
// Times are the best of R runs, wall clock and user + system CPU.
//
//   export_bench [--minutes M] [--dir DIR] [--repeat R] [--keep]
//
// Targets: all 8 channels <= 1.5 x cp, 2 of 8 <= 0.5 x cp; decimation >= 100 MB
// of recording per second.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "channels/loaded.h"
#include "platform/runtime.h"
#include "platform/status_line.h"
#include "session/session_state.h"
#include "platform/scripted_runtime.h"
#include "channels/channels.h"
#include "export/decimate.h"
#include "export/export_abf.h"
#include "files/abf_file.h"
#include "settings/settings.h"
#include "tools/synth_abf.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// User + system seconds of this process and its finished children: on a
// machine shared with other work, less disturbed than the wall clock.
double CpuSeconds() {
  double total = 0;
  for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    rusage u{};
    getrusage(who, &u);
    total += static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
             static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  }
  return total;
}

struct Time {
  double wall = 1e30;
  double cpu = 1e30;
};

Time Best(int repeat, const std::function<void()>& before, const std::function<bool()>& fn) {
  Time best;
  for (int r = 0; r < repeat; ++r) {
    before();
    const double c0 = CpuSeconds();
    auto t0 = Clock::now();
    if (!fn()) {
      std::fprintf(stderr, "a measured step failed\n");
      std::exit(1);
    }
    best.wall = std::min(best.wall, std::chrono::duration<double>(Clock::now() - t0).count());
    best.cpu = std::min(best.cpu, CpuSeconds() - c0);
  }
  return best;
}

void Row(const char* what, const Time& t, const Time& cp, const char* target) {
  std::printf("%-28s wall %7.3f s (%.2f x cp)  cpu %7.3f s (%.2f x cp)  %s\n", what, t.wall,
              t.wall / cp.wall, t.cpu, t.cpu / cp.cpu, target);
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

}  // namespace

int main(int argc, char** argv) {
  double minutes = 30.0;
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
      std::fprintf(stderr, "usage: export_bench [--minutes M] [--dir DIR] [--repeat R] [--keep]\n");
      return 2;
    }
  }
  const bool ownDir = dir.empty();
  if (ownDir) dir = (fs::temp_directory_path() / ("tarv-export-bench-" + std::to_string(getpid()))).string();
  const fs::path out = fs::path(dir) / "out";
  fs::create_directories(out);
  const std::string recording = (fs::path(dir) / "bench.abf").string();
  synth::PatternConfig cfg;
  cfg.channels = 8;
  cfg.duration_s = minutes * 60.0;
  if (!fs::exists(recording) || !keep) {
    std::fprintf(stderr, "writing %s ...\n", recording.c_str());
    if (!synth::WriteSyntheticAbf(recording, cfg)) return 2;
  }
  const double fileMb = static_cast<double>(fs::file_size(recording)) / 1e6;

  rt::InstallScripted();
  InitStatus();
  InitIniFile();
  InitFileModule();
  InitializeChannels();
  SetIniSavePath(out.string());
  SetFileName(recording);
  if (LoadABFFile(0) != 1) return 2;
  DataLoadSuccess(1);

  const std::string copy = (out / "copy.abf").string();
  auto clean = [&] {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(out)) fs::remove(e.path(), ec);
    // Every step starts without dirty pages from the one before, which the
    // kernel would otherwise make it wait for.
    sync();
  };
  const std::string cpCmd = "cp " + Quote(recording) + " " + Quote(copy);
  const Time cp = Best(repeat, clean, [&] { return std::system(cpCmd.c_str()) == 0; });

  std::array<int, kExportRows> all{}, two{};
  for (int i = 0; i < 8; ++i) all[static_cast<size_t>(i)] = 1;
  two[0] = 1;
  two[5] = 1;
  const Time exportAll = Best(repeat, clean, [&] {
    ReadExportChoices(all, {});
    return DoExport(0) == 1;
  });
  const Time exportTwo = Best(repeat, clean, [&] {
    ReadExportChoices(two, {});
    return DoExport(0) == 1;
  });
  const int p = SamplesForInterval(0.001);
  const Time decimate = Best(repeat, clean, [&] { return DecimateFile(0, p, 0) == 1; });
  const double decMb = static_cast<double>(fs::file_size(DecimateFilePath(0))) / 1e6;

  // Whole processes, the load of the recording included: the batch command.
  const std::string batch = std::string(TARV_BATCH_EXE) + " --save-dir " + Quote(out.string());
  const std::string exportCmd = batch + " --export 0,1,2,3,4,5,6,7 " + Quote(recording) + " >/dev/null";
  const std::string decCmd = batch + " --decimate 0.001,0 " + Quote(recording) + " >/dev/null";
  const Time batchExport = Best(repeat, clean, [&] { return std::system(exportCmd.c_str()) == 0; });
  const Time batchDec = Best(repeat, clean, [&] { return std::system(decCmd.c_str()) == 0; });

  std::printf("recording: %.1f MB (8 channels, %.0f min, 10 kHz), best of %d\n", fileMb, minutes,
              repeat);
  std::printf("%-28s wall %7.3f s              cpu %7.3f s\n", "cp of the recording", cp.wall,
              cp.cpu);
  Row("export 8 of 8 channels", exportAll, cp, "(target <= 1.5 x cp)");
  Row("export 2 of 8 channels", exportTwo, cp, "(target <= 0.5 x cp)");
  std::printf("%-28s wall %7.3f s (%.0f MB/s)  cpu %7.3f s (%.0f MB/s)  (target >= 100 MB of "
              "recording/s; %.1f MB of text, p = %d)\n",
              "decimate 1 channel at 1 ms", decimate.wall, fileMb / decimate.wall, decimate.cpu,
              fileMb / decimate.cpu, decMb, p);
  Row("batch: load + export 8 of 8", batchExport, cp, "(whole process)");
  std::printf("%-28s wall %7.3f s (%.0f MB/s)  cpu %7.3f s (%.0f MB/s)  (whole process)\n",
              "batch: load + decimate", batchDec.wall, fileMb / batchDec.wall, batchDec.cpu,
              fileMb / batchDec.cpu);
  clean();
  if (ownDir && !keep) fs::remove_all(dir);
  return 0;
}
