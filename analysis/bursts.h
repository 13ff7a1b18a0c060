// Burst finding as a function of one spike channel's spike times and its
// parameters; FindBursts gathers them from the channel table and stores the
// bursts found.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

struct BurstParams {
  // The analysis range in samples: bursts start at or after start (the search
  // begins at the first spike there, or at the last spike) and stop at the
  // first spike beyond end.
  int64_t start = 0;
  int64_t end = 0;
  int64_t maxIsi = 0;  // the longest interval inside a burst, samples
  int64_t minBD = 0;   // the shortest burst, samples (not asked of 1-spike bursts)
  int minSpikes = 0;   // the fewest spikes in a burst
};

struct BurstResult {
  // First and last spike time of each burst, in order.
  std::vector<int32_t> starts;
  std::vector<int32_t> ends;
};

// The bursts among ascending spike times: runs whose intervals are at most
// maxIsi (the interval before a channel's last spike is never looked at), of
// at least minSpikes spikes lasting at least minBD samples. A run rejected as
// too short is tried again from its next spike.
BurstResult FindBurstsIn(std::span<const int32_t> times, const BurstParams& params);
