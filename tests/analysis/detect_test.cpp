// Spike detection and burst finding as functions, on arrays of a few samples
// or spike times whose expected results are worked out by hand. No module
// state is involved: every case builds its own data.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "analysis/bursts.h"
#include "analysis/detect.h"

namespace {

using Spikes = std::vector<int32_t>;
using Bursts = std::vector<std::pair<int32_t, int32_t>>;

// n zero samples with the given ones set.
std::vector<int16_t> Signal(int n, const std::vector<std::pair<int, int16_t>>& set) {
  std::vector<int16_t> s(static_cast<size_t>(n), 0);
  for (auto [i, v] : set) s[static_cast<size_t>(i)] = v;
  return s;
}

// The whole signal searched with w = 8, m = 16 (4 ms and 8 ms at 0.5 ms per
// sample): a spike at s covers s - 8 .. s + 23 and the next lies 25 on.
SpikeParams Params(const std::vector<int16_t>& s, std::vector<int> thresholds, std::vector<int> regions) {
  SpikeParams p;
  p.start = 0;
  p.end = static_cast<int64_t>(s.size());
  p.width = 8;
  p.minIsi = 16;
  p.regions = std::move(regions);
  p.numThresh = static_cast<int>(thresholds.size());
  for (size_t i = 0; i < thresholds.size() && i < 3; ++i) p.thresholds[i] = thresholds[i];
  return p;
}

Bursts Pairs(const BurstResult& r) {
  Bursts out;
  for (size_t i = 0; i < r.starts.size(); ++i) out.emplace_back(r.starts[i], r.ends[i]);
  return out;
}

// ---------------------------------------------------------------------------
// Region tests

TEST(DetectSpikesTest, RegionTestsFollowTheThresholds) {
  struct Case {
    std::vector<int> thresholds;
    int region;
    int16_t value;  // one sample at index 100 on a zero baseline
    bool found;
  };
  const Case cases[] = {
      {{1000, 500}, 1, 1000, true},   {{1000, 500}, 1, 999, false},
      {{1000, 500}, 2, 1000, false},  {{1000, 500}, 2, 999, true},
      {{1000, 500}, 2, 500, true},    {{1000, 500}, 2, 499, false},
      {{1000, 500, 200}, 3, 499, true}, {{1000, 500, 200}, 3, 200, true},
      {{1000, 500, 200}, 3, 199, false}, {{1000, 500, 200}, 3, 500, false},
      {{800, -600}, 4, -601, true},   {{800, -600}, 4, -600, false},
      {{800, -600}, 4, 900, false},   {{40000}, 1, 32767, false},
      {{-40000}, 4, -32768, false},   {{800}, 5, 900, false},
      {{}, 4, -5000, false},          // region 4 without thresholds finds nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "region " << c.region << " value " << c.value);
    const std::vector<int16_t> s = Signal(400, {{100, c.value}});
    const SpikeResult r = DetectSpikes(s, Params(s, c.thresholds, {c.region}));
    ASSERT_EQ(r.spikes.size(), 1u);  // a region that finds nothing still has its list
    EXPECT_EQ(r.spikes[0], c.found ? Spikes{100} : Spikes{});
  }
}

// Region 4 reads the last threshold in use, not the stale entries beyond it.
TEST(DetectSpikesTest, RegionFourUsesTheLastThresholdInUse) {
  const std::vector<int16_t> s = Signal(400, {{100, -700}});
  SpikeParams p = Params(s, {800, -600, -800}, {4});
  p.numThresh = 2;  // below -600
  EXPECT_EQ(DetectSpikes(s, p).spikes[0], (Spikes{100}));
  p.numThresh = 3;  // below -800
  EXPECT_EQ(DetectSpikes(s, p).spikes[0], (Spikes{}));
}

// ---------------------------------------------------------------------------
// Dead time and the searched range

TEST(DetectSpikesTest, DeadTimeIsWidthPlusMinIsi) {
  struct Case {
    int64_t width, minIsi;
    int gap;  // samples between two threshold crossings
    Spikes expected;
  };
  const Case cases[] = {
      {8, 16, 24, {10}},       // the next spike lies past 10 + 8 + 16
      {8, 16, 25, {10, 35}},
      {2, 3, 5, {10}},
      {2, 3, 6, {10, 16}},
      {0, 0, 1, {10, 11}},     // no dead time: every sample over the threshold
      {-4, -9, 1, {10, 11}},   // negative values count as 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "w " << c.width << " m " << c.minIsi << " gap " << c.gap);
    const std::vector<int16_t> s = Signal(100, {{10, 1200}, {10 + c.gap, 1200}});
    SpikeParams p = Params(s, {1000}, {1});
    p.width = c.width;
    p.minIsi = c.minIsi;
    EXPECT_EQ(DetectSpikes(s, p).spikes[0], c.expected);
  }
}

TEST(DetectSpikesTest, SearchStaysInsideTheRangeAndTheSpan) {
  struct Case {
    const char* what;
    int64_t start, end;
    Spikes expected;
  };
  // Crossings at 0, 3999, 4100, 9999, 10000 and the span's last sample 11999.
  const Case cases[] = {
      {"range inside", 4000, 10000, {4100, 9999}},
      {"start inclusive, end exclusive", 3999, 10001, {3999, 4100, 9999, 10000}},
      {"range beyond the span on both sides", -500, 50000, {0, 3999, 4100, 9999, 10000, 11999}},
      {"a spike at the span's end", 11990, 12000, {11999}},
      {"empty range", 5000, 5000, {}},
      {"reversed range", 6000, 5000, {}},
  };
  const std::vector<int16_t> s =
      Signal(12000, {{0, 1200}, {3999, 1200}, {4100, 1200}, {9999, 1200}, {10000, 1200}, {11999, 1200}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SpikeParams p = Params(s, {1000}, {1});
    p.width = 0;  // spikes one sample apart stay apart
    p.minIsi = 0;
    p.start = c.start;
    p.end = c.end;
    EXPECT_EQ(DetectSpikes(s, p).spikes[0], c.expected);
  }
}

TEST(DetectSpikesTest, AnEmptySpanFindsNothingInEachRegion) {
  SpikeParams p = Params({}, {1000, 500}, {1, 2});
  p.end = 100;
  p.keepRegion = 1;
  const SpikeResult r = DetectSpikes({}, p);
  EXPECT_EQ(r.spikes, (std::vector<Spikes>{{}, {}}));
  EXPECT_TRUE(r.kept);
  EXPECT_TRUE(r.keptSignal.empty());
  EXPECT_EQ(r.keptStart, 0);
  EXPECT_EQ(r.keptEnd, 0);
}

// ---------------------------------------------------------------------------
// Template accumulation, deviation and subtraction, seen through the signal
// kept after region 1 (w = 8, m = 16: a spike at s covers s - 8 .. s + 23).

TEST(DetectSpikesTest, TemplateIsSubtractedWithTruncationAndDeviation) {
  const std::vector<int16_t> s = Signal(400, {
                                                 // spike at 100 and at 200
                                                 {97, -10}, {98, -7}, {99, 50}, {100, 1200}, {101, -300},
                                                 {102, 601}, {197, -3}, {198, -8}, {199, 51}, {200, 1000},
                                                 {201, -100}, {202, 600},
                                             });
  SpikeParams p = Params(s, {1000}, {1});
  p.keepRegion = 1;
  const SpikeResult r = DetectSpikes(s, p);
  EXPECT_EQ(r.spikes[0], (Spikes{100, 200}));
  ASSERT_TRUE(r.kept);
  const std::vector<int16_t>& sub = r.keptSignal;
  ASSERT_EQ(sub.size(), 400u);
  // Mean -6.5: -10 + 6.5 and -3 + 6.5 truncate toward zero to -3 and 3.
  EXPECT_EQ(sub[97], -3);
  EXPECT_EQ(sub[197], 3);
  // Mean -7.5: +0.5 and -0.5 truncate to 0.
  EXPECT_EQ(sub[98], 0);
  EXPECT_EQ(sub[198], 0);
  // Mean 1100, deviation 100: residuals of 100 lie within twice the deviation.
  EXPECT_EQ(sub[100], 0);
  EXPECT_EQ(sub[200], 0);
  // Mean -200 is not positive, so no deviation: the residuals stay.
  EXPECT_EQ(sub[101], -100);
  EXPECT_EQ(sub[201], 100);
  EXPECT_EQ(sub[102], 0);
  EXPECT_EQ(sub[202], 0);
}

TEST(DetectSpikesTest, OverlappingWindowsSubtractTwice) {
  // Spikes at 100 (window 92..123) and 125 (window 117..148). Sample 120 is
  // position 28 of the first window and position 3 of the second.
  const std::vector<int16_t> s =
      Signal(400, {{100, 1200}, {125, 1200}, {95, -20}, {120, -30}, {145, -10}, {153, -10}});
  SpikeParams p = Params(s, {1000}, {1});
  p.keepRegion = 1;
  const SpikeResult r = DetectSpikes(s, p);
  EXPECT_EQ(r.spikes[0], (Spikes{100, 125}));
  const std::vector<int16_t>& sub = r.keptSignal;
  // mean[3] = (-20 + -30) / 2 = -25, mean[28] = (-30 + -10) / 2 = -20.
  EXPECT_EQ(sub[95], 5);     // -20 + 25
  EXPECT_EQ(sub[120], 15);   // -30 + 20, then + 25
  EXPECT_EQ(sub[145], 10);   // -10 + 20
  EXPECT_EQ(sub[153], -10);  // beyond both windows
  EXPECT_EQ(sub[100], 0);
  EXPECT_EQ(sub[125], 0);
}

TEST(DetectSpikesTest, SubtractionKeepsTheLow16Bits) {
  // Position 9 holds 32767, -32768, -32768: mean -10923, no deviation.
  const std::vector<int16_t> s =
      Signal(400, {{100, 1200}, {101, 32767}, {200, 1200}, {201, -32768}, {300, 1200}, {301, -32768}});
  SpikeParams p = Params(s, {1000}, {1});
  p.keepRegion = 1;
  const SpikeResult r = DetectSpikes(s, p);
  ASSERT_EQ(r.spikes[0], (Spikes{100, 200, 300}));
  const std::vector<int16_t>& sub = r.keptSignal;
  EXPECT_EQ(sub[101], -21846);  // 43690 does not fit; its low 16 bits remain
  EXPECT_EQ(sub[201], -21845);
  EXPECT_EQ(sub[301], -21845);
}

TEST(DetectSpikesTest, TheKeptSignalCoversTheSearchedRangeOnly) {
  // One spike at 50, w = 8, m = 16; the range is 40 .. 90.
  const std::vector<int16_t> s = Signal(100, {{45, 7}, {50, 1200}, {95, 9}});
  SpikeParams p = Params(s, {1000}, {1});
  p.start = 40;
  p.end = 90;
  p.keepRegion = 1;
  const SpikeResult r = DetectSpikes(s, p);
  EXPECT_EQ(r.spikes[0], (Spikes{50}));
  EXPECT_EQ(r.keptStart, 40);
  EXPECT_EQ(r.keptEnd, 90);
  // One spike: its own waveform is the mean, so its whole window is gone.
  EXPECT_EQ(r.keptSignal, std::vector<int16_t>(50, 0));
  p.keepRegion = 2;  // not searched: nothing kept
  EXPECT_FALSE(DetectSpikes(s, p).kept);
}

TEST(DetectSpikesTest, LaterRegionsSeeEarlierSpikesSubtracted) {
  // The flank after each big spike would pass the region-2 test; the template
  // takes it out. The small spike at 300 stays.
  const std::vector<int16_t> s = Signal(400, {{100, 1200}, {101, 600}, {200, 1200}, {201, 600}, {300, 700}});
  const SpikeResult r = DetectSpikes(s, Params(s, {1000, 500}, {1, 2}));
  EXPECT_EQ(r.spikes, (std::vector<Spikes>{{100, 200}, {300}}));
  // In the other order region 2 takes the flanks and the small spike; their
  // template then covers the big spikes too. Position 7 (samples 100, 200 and
  // 299) has mean 800 and deviation sqrt(960000 - 640000) = 565.7, so the
  // residuals of 400 are within twice it and region 1 finds nothing.
  const SpikeResult back = DetectSpikes(s, Params(s, {1000, 500}, {2, 1}));
  EXPECT_EQ(back.spikes, (std::vector<Spikes>{{101, 201, 300}, {}}));
}

// ---------------------------------------------------------------------------
// Masking by a reference's bursts: bursts 1000..2000 with Ahead 30 and Behind
// 25 give the window 750 .. 2299 (1000 - 250, 2000 + 300, end exclusive).

TEST(DetectSpikesTest, MaskingKeepsTheInsideOrTheOutsideOfTheWindows) {
  struct Case {
    BurstMask mask;
    bool bursts;
    Spikes expected;
  };
  const Case cases[] = {
      {BurstMask::None, true, {500, 749, 750, 2299, 2300}},
      {BurstMask::Inside, true, {750, 2299}},
      {BurstMask::Outside, true, {500, 749, 2300}},
      {BurstMask::Inside, false, {}},  // a reference without bursts: all zero
      {BurstMask::Outside, false, {500, 749, 750, 2299, 2300}},
  };
  const std::vector<int32_t> starts{1000}, ends{2000};
  const std::vector<int16_t> s =
      Signal(4000, {{500, 1200}, {749, 1200}, {750, 1200}, {2299, 1200}, {2300, 1200}});
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << static_cast<int>(c.mask) << " bursts " << c.bursts);
    SpikeParams p = Params(s, {1000}, {1});
    p.width = 0;  // spikes one sample apart stay apart
    p.minIsi = 0;
    p.firstMask = c.mask;
    if (c.bursts) {
      p.refStarts = starts;
      p.refEnds = ends;
    }
    p.ahead = 30;
    p.behind = 25;
    EXPECT_EQ(DetectSpikes(s, p).spikes[0], c.expected);
  }
}

TEST(DetectSpikesTest, WindowsAreCutToTheSpanAndMerged) {
  // Bursts 10..30 and 40..50 with Ahead and Behind 100: windows -10..50 (cut
  // to 0) and 30..60, overlapping into 0 .. 59; a window beyond the span
  // (90..110 to 70..130) is cut to its 100 samples.
  const std::vector<int32_t> starts{10, 40, 90}, ends{30, 50, 110};
  const std::vector<int16_t> s = Signal(100, {{0, 1200}, {59, 1200}, {60, 1200}, {69, 1200}, {70, 1200}, {99, 1200}});
  SpikeParams p = Params(s, {1000}, {1});
  p.width = 0;
  p.minIsi = 0;
  p.firstMask = BurstMask::Inside;
  p.refStarts = starts;
  p.refEnds = ends;
  p.ahead = 100;
  p.behind = 100;
  EXPECT_EQ(DetectSpikes(s, p).spikes[0], (Spikes{0, 59, 70, 99}));
}

TEST(DetectSpikesTest, LaterRegionsAreMaskedAgainWhenAsked) {
  // Big spikes inside (1500) and outside (500, 2500) the window 750 .. 2299,
  // each followed by a small one 100 samples on.
  struct Case {
    BurstMask first;
    bool remask;
    Spikes big, small;
  };
  const Case cases[] = {
      {BurstMask::Inside, true, {1500}, {600, 2600}},  // inside, then outside
      {BurstMask::Inside, false, {1500}, {1600}},      // inside for every region
      {BurstMask::Outside, true, {500, 2500}, {600, 2600}},
      {BurstMask::None, false, {500, 1500, 2500}, {600, 1600, 2600}},
  };
  const std::vector<int32_t> starts{1000}, ends{2000};
  const std::vector<int16_t> s = Signal(
      4000, {{500, 1200}, {1500, 1200}, {2500, 1200}, {600, 700}, {1600, 700}, {2600, 700}});
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << static_cast<int>(c.first) << " remask " << c.remask);
    SpikeParams p = Params(s, {1000, 500}, {1, 2});
    p.firstMask = c.first;
    p.remask = c.remask;
    p.refStarts = starts;
    p.refEnds = ends;
    p.ahead = 30;
    p.behind = 25;
    EXPECT_EQ(DetectSpikes(s, p).spikes, (std::vector<Spikes>{c.big, c.small}));
  }
}

// The progress hears of each region before and after its search, with the
// spikes found.
TEST(DetectSpikesTest, ProgressFollowsTheRegions) {
  struct Recorder : SpikeProgress {
    std::string seen;
    void Starting(size_t i) override { seen += "start " + std::to_string(i) + ";"; }
    void Found(size_t i, const std::vector<int32_t>& spikes) override {
      seen += "found " + std::to_string(i) + " " + std::to_string(spikes.size()) + ";";
    }
  } recorder;
  const std::vector<int16_t> s = Signal(400, {{100, 1200}, {300, 700}});
  DetectSpikes(s, Params(s, {1000, 500}, {1, 2}), &recorder);
  EXPECT_EQ(recorder.seen, "start 0;found 0 1;start 1;found 1 1;");
}

// ---------------------------------------------------------------------------
// Burst finding (times and parameters in samples)

TEST(FindBurstsInTest, BurstsAreRunsOfCloseSpikes) {
  struct Case {
    Spikes spikes;
    int64_t maxIsi, minBD;
    int minSpikes;
    Bursts expected;
  };
  const Case cases[] = {
      {{0, 100, 200, 5000, 5100, 5200}, 300, 50, 2, {{0, 200}, {5000, 5100}}},
      {{0, 100, 200, 5000, 5100, 5200}, 300, 50, 3, {{0, 200}}},
      {{0, 1000}, 300, 50, 1, {{0, 0}}},                          // the last spike never joins
      {{0, 10, 1000, 1100, 1200, 9000}, 300, 50, 2, {{1000, 1200}}},  // too short, moves on
      {{0, 100, 200, 300}, 300, 50, 2, {{0, 200}}},               // the last interval is not looked at
      {{0, 10, 5000}, 300, 50, 0, {}},                            // MinSpikes 0: duration still counts
      {{0, 100, 5000}, 300, 50, 0, {{0, 100}}},
      {{42}, 300, 50, 1, {}},                                     // one spike: no bursts
      {{}, 300, 50, 1, {}},
      {{0, 300, 601}, 300, 2, 2, {{0, 300}}},                     // 300 samples is within MaxISI
      {{0, 50, 100, 5000}, 300, 100, 2, {{0, 100}}},              // lasting exactly MinBD
      {{0, 50, 99, 5000}, 300, 100, 2, {}},                       // one sample short of it
      {{0, 5, 5000, 5001}, 300, 100, 1, {{0, 5}, {5000, 5000}}},  // MinSpikes 1: no MinBD
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "spikes " << c.spikes.size() << " MinSpikes " << c.minSpikes
                                      << " MinBD " << c.minBD);
    BurstParams p;
    p.start = 0;
    p.end = 20000;
    p.maxIsi = c.maxIsi;
    p.minBD = c.minBD;
    p.minSpikes = c.minSpikes;
    EXPECT_EQ(Pairs(FindBurstsIn(c.spikes, p)), c.expected);
  }
}

TEST(FindBurstsInTest, BurstsStartInsideTheRangeAndMayEndBeyondIt) {
  struct Case {
    Spikes spikes;
    Bursts expected;
  } cases[] = {
      {{100, 200, 300, 4990, 5000, 5100, 9700, 9790, 9850, 9900, 9990, 9999},
       {{5000, 5100}, {9700, 9990}}},
      // A first spike exactly on the range end still starts a burst.
      {{100, 9800, 9850, 9900, 9990}, {{9800, 9900}}},
      // Every spike before the range: the search starts at the last one.
      {{100, 200, 300}, {}},
  };
  for (const Case& c : cases) {
    BurstParams p;
    p.start = 5000;
    p.end = 9800;
    p.maxIsi = 300;
    p.minBD = 50;
    p.minSpikes = 2;
    EXPECT_EQ(Pairs(FindBurstsIn(c.spikes, p)), c.expected);
  }
}

// A long recording: every one of its bursts is found, well past 10,000.
TEST(FindBurstsInTest, EveryBurstOfALongRecordingIsFound) {
  constexpr int kBursts = 12345;
  Spikes spikes;
  Bursts expected;
  for (int i = 0; i < kBursts; ++i) {
    const int32_t start = i * 1000;
    for (int k = 0; k < 3; ++k) spikes.push_back(start + k * 50);
    expected.emplace_back(start, start + 100);
  }
  spikes.push_back(kBursts * 1000);  // the channel's last spike never joins a burst
  BurstParams p;
  p.end = 2000000000;
  p.maxIsi = 300;
  p.minBD = 50;
  p.minSpikes = 2;
  EXPECT_EQ(Pairs(FindBurstsIn(spikes, p)), expected);
}

}  // namespace
