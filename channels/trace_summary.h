// Multi-level min/max summaries of the raw channels, so a trace of any window
// width is painted at a cost that follows the pixels, not the samples.
// Level 1 holds the min and max of each 16 samples, each higher level the min
// and max of 16 entries below. Only whole blocks are summarised; the rest is
// read from the samples themselves, so every answer is exact.
#pragma once

#include "channels/sample_allocator.h"

#include <cstdint>
#include <vector>

#include "channels/trace_columns.h"

inline constexpr int kSummaryFanout = 16;

struct MinMax {
  std::int16_t min = 0;
  std::int16_t max = 0;
};

// A level is about 1/8 of its channel's memory: it takes the same large-page
// memory as the samples, so building it during a load stays cheap, and its
// pages are first touched by whoever fills them.
class SummaryLevel {
 public:
  std::size_t size() const { return count_; }
  std::size_t capacity() const { return store_.size(); }
  MinMax& operator[](std::size_t i) { return store_[i]; }
  const MinMax& operator[](std::size_t i) const { return store_[i]; }
  MinMax* data() { return store_.data(); }
  const MinMax* data() const { return store_.data(); }
  // Room for n entries, keeping the ones held.
  void reserve(std::size_t n);
  // n entries; entries beyond the old size are for the caller to write.
  void SetSize(std::size_t n) {
    reserve(n);
    count_ = n;
  }
  void push_back(MinMax m) {
    if (count_ == capacity()) reserve(count_ < 8 ? 16 : 2 * count_);
    store_[count_++] = m;
  }

 private:
  channels_detail::SampleArray<MinMax> store_;
  std::size_t count_ = 0;
};

// One pixel column of a trace: the samples [begin, end) that fall into it,
// their min and max, and the first and last sample (so a painter can join
// neighbouring columns as a line through every sample would). Empty when
// begin == end (fewer samples than pixels); then the values are 0.
struct ColumnMinMax {
  std::int64_t begin = 0;
  std::int64_t end = 0;
  std::int16_t min = 0;
  std::int16_t max = 0;
  std::int16_t first = 0;
  std::int16_t last = 0;
  bool empty() const { return begin >= end; }
};

// The summary of one sample array.
class TraceSummary {
 public:
  void Reset();
  // Extends the summary over samples [0, end) of data (which must be the same
  // array as before; a smaller end than before starts again). total, when
  // known, is the array's final length, so the levels are allocated once.
  void Update(const std::int16_t* data, std::int64_t end, std::int64_t total = 0);
  // A load that fills level 1 itself: the levels get their final size for
  // total samples of data, and Update from then on takes level-1 entries as
  // already written (FillLevel1 into Level1Storage) and builds only the levels
  // above them.
  void BeginLoad(const std::int16_t* data, std::int64_t total);
  MinMax* Level1Storage();
  // Level-1 entries [firstBlock, endBlock) of data into out (indexed from
  // block 0). Touches nothing else, so disjoint ranges may run on threads.
  static void FillLevel1(const std::int16_t* data, std::int64_t firstBlock, std::int64_t endBlock,
                         MinMax* out);
  // Samples covered so far (the end last given).
  std::int64_t Covered() const { return end_; }
  const std::int16_t* Data() const { return data_; }
  // Number of levels built (0 before 16 samples).
  int Levels() const { return static_cast<int>(levels_.size()); }
  const SummaryLevel& Level(int level) const;  // level 1..Levels()
  // Bytes held by the summary.
  std::size_t Bytes() const;

  // Exact min/max of data[a, b) (a < b), using no level whose step exceeds
  // maxStep samples. data may be null to mean the summarised array.
  MinMax Range(const std::int16_t* data, std::int64_t a, std::int64_t b,
               std::int64_t maxStep) const;

 private:
  MinMax RangeAt(const std::int16_t* data, std::int64_t a, std::int64_t b, int level) const;

  std::vector<SummaryLevel> levels_;  // levels_[0] is level 1
  const std::int16_t* data_ = nullptr;
  std::int64_t end_ = 0;
  bool level1Filled_ = false;  // a load writes level 1 (BeginLoad)
};

// Step of a summary level in samples (16^level); level 0 is the samples.
std::int64_t SummaryStep(int level);
// The coarsest level whose step is at most samplesPerPixel (0 below 16).
int SummaryLevelFor(double samplesPerPixel);

// Min/max per pixel column for `pixels` equal columns over samples
// [begin, end) of data: column c holds [begin + c*n/pixels, begin + (c+1)*n/pixels)
// with n = end - begin (integer division). summary may be null.
std::vector<ColumnMinMax> ColumnsMinMax(const std::int16_t* data, const TraceSummary* summary,
                                        std::int64_t begin, std::int64_t end, int pixels);

// The channel summaries, one per channel slot.
// Forget every summary (a new load starts).
void ResetTraceSummaries();
// Samples [0, endSample) of the slot's raw data are final; called with a
// growing endSample while a recording loads.
void UpdateTraceSummary(int slot, int endSample);
// Starts the slot's summary for a load that fills level 1 itself
// (TraceSummary::BeginLoad); returns the level-1 storage, null when the slot
// has no samples or fewer than one block.
MinMax* BeginTraceSummaryLoad(int slot);
// The slot's summary, or null when it has none or it no longer matches the
// slot's sample array.
const TraceSummary* GetTraceSummary(int slot);
// ColumnsMinMax over the slot's raw samples [begin, end), clipped to its data.
std::vector<ColumnMinMax> QueryTraceColumns(int slot, int begin, int end, int pixels);

// Per pixel column of a plot area `width` pixels wide whose x axis runs from
// xMin to xMax: the waveform's samples that fall into the column (by
// PixelOfX); begin and end index w.samples. Uses the channel summary when the waveform still shows the
// channel's current array; answers nothing when the waveform names a channel
// whose array is gone or shorter.
std::vector<ColumnMinMax> WaveformColumns(const SampleTrace& w, double xMin, double xMax,
                                          int width);
// The samples a waveform may be painted from: null when it names a channel
// slot whose current array is no longer the one plotted, or while a load is
// under way.
const std::int16_t* LiveSamples(const SampleTrace& w);
