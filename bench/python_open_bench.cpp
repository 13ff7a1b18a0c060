// The Python module's open against the batch command's load and neo's
// reader: an 8-channel, 30-minute, 10 kHz ABF file read by whole processes,
// side by side, their order rotated each round:
//   batch --info      tarvenholt-batch --info FILE (start-up, load, exit)
//   tv.open           python3 -c "import tarvenholt as tv; tv.open(FILE)"
//   tv.open+samples   the same, then every channel's samples as numpy arrays
//   neo AxonIO        python3 -c: neo's AxonIO reader gives the same samples
//
//   python_open_bench [--minutes M] [--rounds R] [--dir DIR] [--keep]
//
// Targets: tv.open <= 1.3 x batch --info; neo AxonIO >= 4 x tv.open.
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
  int rounds = 7;
  bool keep = false;
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--minutes" && i + 1 < argc) minutes = std::atof(argv[++i]);
    else if (a == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
    else if (a == "--dir" && i + 1 < argc) dir = argv[++i];
    else if (a == "--keep") keep = true;
    else {
      std::fprintf(stderr, "usage: python_open_bench [--minutes M] [--rounds R] [--dir DIR] [--keep]\n");
      return 2;
    }
  }
  const bool ownDir = dir.empty();
  if (ownDir) dir = (fs::temp_directory_path() / ("tarv-python-bench-" + std::to_string(getpid()))).string();
  fs::create_directories(dir);
  const std::string file = (fs::path(dir) / "bench_v1.abf").string();
  if (!fs::exists(file)) {
    synth::PatternConfig cfg;
    cfg.channels = 8;
    cfg.duration_s = minutes * 60.0;
    std::fprintf(stderr, "writing %s ...\n", file.c_str());
    if (!synth::WriteSyntheticAbf(file, cfg)) return 2;
  }
  // The module as built, ahead of any installed one.
  setenv("PYTHONPATH", TARV_PYTHON_PATH, 1);
  const std::string python = TARV_PYTHON_EXE, batch = TARV_BATCH_EXE;
  const std::string open = "import tarvenholt as tv; tv.open('" + file + "')";
  const std::string samples = "import tarvenholt as tv; r = tv.open('" + file +
                              "'); x = [r.samples(n) for n in r.names]; "
                              "assert not any(a.flags.owndata for a in x)";
  // neo's AxonIO reader underneath (AxonRawIO), giving each channel's int16
  // samples as an array of its own: less work than AxonIO.read_block, which
  // also scales them to float (and cannot take the generated files, whose
  // instrument scale factor is 0).
  const std::string neo = "import neo, numpy as np; r = neo.rawio.AxonRawIO(filename='" + file +
                          "'); r.parse_header(); "
                          "raw = r.get_analogsignal_chunk(block_index=0, seg_index=0, stream_index=0); "
                          "x = [np.ascontiguousarray(raw[:, i]) for i in range(raw.shape[1])]";
  const std::vector<std::vector<std::string>> commands = {
      {batch, "--info", file}, {python, "-c", open}, {python, "-c", samples}, {python, "-c", neo}};
  const size_t n = commands.size();
  for (const auto& c : commands) {
    if (Exec(c).status != 0) {
      std::fprintf(stderr, "failed: %s ... %s\n", c[0].c_str(), c.back().c_str());
      return 2;
    }
  }
  std::vector<std::vector<double>> ms(n), cpu(n);
  std::vector<double> openOverBatch, neoOverOpen;
  for (int r = 0; r < rounds; ++r) {
    std::vector<double> t(n);
    for (size_t i = 0; i < n; ++i) {
      const size_t k = (i + static_cast<size_t>(r)) % n;
      const Run run = Exec(commands[k]);
      if (run.status != 0) {
        std::fprintf(stderr, "command %zu failed (%d)\n", k, run.status);
        return 2;
      }
      t[k] = run.ms;
      ms[k].push_back(run.ms);
      cpu[k].push_back(run.cpuMs);
    }
    openOverBatch.push_back(t[1] / t[0]);
    neoOverOpen.push_back(t[3] / t[1]);
  }
  std::printf("8 channels, %.0f min, 10 kHz, int16: file %.1f MB, %d rounds\n", minutes,
              static_cast<double>(fs::file_size(file)) / 1e6, rounds);
  const char* names[] = {"batch --info", "tv.open", "tv.open + samples", "neo AxonIO"};
  std::printf("wall time, ms\n");
  for (size_t k = 0; k < n; ++k) Print(names[k], Of(ms[k]), "");
  std::printf("processor time (user + system), ms\n");
  for (size_t k = 0; k < n; ++k) Print(names[k], Of(cpu[k]), "");
  std::printf("ratios within a round (wall)\n");
  const Stats a = Of(openOverBatch), b = Of(neoOverOpen);
  Print("tv.open / batch --info", a, "x");
  Print("neo AxonIO / tv.open", b, "x");
  const bool ok = a.median <= 1.3 && b.median >= 4.0;
  std::printf("targets: tv.open <= 1.3 x batch --info: %s; neo >= 4 x tv.open: %s\n",
              a.median <= 1.3 ? "met" : "MISSED", b.median >= 4.0 ? "met" : "MISSED");
  if (ownDir && !keep) fs::remove_all(dir);
  return ok ? 0 : 1;
}
