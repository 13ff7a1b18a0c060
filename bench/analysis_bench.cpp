// Spike and burst detection on one channel of a synthetic 30-minute 10 kHz
// recording, against one plain copy of that channel's samples in the same run.
// Targets: FindSpikes with three thresholds and three regions at most 5 copies,
// FindBursts on its children at most 1 copy.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <vector>

#include "analysis/analysis.h"
#include "channels/loaded.h"
#include "platform/runtime.h"
#include "platform/scripted_runtime.h"
#include "channels/channels.h"
#include "files/abf_file.h"
#include "tools/synth_abf.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Timing {
  double wall = 1e30;  // best wall-clock seconds
  double cpu = 1e30;   // best processor seconds (less disturbed on a shared machine)
};

template <typename F>
Timing Best(int reps, F&& body) {
  Timing best;
  for (int r = 0; r < reps; ++r) {
    const std::clock_t c0 = std::clock();
    const auto t0 = Clock::now();
    body();
    const auto t1 = Clock::now();
    const std::clock_t c1 = std::clock();
    best.wall = std::min(best.wall, std::chrono::duration<double>(t1 - t0).count());
    best.cpu = std::min(best.cpu, static_cast<double>(c1 - c0) / CLOCKS_PER_SEC);
  }
  return best;
}

void Report(const char* what, const Timing& t, const Timing& copy, const char* target) {
  std::printf("%-22s wall %8.3f ms (%5.2f x copy)   cpu %8.3f ms (%5.2f x copy)   target %s\n", what,
              t.wall * 1e3, t.wall / copy.wall, t.cpu * 1e3, t.cpu / copy.cpu, target);
}

}  // namespace

int main() {
  rt::InstallScripted();
  InitAnalysisModule();
  InitializeChannels();

  synth::PatternConfig cfg;
  cfg.channels = 4;
  cfg.duration_s = 30.0 * 60.0;
  cfg.seed = 7;
  synth::PatternSynth pattern(cfg);
  if (!pattern.valid()) {
    std::fprintf(stderr, "invalid pattern config\n");
    return 1;
  }
  const synth::GeneratedTruth& truth = pattern.truth();
  const int samples = truth.samples_per_channel;
  const int lvn = 0;  // the lvn channel carries three units of different sizes

  if (AllocRawChannels(1, samples) != 1) return 1;
  DataLoadSuccess(1);
  SetSamplesPerChan(samples);
  SetTimePerSample(truth.ms_per_sample);
  pattern.Render(lvn, 0, samples, GetChanRawDataPtr(0));
  SetX1(0.0);
  SetX2(cfg.duration_s);

  // Thresholds between the units' peak ranges, largest unit first.
  const auto& units = truth.channels[static_cast<size_t>(lvn)].units;
  std::vector<int> thresholds;
  for (size_t u = 0; u < units.size() && thresholds.size() < 3; ++u) {
    const float below = u + 1 < units.size() ? units[u + 1].max_peak : 4 * truth.noise_sd;
    thresholds.push_back(static_cast<int>((units[u].min_peak + std::max(below, 4 * truth.noise_sd)) / 2));
  }
  while (thresholds.size() < 3) thresholds.push_back(thresholds.back() / 2);
  SetChanName(0, "ch");
  for (int t : thresholds) AddThresh(0, t);
  for (int r = 1; r <= 3; ++r) AddRegion(0, r);

  std::vector<int16_t> copy(static_cast<size_t>(samples), 0);  // touched before timing
  const int16_t* raw = GetChanRawDataPtr(0);
  const int reps = 15;
  // Timed in small batches so that the processor clock resolves a single copy.
  const int copies = 20;
  volatile int sink = 0;  // keeps every copy
  Timing copyTime = Best(reps, [&] {
    for (int i = 0; i < copies; ++i) {
      std::memcpy(copy.data(), raw, static_cast<size_t>(samples) * sizeof(int16_t));
      sink = sink + copy[static_cast<size_t>(i * 7919) % copy.size()];
    }
  });
  copyTime.wall /= copies;
  copyTime.cpu /= copies;
  const Timing spikeTime = Best(reps, [&] {
    ClearChildren(0);
    FindSpikes(0);
  });
  const Timing burstTime = Best(reps, [&] { FindBursts(0); });

  std::printf("samples per channel: %d (%.1f MB), thresholds %d %d %d\n", samples,
              samples * 2.0 / 1e6, thresholds[0], thresholds[1], thresholds[2]);
  for (int i = 0; i < GetNumChildren(0); ++i)
    std::printf("region %d: %d spikes, %d bursts\n", i + 1, GetChanNumSpikes(GetChild(0, i)),
                GetChanNumBursts(GetChild(0, i)));
  Report("memcpy of the channel", copyTime, copyTime, "");
  Report("FindSpikes", spikeTime, copyTime, "<= 5");
  Report("FindBursts", burstTime, copyTime, "<= 1");
  return 0;
}
