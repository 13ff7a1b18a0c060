// The subtracted-lvn viewer over a generated recording whose lvn channel was
// searched for spikes.
#include <gtest/gtest.h>

#include <vector>

#include "analysis/analysis.h"
#include "channels/loaded.h"
#include "platform/status_line.h"
#include "session/session_state.h"
#include "channels/channels.h"
#include "controls/lvn_viewer.h"
#include "files/abf_file.h"
#include "tests/support/fixture.h"
#include "tools/synth_abf.h"

namespace {

// Fixture with a synthetic two-channel recording of 12 s whose channels are named lvn and pdn, so
// extracting channel 0 gives the viewer a subtracted signal to show.
class LvnViewerTest : public ::testing::Test {
 protected:
  // The scripted runtime is installed before any module state is reset or initialised, and the
  // viewer is reset again in TearDown, so no test sees another's viewer.
  void SetUp() override {
    testing_support::InstallScriptedForTest();
    ResetLvnViewer();
    InitStatus();
    InitAnalysisModule();
    InitializeChannels();
    synth::PatternConfig cfg;
    cfg.channels = 2;
    cfg.duration_s = 12.0;
    cfg.seed = 5;
    synth::GeneratedTruth truth;
    auto data = synth::GenerateSamples(cfg, &truth);
    // Samples and ms per sample come from the generator's truth, so the stored channels match the
    // generated data exactly.
    samples = truth.samples_per_channel;
    ASSERT_EQ(AllocRawChannels(2, samples), 1);
    DataLoadSuccess(1);
    SetSamplesPerChan(samples);
    SetTimePerSample(truth.ms_per_sample);
    tps = truth.ms_per_sample;
    for (int ch = 0; ch < 2; ++ch)
      std::copy(data[static_cast<size_t>(ch)].begin(), data[static_cast<size_t>(ch)].end(),
                GetChanRawDataPtr(ch));
    SetChanName(0, "lvn");
    SetChanName(1, "pdn");
  }
  void TearDown() override {
    ResetLvnViewer();
    FreeResources();
  }
  // Searches spikes between 2 s and 11 s with one threshold at 1100 and region 1; on the lvn
  // channel this is what produces the subtracted signal.
  void Extract(int ch) {
    SetX1(2.0);
    SetX2(11.0);
    SetChanAnalysisParam(ch, kMinISI, 1);
    SetChanAnalysisParam(ch, kIdealSpikeWidth, 1);
    AddThresh(ch, 1100);
    AddRegion(ch, 1);
    ASSERT_EQ(FindSpikes(ch), 1);
  }
  int samples = 0;
  float tps = 0;
};

// The status line is set to Idle between the two checks, so the second check proves that the
// explanation is written again.
TEST_F(LvnViewerTest, NothingWithoutAnExtractedLvnChannel) {
  OpenStatusLine();  // as the main panel does
  const char* const why =
      "No subtracted lvn signal yet: it is made when an lvn channel is extracted";
  EXPECT_EQ(ShowSubtractedLvn(), 0);
  EXPECT_FALSE(GetLvnViewer().loaded);
  EXPECT_EQ(GetStatusLine().text, why);
  Extract(1);  // pdn has a child, lvn none
  SetStatusMsg("Idle", 0, 0, 0, nullptr);
  EXPECT_EQ(ShowSubtractedLvn(), 0);
  EXPECT_FALSE(GetLvnViewer().visible);
  EXPECT_EQ(GetStatusLine().text, why);
}

TEST_F(LvnViewerTest, ShowsTheKeptSignalOverTheFirstTenSeconds) {
  Extract(0);
  ASSERT_EQ(ShowSubtractedLvn(), 1);
  const LvnViewerState& v = GetLvnViewer();
  EXPECT_TRUE(v.visible);
  ASSERT_EQ(v.graph.Plots().size(), 1u);
  const auto& w = std::get<graph::Waveform>(v.graph.Plots()[0].shape);
  // The waveform covers exactly the subtracted span, with x counted in samples.
  EXPECT_EQ(w.count, GetSubLvnEnd() - GetSubLvnStart());
  EXPECT_EQ(w.xStart, GetSubLvnStart());
  EXPECT_EQ(w.xIncrement, 1.0);
  EXPECT_EQ(std::vector<int16_t>(w.samples, w.samples + w.count), GetSubLvn());
  // The x axis ends at 10 s in samples, 10000 / tps: with 0.1 ms per sample that is 100000.
  EXPECT_FLOAT_EQ(static_cast<float>(v.graph.XAxis().max), 10000 / tps);
  // Shown again: one plot in place of the earlier one.
  ASSERT_EQ(ShowSubtractedLvn(), 1);
  EXPECT_EQ(v.graph.Plots().size(), 1u);
  CloseLvn();
  EXPECT_FALSE(GetLvnViewer().visible);
  EXPECT_TRUE(GetLvnViewer().loaded);
}

TEST_F(LvnViewerTest, RangeFieldsSetTheAxis) {
  Extract(0);
  ASSERT_EQ(ShowSubtractedLvn(), 1);
  const LvnViewerState& v = GetLvnViewer();
  // The callback takes seconds and sets the axis in samples as 1000 * s / tps, returning 0 when it
  // applies them.
  EXPECT_EQ(LvnxRangeCallback(3.0, 4.0), 0);
  EXPECT_FLOAT_EQ(static_cast<float>(v.graph.XAxis().min), static_cast<float>(1000 * 3.0 / tps));
  EXPECT_FLOAT_EQ(static_cast<float>(v.graph.XAxis().max), static_cast<float>(1000 * 4.0 / tps));
  // To not above from: nothing changes.
  EXPECT_EQ(LvnxRangeCallback(5.0, 5.0), 1);
  EXPECT_FLOAT_EQ(static_cast<float>(v.graph.XAxis().max), static_cast<float>(1000 * 4.0 / tps));
  // Beyond the signal's end: pulled back, and the field shows the time.
  EXPECT_EQ(LvnxRangeCallback(5.0, 100.0), 0);
  EXPECT_EQ(v.graph.XAxis().max, GetSubLvnEnd());
  EXPECT_FLOAT_EQ(static_cast<float>(v.to), tps * GetSubLvnEnd() / 1000);
}

}  // namespace
