// Spike detection as a function of a channel's samples and one record of
// parameters: nothing here reads the channel table or any other module's
// state. FindSpikes gathers the parameters and stores what this finds.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

// Which part of the signal a region is searched in, with respect to the
// windows around a reference channel's bursts.
enum class BurstMask {
  None,     // every sample
  Inside,   // the samples inside the windows, zero elsewhere
  Outside,  // the samples with the windows zeroed
};

struct SpikeParams {
  // The samples searched, [start, end); both lie within the span.
  int64_t start = 0;
  int64_t end = 0;
  // Ideal spike width and dead time in samples: a spike's window runs from
  // width before it to width + minIsi after it, and the next spike lies past
  // that window's end.
  int64_t width = 0;
  int64_t minIsi = 0;
  // The regions searched, one result each, in this order. Region 1: x >= t1;
  // 2: t2 <= x < t1; 3: t3 <= x < t2; 4: x below the last stored threshold
  // (none without thresholds). Any other number finds nothing.
  std::vector<int> regions;
  // The three threshold entries as stored (entries beyond numThresh keep
  // whatever they held) and how many are in use.
  std::array<int, 3> thresholds{0, 0, 0};
  int numThresh = 0;
  // Masking by the reference's bursts: each window runs from behind percent
  // of the burst's duration before its start to ahead percent after its end.
  BurstMask firstMask = BurstMask::None;
  // Before every region after the first: the signal is masked Outside again,
  // which drops the earlier regions' template subtraction.
  bool remask = false;
  std::span<const int32_t> refStarts;
  std::span<const int32_t> refEnds;  // as many as refStarts
  int64_t ahead = 0;
  int64_t behind = 0;
  // The region whose working signal is handed back right after its template
  // was subtracted; 0 for none.
  int keepRegion = 0;
};

struct SpikeResult {
  // Spike sample indices per entry of params.regions, ascending.
  std::vector<std::vector<int32_t>> spikes;
  // The working signal over [keptStart, keptEnd) right after keepRegion's
  // template was subtracted, when that region was searched.
  bool kept = false;
  std::vector<int16_t> keptSignal;
  int64_t keptStart = 0;
  int64_t keptEnd = 0;
};

// Told as the search reaches and finishes each region (progress, and storing
// results while later regions are still searched).
class SpikeProgress {
 public:
  virtual ~SpikeProgress() = default;
  virtual void Starting(size_t index) { (void)index; }
  virtual void Found(size_t index, const std::vector<int32_t>& spikes) {
    (void)index;
    (void)spikes;
  }
};

// Finds each region's spikes, every spike the first passing sample after the
// previous spike's window; the mean waveform around a region's spikes, where
// it lies beyond twice its deviation, is subtracted before the next region is
// searched. May throw std::bad_alloc.
SpikeResult DetectSpikes(std::span<const int16_t> samples, const SpikeParams& params,
                         SpikeProgress* progress = nullptr);
