/*
 * Builds and queries min/max pyramids over int16 sample arrays, one TraceSummary per channel slot,
 * all held in one static array. Update, or BeginLoad followed by FillLevel1 run by the loader,
 * fills level 1 from blocks of kSummaryFanout samples, and each higher level from blocks of the
 * level below. Each call extends only the whole blocks that are new. Range gets an exact min/max
 * over [a, b) by covering the middle with the coarsest allowed level and recursing to finer levels
 * and the raw samples for the edges. ColumnsMinMax and WaveformColumns cut a view into pixel
 * columns and query each column, after the slot functions check that a summary still belongs to
 * the channel's current array.
 */
#include "channels/trace_summary.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "channels/loaded.h"
#include "channels/channels.h"

namespace {

MinMax Merge(MinMax a, MinMax b) {
  return MinMax{std::min(a.min, b.min), std::max(a.max, b.max)};
}

// Precondition a < b: data[a] seeds both ends before the loop, so one sample is read even for an
// empty range.
MinMax ScanRaw(const std::int16_t* data, std::int64_t a, std::int64_t b) {
  MinMax m{data[a], data[a]};
  for (std::int64_t k = a + 1; k < b; ++k) {
    m.min = std::min(m.min, data[k]);
    m.max = std::max(m.max, data[k]);
  }
  return m;
}

// A function-local static made on first use, with one summary per slot index 0 to kMaxSlots - 1.
std::array<TraceSummary, kMaxSlots>& Summaries() {
  static std::array<TraceSummary, kMaxSlots> summaries;
  return summaries;
}

bool ValidSlot(int slot) { return slot >= 0 && slot < kMaxSlots; }

}  // namespace

// Repeated multiplication by the fanout, so level 0 gives 1, level 1 gives 16 and level 2 gives
// 256.
std::int64_t SummaryStep(int level) {
  std::int64_t step = 1;
  for (int i = 0; i < level; ++i) step *= kSummaryFanout;
  return step;
}

// Steps up while the next level's step still fits in one pixel. For 300 samples per pixel, 16 and
// 256 fit but 4096 does not, so the answer is level 2; anything below 16 gives 0.
int SummaryLevelFor(double samplesPerPixel) {
  int level = 0;
  // 16^15 exceeds any int32 sample count; stop there.
  while (level < 15 && static_cast<double>(SummaryStep(level + 1)) <= samplesPerPixel) ++level;
  return level;
}

// Never shrinks. Only the count_ entries in use are copied into the new storage, not the whole old
// capacity.
void SummaryLevel::reserve(std::size_t n) {
  if (n <= capacity()) return;
  channels_detail::SampleArray<MinMax> bigger(n);
  std::copy(store_.data(), store_.data() + count_, bigger.data());
  store_ = std::move(bigger);
}

// Drops every level and the array pointer. It also ends load mode, so afterwards Update computes
// level 1 itself.
void TraceSummary::Reset() {
  levels_.clear();
  data_ = nullptr;
  end_ = 0;
  level1Filled_ = false;
}

// Reserves every level at its final size while leaving each size at 0, for Update to set later.
// data_ is set and end_ is left at 0, so the next Update with the same array does not reset and
// level1Filled_ survives. A null array leaves the summary reset, and Level1Storage then answers
// null.
void TraceSummary::BeginLoad(const std::int16_t* data, std::int64_t total) {
  Reset();
  if (data == nullptr) return;
  data_ = data;
  level1Filled_ = true;
  // One level per division that leaves whole blocks. For total 1000 the counts are 62 and 3, and
  // the next division gives 0, so two levels are reserved.
  for (std::int64_t count = total / kSummaryFanout; count > 0; count /= kSummaryFanout) {
    levels_.emplace_back();
    levels_.back().reserve(static_cast<size_t>(count));
  }
}

// Null when the array is shorter than one block, so no level exists, or when no load is filling
// level 1. Otherwise it points into level 1's reserved storage.
MinMax* TraceSummary::Level1Storage() {
  return levels_.empty() || !level1Filled_ ? nullptr : levels_.front().data();
}

// Block i reads samples 16i to 16i + 15 and writes out[i]. Indices are absolute, so out must be
// level 1's base whatever the range.
void TraceSummary::FillLevel1(const std::int16_t* data, std::int64_t firstBlock,
                              std::int64_t endBlock, MinMax* out) {
  // The hot loop of a load: a fixed-width block the compiler vectorises.
  for (std::int64_t i = firstBlock; i < endBlock; ++i) {
    const std::int16_t* p = data + i * kSummaryFanout;
    std::int16_t lo = p[0], hi = p[0];
    for (int k = 1; k < kSummaryFanout; ++k) {
      lo = std::min(lo, p[k]);
      hi = std::max(hi, p[k]);
    }
    out[i] = MinMax{lo, hi};
  }
}

// below is the number of entries in the level beneath: samples for level 1, then the count of the
// level just built. Extending end from 500 to 1000 builds level-1 blocks 31 to 61 and level-2
// entries 1 to 2. Level 3 has 3 / 16 = 0 blocks, so the loop stops. Built entries cover only whole
// blocks, so they never change as end grows.
void TraceSummary::Update(const std::int16_t* data, std::int64_t end, std::int64_t total) {
  if (data == nullptr || end <= 0) {
    Reset();
    return;
  }
  // A different array, or a shorter end, makes the built entries unreliable, so everything starts
  // again.
  if (data != data_ || end < end_) Reset();
  // Read after the possible Reset, so switching to another array also leaves load mode.
  const bool filled = level1Filled_;
  data_ = data;
  end_ = end;
  // Level 1 from the samples, then each level from the one below; only whole
  // blocks, and only the blocks that are new since the last update.
  std::int64_t below = end;
  // The larger of the final length and the current end, so each level's reservation is sized once
  // even when total is 0.
  std::int64_t finalBelow = std::max(total, end);
  for (int level = 1;; ++level) {
    std::int64_t count = below / kSummaryFanout;
    if (count == 0) break;
    // Levels are only ever added here one at a time, so levels_[level - 1] exists on the next
    // line.
    if (static_cast<int>(levels_.size()) < level) levels_.emplace_back();
    SummaryLevel& lv = levels_[static_cast<size_t>(level - 1)];
    auto have = static_cast<std::int64_t>(lv.size());
    // A load extends the levels a chunk at a time: allocate the final size
    // once when it is known, else grow geometrically.
    std::int64_t finalCount = finalBelow / kSummaryFanout;
    // Grows to the current count, the final count or twice the old capacity, whichever is largest.
    // After BeginLoad the capacity already holds the final count, so nothing is copied.
    if (lv.capacity() < static_cast<size_t>(count))
      lv.reserve(std::max({static_cast<size_t>(count), static_cast<size_t>(finalCount),
                           2 * lv.capacity()}));
    if (level == 1) {
      lv.SetSize(static_cast<size_t>(count));
      // In load mode the entries are taken as written by FillLevel1, and SetSize only exposes
      // them.
      if (!filled && count > have) FillLevel1(data, have, count, lv.data());
      below = count;
      finalBelow = finalCount;
      continue;
    }
    lv.SetSize(static_cast<size_t>(count));
    const MinMax* lower = levels_[static_cast<size_t>(level - 2)].data();
    MinMax* out = lv.data();
    // Starts at have, so entries built by earlier updates are not recomputed.
    for (std::int64_t i = have; i < count; ++i) {
      // Separate reductions of the two fields, which the compiler vectorises.
      const MinMax* p = lower + i * kSummaryFanout;
      std::int16_t lo = p[0].min, hi = p[0].max;
      for (int k = 1; k < kSummaryFanout; ++k) {
        lo = std::min(lo, p[k].min);
        hi = std::max(hi, p[k].max);
      }
      out[i] = MinMax{lo, hi};
    }
    below = count;
    finalBelow = finalCount;
  }
}

// Levels out of range get a shared empty level rather than an invalid index.
const SummaryLevel& TraceSummary::Level(int level) const {
  static const SummaryLevel kEmpty;
  if (level < 1 || level > Levels()) return kEmpty;
  return levels_[static_cast<size_t>(level - 1)];
}

// Counts capacity, not size, so memory reserved ahead for a load is included.
std::size_t TraceSummary::Bytes() const {
  std::size_t bytes = 0;
  for (const auto& lv : levels_) bytes += lv.capacity() * sizeof(MinMax);
  return bytes;
}

// lo rounds a up to a block boundary and hi rounds b down, capped at the entries built. At level 1
// with a = 10 and b = 100, entries 1 to 5 cover samples 16 to 95, and [10, 16) and [96, 100) are
// scanned raw. The recursion ends at level 0, and each edge call gets a non-empty range.
MinMax TraceSummary::RangeAt(const std::int16_t* data, std::int64_t a, std::int64_t b,
                             int level) const {
  if (level <= 0) return ScanRaw(data, a, b);
  std::int64_t step = SummaryStep(level);
  const SummaryLevel& lv = levels_[static_cast<size_t>(level - 1)];
  std::int64_t lo = (a + step - 1) / step;
  std::int64_t hi = std::min<std::int64_t>(b / step, static_cast<std::int64_t>(lv.size()));
  // No whole block of this level fits inside [a, b), so the next finer level is tried.
  if (lo >= hi) return RangeAt(data, a, b, level - 1);
  MinMax m = lv[static_cast<size_t>(lo)];
  for (std::int64_t i = lo + 1; i < hi; ++i) m = Merge(m, lv[static_cast<size_t>(i)]);
  // The ragged edges come from finer levels, down to the samples.
  if (a < lo * step) m = Merge(m, RangeAt(data, a, lo * step, level - 1));
  if (hi * step < b) m = Merge(m, RangeAt(data, hi * step, b, level - 1));
  return m;
}

// Level choice: the level's step must not exceed maxStep, and levels are used only for the array
// they summarise. Any other array is scanned sample by sample.
MinMax TraceSummary::Range(const std::int16_t* data, std::int64_t a, std::int64_t b,
                           std::int64_t maxStep) const {
  if (data == nullptr) data = data_;
  // Answers a zero MinMax when there is no array or the range is empty.
  if (data == nullptr || a >= b) return MinMax{};
  // Levels only describe the array they were built from.
  int level = data == data_ ? std::min(Levels(), SummaryLevelFor(static_cast<double>(maxStep)))
                            : 0;
  return RangeAt(data, a, b, level);
}

// With begin 0, end 10 and 4 pixels the boundaries are 0, 2, 5, 7 and 10. c * n is computed in 64
// bits because n is int64. With fewer samples than pixels some columns are empty and keep zero
// values.
std::vector<ColumnMinMax> ColumnsMinMax(const std::int16_t* data, const TraceSummary* summary,
                                        std::int64_t begin, std::int64_t end, int pixels) {
  std::vector<ColumnMinMax> cols;
  if (pixels <= 0) return cols;
  cols.resize(static_cast<size_t>(pixels));
  std::int64_t n = end - begin;
  if (data == nullptr || n <= 0) {
    // Without data, every column is an empty range at begin, raised to at least 0.
    for (auto& c : cols) c.begin = c.end = std::max<std::int64_t>(begin, 0);
    return cols;
  }
  // A summary built for another array cannot describe this one, so it is dropped and the columns
  // are scanned raw.
  if (summary != nullptr && summary->Data() != data) summary = nullptr;
  for (int c = 0; c < pixels; ++c) {
    ColumnMinMax& col = cols[static_cast<size_t>(c)];
    col.begin = begin + c * n / pixels;
    col.end = begin + (c + 1) * n / pixels;
    if (col.empty()) continue;
    // maxStep is the column width, so no level coarser than the column is used.
    MinMax m = summary ? summary->Range(data, col.begin, col.end, col.end - col.begin)
                       : ScanRaw(data, col.begin, col.end);
    col.min = m.min;
    col.max = m.max;
    col.first = data[col.begin];
    col.last = data[col.end - 1];
  }
  return cols;
}

void ResetTraceSummaries() {
  for (TraceSummary& s : Summaries()) s.Reset();
}

// The end is clamped into [0, points]. points is passed as the final length, so the levels are
// allocated once during a load.
void UpdateTraceSummary(int slot, int endSample) {
  if (!ValidSlot(slot)) return;
  TraceSummary& s = Summaries()[static_cast<size_t>(slot)];
  const std::int16_t* data = GetChanRawDataPtr(slot);
  int points = GetChanNumPoints(slot);
  if (data == nullptr || points <= 0) {
    s.Reset();
    return;
  }
  s.Update(data, std::clamp(endSample, 0, points), points);
}

// Returns the level-1 storage for the loader to fill with FillLevel1. Calls to UpdateTraceSummary
// then build only the levels above it.
MinMax* BeginTraceSummaryLoad(int slot) {
  if (!ValidSlot(slot)) return nullptr;
  TraceSummary& s = Summaries()[static_cast<size_t>(slot)];
  const std::int16_t* data = GetChanRawDataPtr(slot);
  if (data == nullptr) {
    s.Reset();
    return nullptr;
  }
  s.BeginLoad(data, GetChanNumPoints(slot));
  return s.Level1Storage();
}

const TraceSummary* GetTraceSummary(int slot) {
  if (!ValidSlot(slot)) return nullptr;
  const TraceSummary& s = Summaries()[static_cast<size_t>(slot)];
  const std::int16_t* data = GetChanRawDataPtr(slot);
  // Rejected when the slot now holds another array, or fewer samples than the summary already
  // covers.
  if (data == nullptr || s.Data() != data || s.Covered() > GetChanNumPoints(slot)) return nullptr;
  return &s;
}

// An invalid slot gives null data and 0 points, so every column comes back empty at 0.
std::vector<ColumnMinMax> QueryTraceColumns(int slot, int begin, int end, int pixels) {
  const std::int16_t* data = ValidSlot(slot) ? GetChanRawDataPtr(slot) : nullptr;
  int points = data ? GetChanNumPoints(slot) : 0;
  begin = std::clamp(begin, 0, points);
  end = std::clamp(end, begin, points);
  return ColumnsMinMax(data, GetTraceSummary(slot), begin, end, pixels);
}

// A waveform without a source slot is its own array. One with a source slot is accepted only while
// that slot's current array still holds the plotted samples at the same offset and length.
const std::int16_t* LiveSamples(const SampleTrace& w) {
  if (w.samples == nullptr || w.count <= 0) return nullptr;
  if (w.sourceSlot < 0) return w.samples;
  // A load may be writing the channel's new array, which can lie where the
  // plotted one lay: a repaint meanwhile shows nothing of it.
  if (LoadInProgress()) return nullptr;
  const std::int16_t* base = GetChanRawDataPtr(w.sourceSlot);
  if (base == nullptr || w.sourceOffset < 0) return nullptr;
  if (static_cast<std::int64_t>(w.sourceOffset) + w.count > GetChanNumPoints(w.sourceSlot))
    return nullptr;
  return base + w.sourceOffset == w.samples ? w.samples : nullptr;
}

// Each column runs from FirstSampleOfColumn at c to the same at c + 1, so neighbouring columns
// share a boundary and every sample falls into one column. The negated comparisons also reject NaN
// increments or limits.
std::vector<ColumnMinMax> WaveformColumns(const SampleTrace& w, double xMin, double xMax,
                                          int width) {
  std::vector<ColumnMinMax> cols;
  if (width <= 0) return cols;
  cols.resize(static_cast<size_t>(width));
  const std::int16_t* samples = LiveSamples(w);
  if (samples == nullptr || !(w.xIncrement > 0.0) || !(xMax > xMin)) return cols;
  // Work in the channel's own indices so its summary applies.
  const std::int16_t* base = samples;
  std::int64_t offset = 0;
  const TraceSummary* summary = nullptr;
  if (w.sourceSlot >= 0) {
    // base is the start of the channel's array, so offset + a is a channel index that the summary
    // understands. Without a summary, samples is scanned directly.
    base = samples - w.sourceOffset;
    offset = w.sourceOffset;
    summary = GetTraceSummary(w.sourceSlot);
  }
  std::int64_t a = FirstSampleOfColumn(w, 0, xMin, xMax, width);
  for (int c = 0; c < width; ++c) {
    std::int64_t b = FirstSampleOfColumn(w, c + 1, xMin, xMax, width);
    ColumnMinMax& col = cols[static_cast<size_t>(c)];
    col.begin = a;
    col.end = b;
    if (b > a) {
      MinMax m = summary ? summary->Range(base, offset + a, offset + b, b - a)
                         : ScanRaw(samples, a, b);
      col.min = m.min;
      col.max = m.max;
      col.first = samples[a];
      col.last = samples[b - 1];
    }
    a = b;
  }
  return cols;
}
