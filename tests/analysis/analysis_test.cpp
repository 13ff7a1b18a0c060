// Spike detection, burst detection and the spike and burst filters, on small
// hand-made channels whose expected spikes and bursts are worked out by hand.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/paths.h"
#include "analysis/analysis.h"
#include "analysis/extraction_params.h"
#include "channels/loaded.h"
#include "platform/runtime.h"
#include "platform/status_line.h"
#include "channels/channels.h"
#include "display/display.h"
#include "files/abf_file.h"
#include "tests/support/fixture.h"

namespace {

using Spikes = std::vector<int32_t>;
using Bursts = std::vector<std::pair<int32_t, int32_t>>;

Spikes SpikesOf(int slot) {
  const int32_t* p = GetChanSpkPtr(slot);
  const int n = GetChanNumSpikes(slot);
  return p ? Spikes(p, p + n) : Spikes();
}

Bursts BurstsOf(int slot) {
  Bursts out;
  const int32_t* s = GetChanBstStartsPtr(slot);
  const int32_t* e = GetChanBstEndsPtr(slot);
  for (int i = 0; s && e && i < GetChanNumBursts(slot); ++i) out.emplace_back(s[i], e[i]);
  return out;
}

class AnalysisTest : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime_ = &testing_support::InstallScriptedForTest();
    InitAnalysisModule();
    InitializeChannels();
  }

  // `channels` raw channels of `points` zero samples at `tps` ms per sample;
  // the analysis range covers the whole recording.
  void Load(int channels, int points, float tps = 0.5f) {
    ASSERT_EQ(AllocRawChannels(channels, points), 1);
    DataLoadSuccess(1);
    SetSamplesPerChan(points);
    SetTimePerSample(tps);
    SetX1(0.0);
    SetX2(1e6);
  }

  void SetSamples(int slot, const std::vector<std::pair<int, int16_t>>& samples) {
    int16_t* raw = GetChanRawDataPtr(slot);
    ASSERT_NE(raw, nullptr);
    for (auto [index, value] : samples) raw[index] = value;
  }

  void SetUp(int slot, const std::string& name, std::vector<int> thresholds, std::vector<int> regions) {
    SetChanName(slot, name);
    for (int t : thresholds) AddThresh(slot, t);
    for (int r : regions) AddRegion(slot, r);
  }

  // A spike child of `parent` holding the given spikes and bursts.
  int MakeSpikeChild(int parent, const Spikes& spikes, const Bursts& bursts = {}) {
    int child = AllocSpkChannel(parent, static_cast<int>(spikes.size()));
    EXPECT_GE(child, 0);
    if (!spikes.empty()) std::copy(spikes.begin(), spikes.end(), GetChanSpkPtr(child));
    SetBursts(child, bursts);
    return child;
  }

  void SetBursts(int slot, const Bursts& bursts) {
    ASSERT_EQ(AllocBstArrays(slot, static_cast<int>(bursts.size())), 1);
    for (size_t i = 0; i < bursts.size(); ++i) {
      GetChanBstStartsPtr(slot)[i] = bursts[i].first;
      GetChanBstEndsPtr(slot)[i] = bursts[i].second;
    }
  }

  // Recomputes the analysis range and loads the raw channel's analysis
  // parameters as the current ones (a detection run with no region does both).
  void LoadCurrentParams(int rawSlot) { ASSERT_EQ(FindSpikes(rawSlot), 1); }

  rt::ScriptedRuntime* runtime_ = nullptr;
};

TEST(AnalysisModuleTest, RefusesBeforeInitialisation) {
  auto& runtime = testing_support::InstallScriptedForTest();
  InitializeChannels();
  EXPECT_EQ(FindSpikes(0), -1);
  EXPECT_EQ(FindBursts(0), -1);
  EXPECT_EQ(runtime.TranscriptText(),
            "Internal Error: Analysis module not initialized\n"
            "Internal Error: Analysis module not initialized\n");
}

// Runs before any test that sets them (and alone under ctest).
TEST(AnalysisModuleTest, ExtractionSettingsStartAtZero) {
  EXPECT_EQ(GetMinSpikes(), 0);
  EXPECT_EQ(GetMinSpikes1(), 0);
  EXPECT_EQ(GetMinSpikes2(), 0);
  EXPECT_EQ(GetPercentageOff(), 0);
}

TEST(AnalysisModuleTest, RangeAccessorsStoreSeconds) {
  EXPECT_EQ(GetX1(), 0.0);
  EXPECT_EQ(GetX2(), 0.0);
  SetX1(7.5);
  SetX2(2.25);  // nothing keeps X1 below X2
  EXPECT_EQ(GetX1(), 7.5);
  EXPECT_EQ(GetX2(), 2.25);
}

// ---------------------------------------------------------------------------
// Region tests, dead time, template subtraction and burst finding on their
// own: detect_test.cpp. Here: what FindSpikes and FindBursts gather from the
// channel table and store back.

// ---------------------------------------------------------------------------
// Dead time and analysis range

struct DeadTimeCase {
  float tps;
  int gap;  // samples between two threshold crossings
  int expected;
};

TEST_F(AnalysisTest, DeadTimeFollowsMinIsiAndSpikeWidth) {
  // 0.5 ms: w = 8, m = 16, the next spike no earlier than 25 samples later.
  // 0.1 ms: float32 4 / 0.1 and 8 / 0.1 truncate to 40 and 80 (not 39 and 79).
  const DeadTimeCase cases[] = {
      {0.5f, 20, 1}, {0.5f, 24, 1}, {0.5f, 25, 2}, {0.1f, 120, 1}, {0.1f, 121, 2},
  };
  for (const DeadTimeCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "tps " << c.tps << " gap " << c.gap);
    InitializeChannels();
    Load(1, 1000, c.tps);
    SetUp(0, "ch", {1000}, {1});
    // A crossing is the first sample of a wide spike.
    SetSamples(0, {{100, 1200}, {101, 1300}, {102, 1100}, {100 + c.gap, 1200}});
    ASSERT_EQ(FindSpikes(0), 1);
    Spikes s = SpikesOf(GetChild(0, 0));
    ASSERT_EQ(static_cast<int>(s.size()), c.expected);
    EXPECT_EQ(s[0], 100);
    if (c.expected == 2) {
      EXPECT_EQ(s[1], 100 + c.gap);
    }
  }
}

struct RangeCase {
  float tps;
  double x1, x2;
  int start, end;
};

TEST_F(AnalysisTest, AnalysisRangeIsFloat32RateTimesSeconds) {
  // trunc(double(float32(1000 / tps)) * X): float32(1000 / 0.1f) is exactly
  // 10000, while the same product taken in float32 would give 10000 for 0.3 ms.
  const RangeCase cases[] = {
      {0.5f, 2.0, 5.0, 4000, 10000},
      {0.1f, 1.0, 3.0, 10000, 30000},
      {0.3f, 0.3, 3.0, 999, 9999},
      {0.7f, 0.7, 7.0, 999, 9999},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "tps " << c.tps);
    InitializeChannels();
    Load(1, 100, c.tps);
    SetX1(c.x1);
    SetX2(c.x2);
    ASSERT_EQ(FindBursts(0), 1);
    EXPECT_EQ(GetAnalysisStart(), c.start);
    EXPECT_EQ(GetAnalysisEnd(), c.end);
  }
}

TEST_F(AnalysisTest, SearchStaysInsideTheAnalysisRange) {
  Load(1, 12000);
  SetUp(0, "ch", {1000}, {1});
  SetSamples(0, {{3999, 1200}, {4100, 1200}, {9999, 1200}, {10000, 1200}});
  SetX1(2.0);
  SetX2(5.0);
  ASSERT_EQ(FindSpikes(0), 1);
  EXPECT_EQ(GetAnalysisStart(), 4000);
  EXPECT_EQ(GetAnalysisEnd(), 10000);
  EXPECT_EQ(SpikesOf(GetChild(0, 0)), (Spikes{4100, 9999}));
}

TEST_F(AnalysisTest, RangeBeyondTheRecordingIsCutToItsSamples) {
  Load(1, 400);
  SetUp(0, "lvn", {1000}, {1});
  SetSamples(0, {{0, 1200}, {399, 1200}});
  SetX1(-3.0);
  SetX2(1000.0);  // far beyond the 0.2 s recorded
  ASSERT_EQ(FindSpikes(0), 1);
  EXPECT_EQ(SpikesOf(GetChild(0, 0)), (Spikes{0, 399}));
  EXPECT_EQ(GetSubLvnStart(), 0);
  EXPECT_EQ(GetSubLvnEnd(), 400);
  EXPECT_EQ(GetSubLvn().size(), 400u);
}

// ---------------------------------------------------------------------------
// Masking by name. Slot 0 is lvn with child bursts 1000..2000 (window 750 to
// 2299 with Ahead 30, Behind 25) and, as its second child, 3000..3600 (window
// 2850..3779); slot 1 is pdn with bursts 2400..2600 (window 2350..2659);
// slot 2 is the channel searched.

struct MaskCase {
  std::string name;
  int ic, vd;
  bool lvn, lvnBursts, lvnSecondChild, pdn;
  Spikes expected;
};

class MaskingTest : public AnalysisTest {
 protected:
  void Build(const MaskCase& c) {
    InitializeChannels();
    Load(3, 4000);
    SetChanName(0, c.lvn ? "lvn" : "abc");
    SetChanName(1, c.pdn ? "pdn" : "def");
    MakeSpikeChild(0, {1000, 2000}, c.lvnBursts ? Bursts{{1000, 2000}} : Bursts{});
    if (c.lvnSecondChild) MakeSpikeChild(0, {3000, 3600}, {{3000, 3600}});
    MakeSpikeChild(1, {2400, 2600}, {{2400, 2600}});
    SetUp(2, c.name, {1000}, {1});
    SetIC(2, c.ic);
    SetVD(2, c.vd);
  }
};

TEST_F(MaskingTest, ChannelsAreSearchedInsideOrOutsideReferenceBursts) {
  const Spikes all{500, 1500, 2500, 3500};
  const MaskCase cases[] = {
      {"mvn", 1, 0, true, true, true, true, {1500}},
      {"mvn", 0, 1, true, true, true, true, {500, 2500, 3500}},
      {"mvn", 1, 1, true, true, true, true, {1500}},
      {"mvn", 1, 0, false, true, true, true, all},     // no lvn channel: whole signal
      {"mvn", 1, 0, true, false, true, true, {}},      // lvn without bursts: all zero
      {"mvn", 0, 1, true, false, true, true, all},
      {"mvn", 0, 0, true, true, true, true, all},
      {"MVNa", 1, 0, true, true, true, true, {1500}},
      {"mvn1", 1, 0, true, true, true, true, {1500}},
      {"Mvn", 1, 0, true, true, true, true, all},
      {"pyn", 0, 1, true, true, true, true, {2500}},
      {"PYN", 0, 1, true, true, true, false, {3500}},  // no pdn: lvn's second child
      {"pyn", 0, 1, true, true, false, false, all},    // neither reference
      {"pyn", 1, 0, true, true, true, true, all},
      {"abc", 1, 1, true, true, true, true, all},
  };
  for (const MaskCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.name << " IC " << c.ic << " VD " << c.vd << " lvn " << c.lvn
                                      << " pdn " << c.pdn);
    Build(c);
    SetSamples(2, {{500, 1200}, {1500, 1200}, {2500, 1200}, {3500, 1200}});
    ASSERT_EQ(FindSpikes(2), 1);
    EXPECT_EQ(SpikesOf(GetChild(2, 0)), c.expected);
  }
}

TEST_F(MaskingTest, WindowEdgesFollowAheadAndBehind) {
  struct Case {
    int ic, vd;
    Spikes samples, expected;
  };
  const Case cases[] = {
      {1, 0, {749, 2300}, {}},
      {1, 0, {750, 2299}, {750, 2299}},
      {0, 1, {749, 2300}, {749, 2300}},
      {0, 1, {750, 2299}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "IC " << c.ic << " first " << c.samples[0]);
    Build({"mvn", c.ic, c.vd, true, true, true, true, {}});
    for (int32_t s : c.samples) SetSamples(2, {{s, 1200}});
    ASSERT_EQ(FindSpikes(2), 1);
    EXPECT_EQ(SpikesOf(GetChild(2, 0)), c.expected);
  }
}

TEST_F(MaskingTest, LaterRegionsAreMaskedAgain) {
  struct Case {
    std::string name;
    int ic, vd;
    Spikes first, second;
    int childFlags;  // IC and VD of both children afterwards
  };
  const Case cases[] = {
      {"mvn", 1, 1, {1500}, {600, 2550, 3650}, 0},  // first inside lvn, then outside
      {"mvn", 1, 0, {1500}, {1600}, 1},             // inside for every region
      {"mvn", 0, 1, {500, 2500, 3500}, {600, 2550, 3650}, 0},
      {"pyn", 1, 1, {2500}, {600, 1600, 3650}, 0},  // first inside pdn, then outside
      {"pyn", 0, 1, {2500}, {2550}, 0},             // inside pdn for every region
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.name << " IC " << c.ic << " VD " << c.vd);
    Build({c.name, c.ic, c.vd, true, true, true, true, {}});
    ClearThreshs(2);
    ClearRegions(2);
    SetUp(2, c.name, {1000, 500}, {1, 2});
    SetSamples(2, {{500, 1200}, {1500, 1200}, {2500, 1200}, {3500, 1200}});
    SetSamples(2, {{600, 700}, {1600, 700}, {2550, 700}, {3650, 700}});
    ASSERT_EQ(FindSpikes(2), 1);
    EXPECT_EQ(SpikesOf(GetChild(2, 0)), c.first);
    EXPECT_EQ(SpikesOf(GetChild(2, 1)), c.second);
    for (int k = 0; k < 2; ++k) {
      EXPECT_EQ(GetIC(GetChild(2, k)), c.childFlags ? c.ic : 0);
      EXPECT_EQ(GetVD(GetChild(2, k)), c.childFlags ? c.vd : 0);
    }
    EXPECT_EQ(GetIC(2), c.ic);  // the raw channel keeps its own flags
    EXPECT_EQ(GetVD(2), c.vd);
  }
}

TEST_F(MaskingTest, PynChildFlagsGoBackToTheRawChannelThroughBurstDetection) {
  Build({"pyn", 0, 1, true, true, true, true, {}});
  SetSamples(2, {{2500, 1200}});
  ASSERT_EQ(FindSpikes(2), 1);
  EXPECT_EQ(GetVD(GetChild(2, 0)), 0);
  EXPECT_EQ(GetVD(2), 1);
  ASSERT_EQ(FindBursts(2), 1);
  EXPECT_EQ(GetVD(2), 0);
}

// ---------------------------------------------------------------------------
// Children: names, parameters, MinSpikes per region, filtering pairs

TEST_F(AnalysisTest, ChildrenTakeNamesParametersAndRegionMinSpikes) {
  Load(1, 400);
  SetUp(0, "ch", {1000, 500, 200}, {1, 2, 3, 4});
  for (int i = 0; i < 4; ++i) SetChildrenNames(0, i, paths::Format("u%d", i));
  SetChanAnalysisParam(0, kMaxISI, 123);
  SetChanAnalysisParam(0, kMinSpikes, 7);
  SetMinSpikes(3);
  SetMinSpikes1(4);
  SetMinSpikes2(5);
  ASSERT_EQ(FindSpikes(0), 1);
  ASSERT_EQ(GetNumChildren(0), 4);
  const int expectedMinSpikes[] = {3, 4, 5, 7};
  for (int i = 0; i < 4; ++i) {
    const int child = GetChild(0, i);
    EXPECT_EQ(GetChanName(child), paths::Format("u%d", i));
    EXPECT_EQ(GetParent(child), 0);
    EXPECT_EQ(GetChanAnalysisParam(child, kMaxISI), 123);
    EXPECT_EQ(GetChanAnalysisParam(child, kMinSpikes), expectedMinSpikes[i]);
  }
  EXPECT_EQ(GetCurAnalysisParam(kMaxISI), 123);
}

TEST_F(AnalysisTest, RegionsAreFilteredPairwise) {
  // Thresholds 1000, 500, 200; w = 8, m = 16: a later spike exactly 24 samples
  // after an earlier region's spike lies in the filter window and just beyond
  // the subtracted template.
  struct Case {
    std::vector<int> regions;
    Spikes child1, child2;
  };
  const Case cases[] = {
      {{1, 2}, {2000}, {}},                       // (1 by 0)
      {{1, 2, 3}, {2000}, {3000}},                // (1 by 0), (2 by 1), (2 by 0)
      {{1, 2, 3, 4}, {2000}, {1024, 3000}},       // (1 by 0), (2 by 1), (3 by 2)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.regions.size() << " regions");
    InitializeChannels();
    Load(1, 5000);
    SetUp(0, "ch", {1000, 500, 200}, c.regions);
    SetSamples(0, {{1000, 1200}, {4000, 1200}, {2000, 700}, {4024, 700}, {1024, 300}, {2024, 300},
                   {3000, 300}});
    ASSERT_EQ(FindSpikes(0), 1);
    EXPECT_EQ(runtime_->TranscriptText(), "");
    EXPECT_EQ(SpikesOf(GetChild(0, 0)), (Spikes{1000, 4000}));
    EXPECT_EQ(SpikesOf(GetChild(0, 1)), c.child1);
    if (c.regions.size() > 2) {
      EXPECT_EQ(SpikesOf(GetChild(0, 2)), c.child2);
    }
  }
}

TEST_F(AnalysisTest, EmptyRegionStillMakesAChannelAndEachPairWithItComplains) {
  Load(1, 400);
  SetUp(0, "ch", {1000, 500, 200}, {1, 2, 3});
  SetSamples(0, {{100, 1200}, {300, 300}});
  ASSERT_EQ(FindSpikes(0), 1);
  ASSERT_EQ(GetNumChildren(0), 3);
  EXPECT_EQ(GetChanNumSpikes(GetChild(0, 1)), 0);
  // (1 by 0) and (2 by 1) involve the empty region; (2 by 0) does not.
  EXPECT_EQ(runtime_->TranscriptText(),
            "Oops!: No spikes in one or both channels\nOops!: No spikes in one or both channels\n");
}

TEST_F(AnalysisTest, RegionWithoutAFreeSpikeChannelIsDroppedAndTheRunGoesOn) {
  Load(6, 400);
  // 19 spike channels: room for one more.
  for (int raw = 1; raw <= 5; ++raw)
    for (int k = 0; k < (raw == 5 ? 3 : 4); ++k) MakeSpikeChild(raw, {});
  ASSERT_EQ(GetNumSpkChannels(), 19);
  SetUp(0, "ch", {1000, 500}, {1, 2});
  SetSamples(0, {{100, 1200}, {300, 700}});
  EXPECT_EQ(FindSpikes(0), 1);
  ASSERT_EQ(GetNumChildren(0), 1);
  EXPECT_EQ(SpikesOf(GetChild(0, 0)), Spikes{100});
  // The second region has no channel, so its filtering pair has none either.
  EXPECT_EQ(runtime_->TranscriptText(),
            "Rats!!: No more free channels\nOops!: No spikes in one or both channels\n");
  EXPECT_FALSE(runtime_->WaitCursor());
}

// ---------------------------------------------------------------------------
// Status line

TEST_F(AnalysisTest, StatusLineFollowsTheRun) {
  DisplayInit();  // the status line exists once the main panel does
  std::vector<std::string> seen;
  runtime_->onStatus = [&](const rt::StatusLine& st) {
    seen.push_back(st.text + (st.progressVisible ? " [" + std::to_string(st.maximum) + " " + st.label + "]" : ""));
  };
  Load(1, 400);
  SetUp(0, "ch", {1000, 500}, {1, 2});
  SetSamples(0, {{100, 1200}, {300, 700}});
  ASSERT_EQ(FindSpikes(0), 1);
  const int c0 = GetChild(0, 0), c1 = GetChild(0, 1);
  const std::vector<std::string> expected = {
      "Finding Spikes for ch [400 ]",
      "Finding Spikes for ch [400 Threshold 0]",
      "Finding Spikes for ch [400 Threshold 1]",
      "Finding Spikes for ch [400  ]",
      "Using channel " + std::to_string(c0) + " to filter " + std::to_string(c1),
      "Idle",
      "Idle",
  };
  EXPECT_EQ(seen, expected);
  seen.clear();
  ASSERT_EQ(FindBursts(0), 1);
  EXPECT_EQ(seen, (std::vector<std::string>{"Finding Bursts for ch", "Idle"}));
  EXPECT_FALSE(runtime_->WaitCursor());
}

// ---------------------------------------------------------------------------
// Burst detection

TEST_F(AnalysisTest, BurstParametersAndTheirHandOver) {
  Load(2, 10000);
  // One child: the raw channel takes over the child's parameters.
  int only = MakeSpikeChild(0, {0, 100, 200});
  SetChanAnalysisParam(only, kMaxISI, 77);
  ASSERT_EQ(FindBursts(0), 1);
  EXPECT_EQ(GetChanAnalysisParam(0, kMaxISI), 77);
  EXPECT_EQ(GetCurAnalysisParam(kMaxISI), 77);
  // Two children: the raw channel keeps its own; the current parameters are
  // the last child's.
  int a = MakeSpikeChild(1, {0, 100, 200});
  int b = MakeSpikeChild(1, {0, 100, 200});
  SetChanAnalysisParam(a, kMaxISI, 77);
  SetChanAnalysisParam(b, kMaxISI, 88);
  SetChanAnalysisParam(b, kMaxSpikes, 999);
  ASSERT_EQ(FindBursts(1), 1);
  EXPECT_EQ(GetChanAnalysisParam(1, kMaxISI), 300);
  EXPECT_EQ(GetCurAnalysisParam(kMaxISI), 88);
  EXPECT_NE(GetCurAnalysisParam(kMaxSpikes), 999);  // MaxSpikes is not taken over
}

TEST_F(AnalysisTest, ChildrenWithoutSpikesKeepTheirBursts) {
  Load(1, 10000);
  const int empty = MakeSpikeChild(0, {}, {{10, 20}});
  const int full = MakeSpikeChild(0, {0, 100, 200}, {{10, 20}, {30, 40}});
  ASSERT_EQ(FindBursts(0), 1);
  EXPECT_EQ(BurstsOf(empty), (Bursts{{10, 20}}));
  EXPECT_EQ(BurstsOf(full), (Bursts{{0, 100}}));
}

// ---------------------------------------------------------------------------
// Filters

TEST_F(AnalysisTest, InterChannelFilterRemovesSpikesAfterTheFilterSpike) {
  struct Case {
    int samples;
    Spikes target, kept;
  };
  const Case cases[] = {
      {5000, {1000, 1007, 1008, 1016, 1024, 1025}, {1000, 1007, 1025}},
      {1020, {1007, 1008, 1019}, {1007}},  // the window stops at N - 1
  };
  for (const Case& c : cases) {
    InitializeChannels();
    Load(1, c.samples);
    LoadCurrentParams(0);  // defaults: w = 8, m = 16
    const int f = MakeSpikeChild(0, {1000});
    const int t = MakeSpikeChild(0, c.target);
    EXPECT_EQ(InterChannelFilter(f, t), static_cast<int>(c.target.size() - c.kept.size()));
    EXPECT_EQ(SpikesOf(t), c.kept);
  }
}

TEST_F(AnalysisTest, InterChannelFilterWalksBothListsOnce) {
  Load(1, 10000);
  LoadCurrentParams(0);
  const int f = MakeSpikeChild(0, {100, 200, 205, 5000});
  const int t = MakeSpikeChild(0, {50, 110, 120, 215, 226, 229, 4000, 5016, 9000});
  // Windows 108..124, 208..224, 213..229 (overlapping) and 5008..5024.
  EXPECT_EQ(InterChannelFilter(f, t), 6);
  EXPECT_EQ(SpikesOf(t), (Spikes{50, 4000, 9000}));
}

TEST_F(AnalysisTest, InterChannelFilterRefusesEmptyChannels) {
  Load(1, 1000);
  const int f = MakeSpikeChild(0, {100});
  const int t = MakeSpikeChild(0, {});
  EXPECT_EQ(InterChannelFilter(f, t), 0);
  EXPECT_EQ(InterChannelFilter(t, f), 0);
  EXPECT_EQ(runtime_->TranscriptText(),
            "Oops!: No spikes in one or both channels\nOops!: No spikes in one or both channels\n");
  EXPECT_EQ(SpikesOf(f), (Spikes{100}));
}

TEST_F(AnalysisTest, RemoveDeletedSpksCompactsInOrder) {
  Load(1, 1000);
  const int a = MakeSpikeChild(0, {5, -1, -1, 9, -1, 12});
  EXPECT_EQ(RemoveDeletedSpks(a), 3);
  EXPECT_EQ(SpikesOf(a), (Spikes{5, 9, 12}));
  const int b = MakeSpikeChild(0, {5, 9});
  EXPECT_EQ(RemoveDeletedSpks(b), 0);
  EXPECT_EQ(SpikesOf(b), (Spikes{5, 9}));
  const int c = MakeSpikeChild(0, {});
  EXPECT_EQ(RemoveDeletedSpks(c), 0);
}

TEST_F(AnalysisTest, AddNewSpikeInsertsInOrder) {
  struct Case {
    int time;
    Spikes expected;
  };
  const Case cases[] = {{7, {3, 7, 7, 9}}, {1, {1, 3, 7, 9}}, {20, {3, 7, 9, 20}}};
  Load(1, 1000);
  for (const Case& c : cases) {
    const int ch = MakeSpikeChild(0, {3, 7, 9});
    EXPECT_EQ(AddNewSpike(ch, c.time), 1);
    EXPECT_EQ(SpikesOf(ch), c.expected);
  }
}

TEST_F(AnalysisTest, AddNewSpikeMakesAndGrowsTheArray) {
  Load(1, 100000);
  // A channel without spikes gets an array.
  const int empty = MakeSpikeChild(0, {});
  ASSERT_EQ(GetChanSpkCapacity(empty), 0);
  EXPECT_EQ(AddNewSpike(empty, 42), 1);
  EXPECT_EQ(SpikesOf(empty), (Spikes{42}));
  // Beyond the 1000 spare entries the array grows and keeps its order.
  const int ch = MakeSpikeChild(0, {0});
  for (int i = 1500; i >= 1; --i) ASSERT_EQ(AddNewSpike(ch, i * 2), 1);
  Spikes s = SpikesOf(ch);
  ASSERT_EQ(s.size(), 1501u);
  for (int i = 0; i <= 1500; ++i) ASSERT_EQ(s[static_cast<size_t>(i)], i * 2);
}

TEST_F(AnalysisTest, DeleteBurstClearsFromPercentageOffToTheNextBurst) {
  Load(2, 10000);
  SetPercentageOff(50);
  const int a = MakeSpikeChild(0, {1000, 2000}, {{1000, 2000}, {6000, 7000}});
  const int b = MakeSpikeChild(0, {2500, 2600}, {{500, 600}, {2500, 2600}});
  const int c = MakeSpikeChild(1, {1000, 1499, 1500, 2000, 2500, 2501, 6600, 9000});
  LoadCurrentParams(1);
  DeleteBurst(a, b, c);
  // a's second burst has no later b burst: nothing more goes.
  EXPECT_EQ(SpikesOf(c), (Spikes{1000, 1499, 2501, 6600, 9000}));
  EXPECT_FALSE(BurstsOf(c).empty());  // bursts found again
}

// The start point inside a burst is (duration x PercentageOff) / 100 in whole
// samples: 150 x 33 / 100 = 49 (49.5 truncated), so the clearing starts at 1049.
TEST_F(AnalysisTest, DeleteBurstPercentageOfALengthThatIsNoMultipleOfAHundred) {
  Load(2, 10000);
  SetPercentageOff(33);
  const int a = MakeSpikeChild(0, {1000, 1150}, {{1000, 1150}});
  const int b = MakeSpikeChild(0, {1400, 1450}, {{1400, 1450}});
  const int c = MakeSpikeChild(1, {1033, 1048, 1049, 1050, 1400, 1401});
  LoadCurrentParams(1);
  DeleteBurst(a, b, c);
  EXPECT_EQ(SpikesOf(c), (Spikes{1033, 1048, 1401}));
}

TEST_F(AnalysisTest, BurstFiltersStayInsideTheAnalysisRange) {
  Load(2, 10000);
  const int a = MakeSpikeChild(0, {}, {{1000, 2000}});
  const int b = MakeSpikeChild(0, {}, {{1900, 2100}});
  const int c = MakeSpikeChild(1, {1400, 1500, 1700, 1800, 1801, 2000});
  SetX1(0.75);  // sample 1500
  SetX2(0.9);   // sample 1800
  LoadCurrentParams(1);
  DeleteBurst(a, b, c);  // would clear 1000..1900; the range keeps 1500..1800
  EXPECT_EQ(SpikesOf(c), (Spikes{1400, 1801, 2000}));

  const int d = MakeSpikeChild(1, {1400, 1500, 1700, 1800, 1801, 2000});
  EXPECT_EQ(FilterBursts(a, d, 0, 0), 3);
  EXPECT_EQ(SpikesOf(d), (Spikes{1400, 1801, 2000}));
}

TEST_F(AnalysisTest, FilterBurstsWindowFollowsTheTwoPercentages) {
  struct Case {
    int p1, p2;
    Spikes kept;
  };
  const Spikes target{999, 1000, 1499, 1500, 2000, 2001, 2250, 2251, 3999, 4000};
  const Case cases[] = {
      {0, 0, {999, 2001, 2250, 2251, 3999}},     // the bursts themselves, ends included
      {50, 50, {999, 1000, 1499, 2251, 3999}},   // 1500 .. 2250, and 4000 .. 4000
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "p1 " << c.p1 << " p2 " << c.p2);
    InitializeChannels();
    Load(2, 10000);
    const int a = MakeSpikeChild(0, {}, {{1000, 2000}, {4000, 4000}});
    const int b = MakeSpikeChild(1, target);
    LoadCurrentParams(1);
    EXPECT_EQ(FilterBursts(a, b, c.p1, c.p2), static_cast<int>(target.size() - c.kept.size()));
    EXPECT_EQ(SpikesOf(b), c.kept);
  }
}

// A filter that took spikes leaves its mark on the target, so that a new
// extraction asks before replacing it; one that took none leaves none.
TEST_F(AnalysisTest, BurstFiltersMarkTheTargetsTheyChanged) {
  Load(2, 10000);
  SetPercentageOff(0);
  const int a = MakeSpikeChild(0, {}, {{1000, 2000}});
  const int b = MakeSpikeChild(0, {}, {{3000, 3100}});
  const int hit = MakeSpikeChild(1, {1500, 2500});
  const int missed = MakeSpikeChild(1, {500, 9000});
  const int adjusted = MakeSpikeChild(1, {2500, 9000});
  const int spared = MakeSpikeChild(1, {500, 9000});
  LoadCurrentParams(1);
  bool redone = false;
  EXPECT_EQ(FilterBursts(a, hit, 0, 0, &redone), 1);
  EXPECT_TRUE(redone);
  EXPECT_EQ(FilterBursts(a, missed, 0, 0, &redone), 0);
  EXPECT_TRUE(redone) << "the bursts are found again even when no spike went";
  EXPECT_TRUE(DeleteBurst(a, b, adjusted));  // 1000 .. 3000
  EXPECT_TRUE(DeleteBurst(a, b, spared));
  EXPECT_EQ(GetChanFiltered(hit), 1);
  EXPECT_EQ(GetChanFiltered(missed), 0);
  EXPECT_EQ(GetChanFiltered(adjusted), 1);
  EXPECT_EQ(GetChanFiltered(spared), 0);
  EXPECT_EQ(GetChanFiltered(a), 0);
}

TEST_F(AnalysisTest, BurstFiltersRefuseMissingSpikesOrBursts) {
  Load(2, 10000);
  const int noBursts = MakeSpikeChild(0, {100, 200});
  const int noSpikes = MakeSpikeChild(1, {}, {{100, 200}});
  const int both = MakeSpikeChild(1, {100, 200}, {{100, 200}});
  bool redone = true;
  EXPECT_EQ(FilterBursts(noBursts, both, 0, 0, &redone), 0);
  EXPECT_FALSE(redone);
  EXPECT_EQ(FilterBursts(both, noSpikes, 0, 0), 0);
  EXPECT_FALSE(DeleteBurst(both, noBursts, both));
  EXPECT_FALSE(DeleteBurst(both, both, noSpikes));
  EXPECT_EQ(runtime_->Transcript().size(), 4u);
  for (const auto& p : runtime_->Transcript()) {
    EXPECT_EQ(p.title, "Oops!");
    EXPECT_EQ(p.text, "No spikes in one or more channels");
  }
  EXPECT_EQ(SpikesOf(both), (Spikes{100, 200}));
}

}  // namespace
