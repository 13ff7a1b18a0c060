// Trace redraw cost against window width: the per-pixel-column min/max of a
// 915-pixel graph from the channel summaries, against a plain scan of every
// sample in the window. A 30-minute 10 kHz recording of 16 channels.
// Targets: a redraw of any window width costs about the same (O(pixels));
// the summaries take about 13 % of the samples' memory.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "channels/loaded.h"
#include "platform/runtime.h"
#include "platform/status_line.h"
#include "session/session_state.h"
#include "platform/scripted_runtime.h"
#include "channels/channels.h"
#include "display/display.h"
#include "channels/trace_summary.h"
#include "files/abf_file.h"

namespace {

using Clock = std::chrono::steady_clock;

template <typename F>
double BestSeconds(int reps, F&& body) {
  double best = 1e30;
  for (int r = 0; r < reps; ++r) {
    const auto t0 = Clock::now();
    body();
    const auto t1 = Clock::now();
    best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
  }
  return best;
}

volatile int sink = 0;

}  // namespace

int main() {
  rt::InstallScripted();
  InitStatus();
  InitializeChannels();
  DisplayInit();
  const int kChannels = 16;
  const int kSamples = 30 * 60 * 10000;
  if (AllocRawChannels(kChannels, kSamples) != 1) {
    std::printf("cannot allocate the recording\n");
    return 1;
  }
  uint32_t s = 12345;
  for (int ch = 0; ch < kChannels; ++ch) {
    int16_t* d = GetChanRawDataPtr(ch);
    for (int i = 0; i < kSamples; ++i) {
      s = s * 1664525u + 1013904223u;
      d[i] = static_cast<int16_t>((s >> 20) - 2048);
    }
  }
  SetSamplesPerChan(kSamples);
  SetTimePerSample(0.1f);
  SetFileName("bench.abf");

  // Built in chunks as the loader does.
  ResetTraceSummaries();
  double build = BestSeconds(1, [&] {
    for (int end = 1 << 20;; end += 1 << 20) {
      for (int ch = 0; ch < kChannels; ++ch) UpdateTraceSummary(ch, std::min(end, kSamples));
      if (end >= kSamples) break;
    }
  });
  std::size_t bytes = 0;
  for (int ch = 0; ch < kChannels; ++ch) bytes += GetTraceSummary(ch)->Bytes();
  std::printf("summaries of %d x %d samples: built in %.3f s, %.1f %% of the samples' memory\n",
              kChannels, kSamples, build,
              100.0 * static_cast<double>(bytes) / (2.0 * kChannels * kSamples));

  std::printf("%-10s %14s %14s %10s\n", "window s", "summary us", "scan us", "ratio");
  for (double seconds : {0.1, 1.0, 10.0, 100.0, 999.9, 1800.0}) {
    int n = static_cast<int>(seconds * 10000);
    int begin = 1234;
    int end = std::min(kSamples, begin + n);
    double fast = BestSeconds(5, [&] {
      for (int ch = 0; ch < kChannels; ++ch) sink = sink + QueryTraceColumns(ch, begin, end, 915)[0].max;
    });
    double scan = BestSeconds(3, [&] {
      for (int ch = 0; ch < kChannels; ++ch) {
        const int16_t* d = GetChanRawDataPtr(ch);
        int16_t lo = d[begin], hi = d[begin];
        for (int k = begin; k < end; ++k) {
          lo = std::min(lo, d[k]);
          hi = std::max(hi, d[k]);
        }
        sink = sink + lo + hi;
      }
    });
    std::printf("%-10.1f %14.1f %14.1f %10.1f\n", seconds, fast * 1e6, scan * 1e6, scan / fast);
  }

  // The display's own redraw of 16 raw graphs (trace plots reference the samples).
  DataLoadSuccess(1);
  DisplayNewFile();
  double redraw = BestSeconds(5, [] { DrawAllGraphs(); });
  std::printf("DrawAllGraphs, 16 raw graphs of a 10 s window: %.1f us\n", redraw * 1e6);
  return 0;
}
