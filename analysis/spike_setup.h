// What one spike search of a raw channel runs with, gathered in one place so
// that extraction (FindSpikes) and the live detection preview search with the
// same parameters and filter their results the same way.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "analysis/detect.h"
#include "channels/channels.h"

// The settings of a raw channel that a search reads: those the channel table
// stores, or those the extraction dialog and the threshold cursors hold before
// they are stored.
struct SpikeSettings {
  std::vector<int> regions;
  // As stored: entries beyond numThresh keep whatever they held.
  std::array<int, 3> thresholds{0, 0, 0};
  int numThresh = 0;
  std::array<int, kNumAnalysisParams> params{};  // indexed by AnalysisParam
};

// The channel's stored settings.
SpikeSettings StoredSpikeSettings(int ch);

// One search of raw channel ch over samples [start, end).
struct SpikeSearch {
  // The burst windows point into the reference channel's arrays: copy them
  // before the table may change.
  SpikeParams params;
  // Children found in a masked signal are not masked themselves.
  bool clearFlags = false;
  // The inter-channel filter of the children: a later region's spikes lying
  // between minIsi - width and minIsi + width samples after an earlier one's
  // go, up to lastSample.
  int64_t filterWidth = 0;
  int64_t filterMinIsi = 0;
  int64_t lastSample = -1;
};
SpikeSearch BuildSpikeSearch(int ch, const SpikeSettings& settings, int64_t start, int64_t end);

// Marks -1 each target spike between s + m - w and s + m + w (within 0 and
// last) after a spike s of the filter list; both lists ascending.
void MarkNearSpikes(std::span<const int32_t> filter, std::span<int32_t> target, int64_t w,
                    int64_t m, int64_t last);
// The filter pairs (earlier, later) of a search's regions, in the order they run.
std::vector<std::array<int, 2>> RegionFilterPairs(int numRegions);
// The inter-channel filtering of one search's results, as the stored children
// get it: each region's list as its child holds it afterwards.
void FilterRegionSpikes(std::vector<std::vector<int32_t>>& spikes, const SpikeSearch& search);
