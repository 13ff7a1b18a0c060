/*
 * Tests the trace summary: a pyramid of min/max entries over int16 samples in which each level's
 * blocks are 16 times those below (16, 256, 4096, 65536). It also tests the column queries built
 * on it for drawing. Results are checked against a brute-force minmax over the samples. Update may
 * be called again with a growing sample count and must match one full update. Range and the column
 * queries use the coarsest level a samples-per-pixel budget allows and fill ragged ends from raw
 * samples. The channel tests cover per-slot summaries, their loss on FreeAllChannels, and the
 * pixel arithmetic that maps sample x values to plot columns.
 */
#include "channels/trace_summary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "channels/loaded.h"
#include "channels/channels.h"

namespace {

// Reproducible samples over the whole int16 range.
std::vector<int16_t> Noise(size_t n, uint32_t seed) {
  std::vector<int16_t> v(n);
  uint32_t s = seed;
  for (auto& x : v) {
    // A linear congruential step; the high half of the state becomes the sample, since it varies
    // more than the low bits.
    s = s * 1664525u + 1013904223u;
    x = static_cast<int16_t>(s >> 16);
  }
  return v;
}

MinMax Brute(const int16_t* d, int64_t a, int64_t b) {
  // Covers samples a to b-1; callers pass non-empty ranges.
  auto [lo, hi] = std::minmax_element(d + a, d + b);
  return MinMax{*lo, *hi};
}

}  // namespace

TEST(TraceSummary, LevelsHoldMinMaxOfWholeBlocks) {
  // Counts around block edges of levels 1 to 3.
  for (size_t n : {0u, 15u, 16u, 255u, 256u, 4095u, 4096u, 70001u}) {
    auto data = Noise(n, 7);
    TraceSummary s;
    s.Update(data.data(), static_cast<int64_t>(n));
    int64_t step = 16;
    for (int level = 1; level <= s.Levels(); ++level, step *= 16) {
      const auto& lv = s.Level(level);
      // Only whole blocks are summarised: 4095 samples give 255 level-1 entries and 15 level-2
      // entries, and the trailing partial block is left out.
      ASSERT_EQ(lv.size(), n / static_cast<size_t>(step)) << "n " << n << " level " << level;
      for (size_t i = 0; i < lv.size(); ++i) {
        MinMax m = Brute(data.data(), static_cast<int64_t>(i) * step,
                         static_cast<int64_t>(i + 1) * step);
        ASSERT_EQ(lv[i].min, m.min);
        ASSERT_EQ(lv[i].max, m.max);
      }
    }
    // Levels counts the block sizes that fit at least once: 70001 samples reach 65536, so four
    // levels.
    EXPECT_EQ(s.Levels(), n < 16 ? 0 : n < 256 ? 1 : n < 4096 ? 2 : n < 65536 ? 3 : 4);
  }
}

TEST(TraceSummary, GrowingUpdatesEqualOneUpdate) {
  auto data = Noise(100000, 3);
  TraceSummary whole, grown;
  whole.Update(data.data(), 100000);
  // Ends that cut through blocks (7, 17, 4000) leave partial blocks that a later update must
  // complete.
  for (int64_t end : {7, 16, 17, 4000, 4096, 33333, 65536, 99999, 100000}) grown.Update(data.data(), end);
  ASSERT_EQ(grown.Levels(), whole.Levels());
  for (int level = 1; level <= whole.Levels(); ++level) {
    const auto& a = whole.Level(level);
    const auto& b = grown.Level(level);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
      ASSERT_EQ(a[i].min, b[i].min);
      ASSERT_EQ(a[i].max, b[i].max);
    }
  }
  // About an eighth of the samples' memory (2 bytes a sample).
  EXPECT_LT(whole.Bytes(), 100000u * 2 * 14 / 100);
}

TEST(TraceSummary, RangesAreExactAtRaggedEdges) {
  auto data = Noise(70001, 11);
  TraceSummary s;
  s.Update(data.data(), 70001);
  struct Case {
    int64_t a, b;
  } cases[] = {{0, 1},      {0, 70001}, {1, 70000},   {15, 17},   {17, 4111},
               {4095, 4097}, {255, 65537}, {65535, 70001}, {12345, 54321}};
  for (const auto& c : cases) {
    MinMax want = Brute(data.data(), c.a, c.b);
    // maxStep runs from 1, raw samples only, to effectively unlimited; each must give the exact
    // answer, with raw samples filling the partial blocks at both ends.
    for (int64_t maxStep : {1, 16, 300, 5000, 1 << 30}) {
      MinMax got = s.Range(nullptr, c.a, c.b, maxStep);
      EXPECT_EQ(got.min, want.min) << c.a << ".." << c.b << " step " << maxStep;
      EXPECT_EQ(got.max, want.max) << c.a << ".." << c.b << " step " << maxStep;
    }
  }
}

TEST(TraceSummary, UsesTheCoarsestLevelAllowed) {
  struct Case {
    double spp;
    int level;
  } cases[] = {{0.5, 0}, {15.9, 0}, {16, 1}, {255, 1}, {256, 2}, {5000, 3}, {65536, 4}};
  // The level is the largest whose block size is at most the samples per pixel: 5000 allows 4096,
  // level 3.
  for (const auto& c : cases) EXPECT_EQ(SummaryLevelFor(c.spp), c.level) << c.spp;

  // A sample changed behind the summary's back shows which path answered.
  std::vector<int16_t> data(4096, 0);
  TraceSummary s;
  s.Update(data.data(), 4096);
  // Sample 100 now differs from the summary: level entries still hold max 0, while raw samples
  // hold 500.
  data[100] = 500;
  EXPECT_EQ(s.Range(nullptr, 0, 4096, 4096).max, 0);  // one level-3 entry
  EXPECT_EQ(s.Range(nullptr, 0, 4096, 15).max, 500);  // below 16 samples per pixel: raw
}

TEST(TraceSummary, ColumnsSplitTheWindowEvenly) {
  auto data = Noise(50000, 5);
  TraceSummary s;
  s.Update(data.data(), 50000);
  struct Case {
    int64_t begin, end;
    int pixels;
  } cases[] = {{0, 50000, 915}, {1234, 41234, 915}, {100, 400, 915}, {0, 50000, 1}, {49990, 50000, 3}};
  for (const auto& c : cases) {
    // Columns tile begin..end with no gaps. With fewer samples than pixels some columns stay
    // empty, so 10 samples over 3 pixels fill 3 columns and 300 over 915 fill 300.
    auto cols = ColumnsMinMax(data.data(), &s, c.begin, c.end, c.pixels);
    ASSERT_EQ(cols.size(), static_cast<size_t>(c.pixels));
    int64_t expectBegin = c.begin;
    int nonEmpty = 0;
    for (int i = 0; i < c.pixels; ++i) {
      const auto& col = cols[static_cast<size_t>(i)];
      ASSERT_EQ(col.begin, expectBegin);
      expectBegin = col.end;
      if (col.empty()) continue;
      ++nonEmpty;
      MinMax m = Brute(data.data(), col.begin, col.end);
      ASSERT_EQ(col.min, m.min);
      ASSERT_EQ(col.max, m.max);
      ASSERT_EQ(col.first, data[static_cast<size_t>(col.begin)]);
      ASSERT_EQ(col.last, data[static_cast<size_t>(col.end - 1)]);
    }
    EXPECT_EQ(expectBegin, c.end);
    EXPECT_EQ(nonEmpty, static_cast<int>(std::min<int64_t>(c.pixels, c.end - c.begin)));
  }
}

class ChannelSummaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeChannels();
    // The two slots get different noise seeds, so reading the wrong slot would not match.
    ASSERT_EQ(AllocRawChannels(2, 30000), 1);
    for (int slot = 0; slot < 2; ++slot) {
      auto v = Noise(30000, 20u + static_cast<uint32_t>(slot));
      std::copy(v.begin(), v.end(), GetChanRawDataPtr(slot));
    }
    ResetTraceSummaries();
  }
};

TEST_F(ChannelSummaryTest, LoadInChunksThenQuery) {
  for (int end = 4096; end < 30000 + 4096; end += 4096) {
    // The last end, 32768, lies past the 30000 samples and is clamped, leaving coverage at exactly
    // 30000.
    UpdateTraceSummary(0, end);  // beyond the data is clamped
    UpdateTraceSummary(1, end);
  }
  ASSERT_NE(GetTraceSummary(0), nullptr);
  EXPECT_EQ(GetTraceSummary(0)->Covered(), 30000);
  // Sized for the whole channel once, not doubled chunk by chunk.
  EXPECT_LE(GetTraceSummary(0)->Bytes(), 30000u * 2 * 14 / 100);
  const int16_t* d = GetChanRawDataPtr(1);
  auto cols = QueryTraceColumns(1, 1000, 25000, 915);
  for (const auto& col : cols) {
    ASSERT_FALSE(col.empty());
    MinMax m = Brute(d, col.begin, col.end);
    ASSERT_EQ(col.min, m.min);
    ASSERT_EQ(col.max, m.max);
  }
  // Windows past the data are clipped to it.
  auto tail = QueryTraceColumns(1, 29990, 40000, 10);
  EXPECT_EQ(tail.back().end, 30000);
}

TEST_F(ChannelSummaryTest, ANewLoadMakesOldSummariesUnusable) {
  UpdateTraceSummary(0, 30000);
  ASSERT_NE(GetTraceSummary(0), nullptr);
  FreeAllChannels();
  // FreeAllChannels drops the summaries, and a query afterwards gives empty columns.
  EXPECT_EQ(GetTraceSummary(0), nullptr);
  EXPECT_TRUE(QueryTraceColumns(0, 0, 100, 10)[0].empty());
}

TEST_F(ChannelSummaryTest, WaveformColumnsFollowTheAxis) {
  UpdateTraceSummary(0, 30000);
  int16_t* d = GetChanRawDataPtr(0);
  // Samples 5000..24999 plotted at x = 5000.., axis 5000..45000: the trace
  // ends in the middle of the plot area.
  SampleTrace w;
  w.samples = d + 5000;
  w.count = 20000;
  w.xStart = 5000;
  w.sourceSlot = 0;
  w.sourceOffset = 5000;
  const int width = 915;
  auto cols = WaveformColumns(w, 5000, 45000, width);
  ASSERT_EQ(cols.size(), static_cast<size_t>(width));
  std::vector<MinMax> want(width);
  std::vector<bool> has(width, false);
  // The expected columns come from mapping each sample with PixelOfX, which WaveformColumns must
  // match column by column.
  for (int k = 0; k < w.count; ++k) {
    auto px = PixelOfX(w.xStart + k, 5000, 45000, width);
    auto& m = want[static_cast<size_t>(px)];
    int16_t v = w.samples[k];
    if (!has[static_cast<size_t>(px)]) m = MinMax{v, v};
    m.min = std::min(m.min, v);
    m.max = std::max(m.max, v);
    has[static_cast<size_t>(px)] = true;
  }
  for (int c = 0; c < width; ++c) {
    ASSERT_EQ(!cols[static_cast<size_t>(c)].empty(), has[static_cast<size_t>(c)]) << c;
    if (!has[static_cast<size_t>(c)]) continue;
    EXPECT_EQ(cols[static_cast<size_t>(c)].min, want[static_cast<size_t>(c)].min);
    EXPECT_EQ(cols[static_cast<size_t>(c)].max, want[static_cast<size_t>(c)].max);
  }
  // While a load is under way the array may be the one being filled (a new
  // array can lie where the plotted one lay): nothing is painted from it.
  {
    // While the LoadUnderWay object lives, LiveSamples returns null; after its scope ends, the
    // same pointer is returned again.
    const LoadUnderWay loading;
    EXPECT_EQ(LiveSamples(w), nullptr);
  }
  EXPECT_EQ(LiveSamples(w), w.samples);
  // A plot whose channel array is gone paints nothing.
  FreeAllChannels();
  EXPECT_EQ(LiveSamples(w), nullptr);
  for (const auto& col : WaveformColumns(w, 5000, 45000, width)) EXPECT_TRUE(col.empty());
}

TEST(ViewArithmetic, PixelOfXAndBack) {
  struct Case {
    double x, min, max;
    int width;
    long long pixel;
  } cases[] = {
      {0, 0, 915, 915, 0},          {914.999, 0, 915, 915, 914}, {915, 0, 915, 915, 915},
      {-0.001, 0, 915, 915, -1},    {1000, 1000, 21000, 915, 0}, {20999, 1000, 21000, 915, 914},
      {10999, 1000, 21000, 915, 457}, {5, 5, 5, 100, 0},         {3, 0, 10, 0, 0},
  };
  // PixelOfX floors (x-min)/(max-min)*width: 10999 in 1000..21000 over 915 gives 9999*915/20000 =
  // 457.45, so pixel 457. x equal to max gives width, x just below min gives -1, and a zero span
  // or zero width gives 0.
  for (const auto& c : cases) {
    EXPECT_EQ(PixelOfX(c.x, c.min, c.max, c.width), c.pixel) << c.x << " in " << c.min << ".."
                                                             << c.max;
  }
  EXPECT_DOUBLE_EQ(XOfPixel(457, 1000, 21000, 915), 1000 + 457 * 20000.0 / 915);
}

TEST(ViewArithmetic, ColumnsPartitionTheSamples) {
  struct Case {
    int count;
    double xStart, xInc, min, max;
    int width;
  } cases[] = {
      {20000, 0, 1, 0, 20000, 915},      // many samples per pixel
      {300, 1000, 1, 1000, 1300, 915},   // fewer samples than pixels
      {5000, 0, 1, 0, 10000, 915},       // trace ends in the middle
      {100, 50, 1, 0, 200, 7},           // trace starts after the axis
      {1000, 0.5, 0.25, 0, 100, 33},     // fractional x
  };
  for (const auto& c : cases) {
    SampleTrace w;
    w.count = c.count;
    w.xStart = c.xStart;
    w.xIncrement = c.xInc;
    for (int col = 0; col < c.width; ++col) {
      // The next column's first sample is this column's end, so boundaries are shared and must
      // never go backwards.
      long long a = FirstSampleOfColumn(w, col, c.min, c.max, c.width);
      long long b = FirstSampleOfColumn(w, col + 1, c.min, c.max, c.width);
      ASSERT_LE(a, b);
      // Samples up to two past each boundary are checked too, so an edge off by one either way
      // fails.
      for (long long k = std::max(0LL, a - 2); k < std::min<long long>(c.count, b + 2); ++k) {
        long long px = PixelOfX(c.xStart + k * c.xInc, c.min, c.max, c.width);
        EXPECT_EQ(px == col, k >= a && k < b) << "sample " << k << " column " << col;
      }
    }
  }
}
