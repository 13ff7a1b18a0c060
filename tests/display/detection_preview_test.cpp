// The live detection preview: its marks are what extraction stores for the
// same span and settings; its worker keeps only the newest request per graph;
// the samples it reads outlive a new load; the toggle stops it.
#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>
#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/spike_preview.h"
#include "channels/loaded.h"
#include "display/detection_preview.h"
#include "tests/display/display_fixture.h"
#include "tools/synth_abf.h"

namespace {

using Spikes = std::vector<int32_t>;

constexpr double kDuration = 20.0;
constexpr int kLvn = 0, kPdn = 1, kPyn = 2, kMvn = 3;

Spikes SpikesOf(int slot) {
  const int32_t* p = GetChanSpkPtr(slot);
  return p ? Spikes(p, p + GetChanNumSpikes(slot)) : Spikes();
}

Spikes MarksAsSpikes(const graph::MarkSet& set) {
  Spikes out;
  for (double x : set.x) out.push_back(static_cast<int32_t>(x));
  return out;
}

class DetectionPreviewTest : public DisplayFixture {
 protected:
  void SetUp() override {
    DisplayFixture::SetUp();
    InitAnalysisModule();
    synth::PatternConfig cfg;
    cfg.duration_s = kDuration;
    cfg.seed = 11;
    synth::GeneratedTruth truth;
    const std::vector<std::vector<int16_t>> data = synth::GenerateSamples(cfg, &truth);
    ASSERT_EQ(data.size(), 4u);
    samples_ = truth.samples_per_channel;
    FreeSpkChannels();
    FreeRawChannels();
    ASSERT_EQ(AllocRawChannels(4, samples_), 1);
    const char* names[] = {"lvn", "pdn", "pyn", "mvn"};
    for (int ch = 0; ch < 4; ++ch) {
      std::copy(data[static_cast<size_t>(ch)].begin(), data[static_cast<size_t>(ch)].end(),
                GetChanRawDataPtr(ch));
      SetChanName(ch, names[ch]);
      // 1 ms width and dead time: the units fire at most every 3 ms.
      SetChanAnalysisParam(ch, kMinISI, 1);
      SetChanAnalysisParam(ch, kIdealSpikeWidth, 1);
      SetChanAnalysisParam(ch, kMaxISI, 60);
      SetChanAnalysisParam(ch, kMinBD, 10);
    }
    SetSamplesPerChan(samples_);
    SetTimePerSample(truth.ms_per_sample);
    SetFileName("exp-07.abf");
    DataLoadSuccess(1);
    DisplayNewFile();
    ExtractReferences();
  }

  // The references that mask mvn and pyn: the lvn's LP and PY units and the
  // pdn's PD unit, extracted over the whole recording with their bursts.
  void ExtractReferences() {
    SetUpChannel(kLvn, {1100, 380}, {1, 2});
    SetUpChannel(kPdn, {700}, {1});
    SetX1(0.0);
    SetX2(kDuration);
    for (int ch : {kLvn, kPdn}) {
      ClearChildren(ch);
      ASSERT_EQ(FindSpikes(ch), 1);
      ASSERT_EQ(FindBursts(ch), 1);
    }
    ASSERT_GT(GetChanNumBursts(GetChild(kLvn, 0)), 5);
    ASSERT_GT(GetChanNumBursts(GetChild(kPdn, 0)), 5);
  }

  // Stored thresholds and regions, and the same thresholds as cursors on the
  // channel's raw graph.
  void SetUpChannel(int ch, const std::vector<int>& thresholds, const std::vector<int>& regions) {
    ClearThreshs(ch);
    ClearRegions(ch);
    for (int t : thresholds) AddThresh(ch, t);
    for (int r : regions) AddRegion(ch, r);
    const int panel = GetMainPanel(), control = GetGraph(ch);
    while (GetCursorCount(panel, control) > 0) RemoveCursor(panel, control);
    for (size_t i = 0; i < thresholds.size(); ++i) {
      AddCursor(panel, control);
      SetCursorPos(panel, control, static_cast<int>(i) + 1, thresholds[i]);
    }
  }

  // The preview's marks of the channel's graph, computed at once or on the worker.
  std::vector<graph::MarkSet> Preview(int ch, bool onWorker) {
    SetDetectionPreviewInlineLimit(onWorker ? 0 : INT64_MAX);
    UpdateDetectionPreview(GetGraph(ch));
    WaitDetectionPreviewIdle();
    DeliverDetectionPreviews();
    return G(ch).Marks();
  }

  // What extraction stores with X1 and X2 on the visible window.
  std::vector<Spikes> Extracted(int ch) {
    const display_internal::DisplayState& d = display_internal::DS();
    // The sample of a time is trunc(float32(1000 / tps) * seconds): half a
    // sample beyond each end lands on it.
    const double perSecond = static_cast<double>(1000.0f / GetTimePerSample());
    SetX1((d.xPos + 0.5) / perSecond);
    SetX2((d.xEnd + 0.5) / perSecond);
    ClearChildren(ch);
    EXPECT_EQ(FindSpikes(ch), 1);
    EXPECT_EQ(GetAnalysisStart(), d.xPos);
    EXPECT_EQ(GetAnalysisEnd(), d.xEnd);
    std::vector<Spikes> out;
    for (int k = 0; k < GetNumChildren(ch); ++k) out.push_back(SpikesOf(GetChild(ch, k)));
    return out;
  }

  int samples_ = 0;
};

struct Case {
  const char* what;
  int ch;
  std::vector<int> thresholds;
  std::vector<int> regions;
  int ic = 0, vd = 0, ahead = 0, behind = 0;
  double from = 0.0;   // window start, seconds
  float seconds = 10.0f;
};

// Every region's marks stand out on the white graph: a contrast of at least
// 2.5 : 1 (pure yellow has 1.07).
TEST(PreviewMarkColour, EveryRegionIsReadableOnWhite) {
  auto luminance = [](graph::Rgb c) {
    auto channel = [](int v) {
      const double s = v / 255.0;
      return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(graph::RedOf(c)) + 0.7152 * channel(graph::GreenOf(c)) +
           0.0722 * channel(graph::BlueOf(c));
  };
  for (int region = 1; region <= 4; ++region)
    EXPECT_GE(1.05 / (luminance(PreviewMarkColor(region)) + 0.05), 2.5) << region;
}

TEST_F(DetectionPreviewTest, MarksAreWhatExtractionFindsInTheWindow) {
  const Case cases[] = {
      {"lvn region 1", kLvn, {1100}, {1}},
      {"lvn regions 1 and 2: template subtracted, then filtered", kLvn, {1100, 380}, {1, 2}},
      {"lvn three regions, filtered pairwise and 1 against 3", kLvn, {1100, 380, 200}, {1, 2, 3}},
      {"lvn regions in reverse order", kLvn, {1100, 380}, {2, 1}},
      {"lvn region 1 and region 4 below the last", kLvn, {1100, 380}, {1, 4}},
      {"lvn window in the middle", kLvn, {1100, 380}, {1, 2}, 0, 0, 0, 0, 7.3, 5.0f},
      {"lvn window beyond the end", kLvn, {1100, 380}, {1, 2}, 0, 0, 0, 0, 15.0, 10.0f},
      {"mvn inside the lvn bursts (IC)", kMvn, {800}, {1}, 1, 0, 30, 25},
      {"mvn IC, then VD outside them, masked again", kMvn, {800, 300}, {1, 2}, 1, 1, 0, 0},
      {"mvn outside the lvn bursts (VD)", kMvn, {300}, {1}, 0, 1, 30, 25},
      {"pyn inside the pdn bursts (LPG), reaching on", kPyn, {450}, {1}, 0, 1, 300, 10},
      {"pyn PY and LPG, masked again", kPyn, {450, 200}, {1, 2}, 1, 1, 300, 0, 2.5, 12.0f},
      {"pyn unmasked", kPyn, {450}, {1}},
  };
  for (bool onWorker : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.what << (onWorker ? " (worker)" : " (inline)"));
      ExtractReferences();
      SetUpChannel(c.ch, c.thresholds, c.regions);
      SetIC(c.ch, c.ic);
      SetVD(c.ch, c.vd);
      SetChanAnalysisParam(c.ch, kAhead, c.ahead);
      SetChanAnalysisParam(c.ch, kBehind, c.behind);
      SetXRange(c.seconds);
      SetXPos(static_cast<int>(c.from * 10000));
      const std::vector<graph::MarkSet> marks = Preview(c.ch, onWorker);
      const std::vector<Spikes> extracted = Extracted(c.ch);
      ASSERT_EQ(marks.size(), c.regions.size());
      ASSERT_EQ(extracted.size(), c.regions.size());
      for (size_t k = 0; k < c.regions.size(); ++k) {
        SCOPED_TRACE(::testing::Message() << "region " << c.regions[k]);
        EXPECT_EQ(marks[k].color, PreviewMarkColor(c.regions[k]));
        EXPECT_FALSE(extracted[k].empty());
        EXPECT_EQ(MarksAsSpikes(marks[k]), extracted[k]);
      }
    }
  }
}

TEST_F(DetectionPreviewTest, FollowsTheExtractionDialogsValuesUntilCleared) {
  SetUpChannel(kLvn, {1100, 380}, {1});
  // The dialog asks for region 2 first, then region 1, with a wider spike.
  std::array<int, kNumAnalysisParams> params{};
  for (int p = 0; p < kNumAnalysisParams; ++p) params[static_cast<size_t>(p)] = GetChanAnalysisParam(kLvn, p);
  params[kIdealSpikeWidth] = 2;
  SetDetectionPreviewSettings(kLvn, {2, 1}, params);
  const std::vector<graph::MarkSet> dialog = Preview(kLvn, false);
  ASSERT_EQ(dialog.size(), 2u);
  EXPECT_EQ(dialog[0].color, PreviewMarkColor(2));
  // Nothing was stored: storing the dialog's values then gives those marks.
  EXPECT_EQ(GetNumRegions(kLvn), 1);
  EXPECT_EQ(GetChanAnalysisParam(kLvn, kIdealSpikeWidth), 1);
  ClearRegions(kLvn);
  AddRegion(kLvn, 2);
  AddRegion(kLvn, 1);
  SetChanAnalysisParam(kLvn, kIdealSpikeWidth, 2);
  const std::vector<Spikes> extracted = Extracted(kLvn);
  ASSERT_EQ(extracted.size(), 2u);
  EXPECT_EQ(MarksAsSpikes(dialog[0]), extracted[0]);
  EXPECT_EQ(MarksAsSpikes(dialog[1]), extracted[1]);

  // Cleared: the stored settings again.
  SetUpChannel(kLvn, {1100}, {1});
  ClearDetectionPreviewSettings();
  EXPECT_EQ(G(kLvn).Marks().size(), 1u);
}

TEST_F(DetectionPreviewTest, ShowsOnlyOnRawGraphsWithCursors) {
  SetUpChannel(kLvn, {1100}, {1});
  SetUpChannel(kPyn, {}, {1});
  UpdateAllDetectionPreviews();
  EXPECT_EQ(G(kLvn).Marks().size(), 1u);
  EXPECT_TRUE(G(kPyn).Marks().empty());  // no cursor, no marks
  // A channel never set up shows each threshold's region.
  ClearRegions(kPyn);
  SetUpChannel(kPyn, {450, 200}, {});
  UpdateDetectionPreview(GetGraph(kPyn));
  ASSERT_EQ(G(kPyn).Marks().size(), 2u);
  EXPECT_EQ(G(kPyn).Marks()[1].color, PreviewMarkColor(2));
  // Removing the last cursor takes the marks away.
  SetUpChannel(kLvn, {}, {1});
  UpdateDetectionPreview(GetGraph(kLvn));
  EXPECT_TRUE(G(kLvn).Marks().empty());
}

TEST_F(DetectionPreviewTest, TurnedOffItClearsTheMarksAndComputesNothing) {
  SetUpChannel(kLvn, {1100}, {1});
  UpdateDetectionPreview(GetGraph(kLvn));
  ASSERT_FALSE(G(kLvn).Marks().empty());
  SetDetectionPreviewEnabled(false);
  EXPECT_FALSE(GetDetectionPreviewEnabled());
  EXPECT_TRUE(G(kLvn).Marks().empty());
  const DetectionPreviewCounts before = GetDetectionPreviewCounts();
  SetCursorPos(GetMainPanel(), GetGraph(kLvn), 1, 900);
  for (bool onWorker : {false, true}) EXPECT_TRUE(Preview(kLvn, onWorker).empty());
  const DetectionPreviewCounts after = GetDetectionPreviewCounts();
  EXPECT_EQ(after.inlineRuns, before.inlineRuns);
  EXPECT_EQ(after.workerRequests, before.workerRequests);
  SetDetectionPreviewInlineLimit(INT64_MAX);
  SetDetectionPreviewEnabled(true);
  EXPECT_EQ(G(kLvn).Marks().size(), 1u);
}

// The worker: of a run of requests for one graph only the newest one's
// result arrives; every other one is replaced while pending or dropped after
// it ran, whatever the timing.
TEST_F(DetectionPreviewTest, WorkerDeliversOnlyTheNewestRequestPerGraph) {
  SetUpChannel(kLvn, {1100}, {1});
  const SpikeSettings base = StoredSpikeSettings(kLvn);
  // Thresholds falling from 1500 to 300: each finds another set of spikes.
  const std::vector<int> thresholds = {1500, 1300, 1100, 900, 700, 500, 300};
  std::vector<Spikes> expected;
  for (int t : thresholds) {
    SpikeSettings s = base;
    s.thresholds[0] = t;
    expected.push_back(PreviewJob(kLvn, s, 0, samples_).Run().at(0));
  }
  ASSERT_NE(expected.front(), expected.back());

  for (int round = 0; round < 3; ++round) {
    PreviewWorker worker(nullptr);
    uint64_t last = 0;
    for (int t : thresholds) {
      SpikeSettings s = base;
      s.thresholds[0] = t;
      last = worker.Submit(7, PreviewJob(kLvn, s, 0, samples_));
    }
    // Another graph's request is not replaced by those.
    SpikeSettings other = base;
    other.thresholds[0] = 1500;
    const uint64_t otherGeneration = worker.Submit(8, PreviewJob(kLvn, other, 0, samples_));
    worker.WaitIdle();
    std::vector<PreviewWorker::Result> results = worker.TakeResults();
    std::sort(results.begin(), results.end(), [](auto& a, auto& b) { return a.key < b.key; });
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].key, 7);
    EXPECT_EQ(results[0].generation, last);
    EXPECT_EQ(results[0].spikes.at(0), expected.back());
    EXPECT_EQ(results[1].key, 8);
    EXPECT_EQ(results[1].generation, otherGeneration);
    EXPECT_EQ(results[1].spikes.at(0), expected.front());
    EXPECT_EQ(worker.Replaced() + worker.Dropped(), thresholds.size() - 1);
    EXPECT_TRUE(worker.TakeResults().empty());

    // A result finished before the next request of its graph came is
    // overtaken by it: never handed out, and counted.
    worker.Submit(7, PreviewJob(kLvn, other, 0, samples_));
    worker.WaitIdle();
    const uint64_t counted = worker.Replaced() + worker.Dropped();
    const uint64_t newest = worker.Submit(7, PreviewJob(kLvn, base, 0, samples_));
    worker.WaitIdle();
    results = worker.TakeResults();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].generation, newest);
    EXPECT_EQ(worker.Replaced() + worker.Dropped(), counted + 1);

    // Superseded (the graph got an inline result, or the marks went): nothing arrives.
    worker.Submit(7, PreviewJob(kLvn, other, 0, samples_));
    worker.Supersede(7);
    worker.WaitIdle();
    EXPECT_TRUE(worker.TakeResults().empty());
  }
}

// A request overtaken by a newer one, answered by the worker or at once (an
// inline run): the older result never replaces the newer marks.
TEST_F(DetectionPreviewTest, ResultOfAnOvertakenRequestIsNotShown) {
  const struct Case {
    const char* what;
    int64_t newerInlineLimit;  // of the newer request
    int delivered;             // worker results handed out
  } cases[] = {{"newer one by the worker", 0, 1}, {"newer one at once", INT64_MAX, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUpChannel(kLvn, {1500}, {1});
    SetDetectionPreviewInlineLimit(0);
    UpdateDetectionPreview(GetGraph(kLvn));
    SetCursorPos(GetMainPanel(), GetGraph(kLvn), 1, 300);
    SetDetectionPreviewInlineLimit(c.newerInlineLimit);
    UpdateDetectionPreview(GetGraph(kLvn));
    WaitDetectionPreviewIdle();
    EXPECT_EQ(DeliverDetectionPreviews(), c.delivered);
    SpikeSettings s = StoredSpikeSettings(kLvn);
    s.thresholds[0] = 300;
    const display_internal::DisplayState& d = display_internal::DS();
    ASSERT_EQ(G(kLvn).Marks().size(), 1u);
    EXPECT_EQ(MarksAsSpikes(G(kLvn).Marks()[0]), PreviewJob(kLvn, s, d.xPos, d.xEnd).Run().at(0));
  }
}

// A result that arrives when it no longer fits its graph is not shown.
TEST_F(DetectionPreviewTest, ALateResultIsNotShownWhereItNoLongerFits) {
  const struct Case {
    const char* what;
    int channelNow;  // what the graph shows when the result arrives
    bool loading;    // a load is replacing the samples then
  } cases[] = {
      {"the graph shows another channel by now", kPdn, false},
      {"a load is replacing the samples", kLvn, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUpChannel(kLvn, {1100}, {1});
    const int control = GetGraph(kLvn);
    SetDetectionPreviewInlineLimit(0);
    UpdateDetectionPreview(control);
    WaitDetectionPreviewIdle();
    GetGraphModel(control)->ClearMarks();
    display_internal::Attach2Graph(*display_internal::Record(kLvn), c.channelNow);
    {
      std::optional<LoadUnderWay> load;
      if (c.loading) load.emplace();
      EXPECT_EQ(DeliverDetectionPreviews(), 0);
      EXPECT_TRUE(GetGraphModel(control)->Marks().empty());
    }
    display_internal::Attach2Graph(*display_internal::Record(kLvn), kLvn);
  }
}

// The search reaches the channel's last sample.
TEST_F(DetectionPreviewTest, ASpikeOnTheLastSampleIsMarked) {
  int16_t* p = GetChanRawDataPtr(kPyn);
  std::fill(p, p + samples_, int16_t{0});
  p[samples_ - 1] = 2000;
  SetUpChannel(kPyn, {1000}, {1});
  SetXRange(2.0f);
  SetXPos(samples_ - 10000);
  for (bool onWorker : {false, true}) {
    SCOPED_TRACE(onWorker ? "worker" : "inline");
    const std::vector<graph::MarkSet> marks = Preview(kPyn, onWorker);
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(MarksAsSpikes(marks[0]), Spikes{samples_ - 1});
  }
}

// A load frees the samples a preview is reading: the preview keeps them until
// it is done.
TEST_F(DetectionPreviewTest, SamplesOutliveALoadWhileAPreviewReadsThem) {
  SetUpChannel(kLvn, {1100}, {1});
  const SpikeSettings s = StoredSpikeSettings(kLvn);
  PreviewJob job(kLvn, s, 0, samples_);
  const Spikes before = job.Run().at(0);
  ASSERT_FALSE(before.empty());

  PreviewWorker worker(nullptr);
  worker.Submit(1, PreviewJob(kLvn, s, 0, samples_));
  // A new recording replaces every array (zeros) while the worker runs.
  FreeSpkChannels();
  ASSERT_EQ(AllocRawChannels(4, samples_), 1);
  worker.WaitIdle();
  const std::vector<PreviewWorker::Result> results = worker.TakeResults();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].spikes.at(0), before);
  EXPECT_EQ(job.Run().at(0), before);
  EXPECT_TRUE(PreviewJob(kLvn, s, 0, samples_).Run().at(0).empty());
}

}  // namespace
