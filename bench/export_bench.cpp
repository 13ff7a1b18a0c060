// Export tools on an 8-channel 10 kHz 30-minute recording, loaded once:
// exporting all 8 channels and 2 of 8 to ABF against `cp` of the recording in
// the same run, and decimating one channel to text at 1 ms intervals in MB of
// recording per second. The whole batch command (load included) is timed too.
//
//   export_bench [--minutes M] [--dir DIR] [--repeat R] [--keep]
//
// Targets: all 8 channels <= 1.5 x cp, 2 of 8 <= 0.5 x cp; decimation >= 100 MB
// of recording per second.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "app/app_state.h"
#include "app/scripted_runtime.h"
#include "channels/channels.h"
#include "export/decimate.h"
#include "export/export_abf.h"
#include "files/abf_file.h"
#include "settings/settings.h"
#include "tools/synth_abf.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Best(int repeat, const std::function<void()>& before, const std::function<bool()>& fn) {
  double best = 1e30;
  for (int r = 0; r < repeat; ++r) {
    before();
    auto t0 = Clock::now();
    if (!fn()) {
      std::fprintf(stderr, "a measured step failed\n");
      std::exit(1);
    }
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  return best;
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
  };
  const std::string cpCmd = "cp " + Quote(recording) + " " + Quote(copy);
  const double cp = Best(repeat, clean, [&] { return std::system(cpCmd.c_str()) == 0; });

  std::array<int, kExportRows> all{}, two{};
  for (int i = 0; i < 8; ++i) all[static_cast<size_t>(i)] = 1;
  two[0] = 1;
  two[5] = 1;
  const double exportAll = Best(repeat, clean, [&] {
    ReadExportChoices(all, {});
    return DoExport(0) == 1;
  });
  const double exportTwo = Best(repeat, clean, [&] {
    ReadExportChoices(two, {});
    return DoExport(0) == 1;
  });
  const int p = SamplesForInterval(0.001);
  const double decimate = Best(repeat, clean, [&] { return DecimateFile(0, p, 0) == 1; });
  const double decMb = static_cast<double>(fs::file_size(DecimateFilePath(0))) / 1e6;

  std::printf("recording: %.1f MB (8 channels, %.0f min, 10 kHz), best of %d\n", fileMb, minutes,
              repeat);
  std::printf("cp of the recording          %8.3f s\n", cp);
  std::printf("export 8 of 8 channels       %8.3f s  %.2f x cp (target <= 1.5)\n", exportAll,
              exportAll / cp);
  std::printf("export 2 of 8 channels       %8.3f s  %.2f x cp (target <= 0.5)\n", exportTwo,
              exportTwo / cp);
  std::printf("decimate 1 ch at 1 ms (p=%d) %8.3f s  %.0f MB of recording/s (target >= 100), "
              "%.1f MB of text\n",
              p, decimate, fileMb / decimate, decMb);
  clean();
  if (ownDir && !keep) fs::remove_all(dir);
  return 0;
}
