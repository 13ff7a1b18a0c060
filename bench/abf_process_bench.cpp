// Whole-process load of an 8-channel, 30-minute, 10 kHz recording: the batch
// command's --info (start-up, load with summaries, exit) on the ABF version 1
// file and on the version 2 file of the same samples, against read_fresh, a
// small program that reads the same file into fresh memory. The three run
// side by side, their order rotated each round; on a shared machine only the
// median of many rounds and the ratios within a round mean much.
//
//   abf_process_bench [--minutes M] [--rounds R] [--dir DIR] [--float] [--keep]
//
// Targets: version 1 load <= 2 x read_fresh; version 2 load <= 1.1 x version 1.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/process_run.h"
#include "tools/synth_abf.h"

namespace {

namespace fs = std::filesystem;

using bench::Exec;
using bench::Of;
using bench::Print;
using bench::Run;
using bench::Stats;

}  // namespace

int main(int argc, char** argv) {
  double minutes = 30;
  int rounds = 11;
  bool keep = false, isFloat = false;
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--minutes" && i + 1 < argc) minutes = std::atof(argv[++i]);
    else if (a == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
    else if (a == "--dir" && i + 1 < argc) dir = argv[++i];
    else if (a == "--float") isFloat = true;
    else if (a == "--keep") keep = true;
    else {
      std::fprintf(stderr,
                   "usage: abf_process_bench [--minutes M] [--rounds R] [--dir DIR] [--float] [--keep]\n");
      return 2;
    }
  }
  const bool ownDir = dir.empty();
  if (ownDir) dir = (fs::temp_directory_path() / ("tarv-process-bench-" + std::to_string(getpid()))).string();
  fs::create_directories(dir);
  const std::string suffix = isFloat ? "_float" : "";
  const std::string v1 = (fs::path(dir) / ("bench_v1" + suffix + ".abf")).string();
  const std::string v2 = (fs::path(dir) / ("bench_v2" + suffix + ".abf")).string();
  synth::PatternConfig cfg;
  cfg.channels = 8;
  cfg.duration_s = minutes * 60.0;
  cfg.is_float = isFloat;
  for (const auto& [path, version] : {std::pair{v1, 1}, std::pair{v2, 2}}) {
    if (fs::exists(path)) continue;
    cfg.format_version = version;
    std::fprintf(stderr, "writing %s ...\n", path.c_str());
    if (!synth::WriteSyntheticAbf(path, cfg)) return 2;
  }

  const std::string batch = TARV_BATCH_EXE, reader = TARV_READ_FRESH_EXE;
  const std::vector<std::vector<std::string>> commands = {
      {reader, v1}, {batch, "--info", v1}, {batch, "--info", v2}};
  // Warm the page cache and the programs.
  for (const auto& c : commands) Exec(c);
  std::vector<std::vector<double>> ms(3), cpu(3);
  std::vector<double> loadOverRead, v2OverV1;
  for (int r = 0; r < rounds; ++r) {
    double t[3] = {};
    for (int i = 0; i < 3; ++i) {
      const int k = (i + r) % 3;
      const Run run = Exec(commands[static_cast<size_t>(k)]);
      if (run.status != 0) {
        std::fprintf(stderr, "command %d failed (%d)\n", k, run.status);
        return 2;
      }
      t[k] = run.ms;
      ms[static_cast<size_t>(k)].push_back(run.ms);
      cpu[static_cast<size_t>(k)].push_back(run.cpuMs);
    }
    loadOverRead.push_back(t[1] / t[0]);
    v2OverV1.push_back(t[2] / t[1]);
  }

  std::printf("8 channels, %.0f min, 10 kHz, %s: file %.1f MB (v1), %d rounds, load average %s\n",
              minutes, isFloat ? "float32" : "int16",
              static_cast<double>(fs::file_size(v1)) / 1e6, rounds, [] {
                static char text[64] = "?";
                if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
                  if (!std::fgets(text, sizeof text, f)) text[0] = 0;
                  std::fclose(f);
                  for (char* p = text; *p; ++p)
                    if (*p == '\n') *p = 0;
                }
                return text;
              }());
  const char* names[3] = {"read_fresh (v1 file)", "batch --info v1", "batch --info v2"};
  std::printf("wall time, ms\n");
  for (int k = 0; k < 3; ++k) Print(names[k], Of(ms[static_cast<size_t>(k)]), "");
  std::printf("processor time (user + system), ms\n");
  for (int k = 0; k < 3; ++k) Print(names[k], Of(cpu[static_cast<size_t>(k)]), "");
  std::printf("ratios within a round (wall)\n");
  const Stats a = Of(loadOverRead), b = Of(v2OverV1);
  Print("v1 load / read_fresh", a, "x");
  Print("v2 load / v1 load", b, "x");
  const bool ok = a.median <= 2.0 && b.median <= 1.1;
  std::printf("targets: v1 load <= 2 x read_fresh: %s; v2 load <= 1.1 x v1 load: %s\n",
              a.median <= 2.0 ? "met" : "MISSED", b.median <= 1.1 ? "met" : "MISSED");
  if (ownDir && !keep) fs::remove_all(dir);
  return ok ? 0 : 1;
}
