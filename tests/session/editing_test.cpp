// Hand corrections on a spike channel shown in the single-channel extraction
// view: clicks turned into samples, additions, two-click deletions and the one
// level of undo, with the bursts found again and the graph redrawn.
#include "session/editing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "channels/loaded.h"
#include "platform/runtime.h"
#include "platform/status_line.h"
#include "app/startup.h"
#include "channels/channels.h"
#include "display/display.h"
#include "files/abf_file.h"
#include "tests/support/fixture.h"

namespace fs = std::filesystem;

namespace {

std::vector<int> Spikes(int slot) {
  const int32_t* p = GetChanSpkPtr(slot);
  return p ? std::vector<int>(p, p + GetChanNumSpikes(slot)) : std::vector<int>();
}

// One raw channel of 40000 samples at 0.5 ms per sample with one spike child
// (IdealSpikeWidth 4 ms: w = 8, h = 4), shown in the single-channel
// extraction view with edit mode on; the child is the active graph 1.
class EditingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime_ = &testing_support::InstallScriptedForTest();
    runtime_->onStatus = [this](const rt::StatusLine& s) { statuses_.push_back(s.text); };
    oldCwd_ = fs::current_path();
    fs::current_path(dir_.path());
    InitModules();
    ASSERT_EQ(AllocRawChannels(1, kSamples), 1);
    SetChanName(0, "lvn");
    SetFileName((dir_.path() / "rec.abf").string());
    SetSamplesPerChan(kSamples);
    SetTimePerSample(0.5f);
    DataLoadSuccess(1);
    DisplayNewFile();
  }
  void TearDown() override {
    FreeResources();
    fs::current_path(oldCwd_);
  }

  // The child with these spikes, bursts found when asked, in the extraction view.
  int MakeChild(const std::vector<int>& spikes, bool bursts) {
    SetChanAnalysisParam(0, kIdealSpikeWidth, 4);
    SetChanAnalysisParam(0, kMaxISI, 20);  // 40 samples
    SetChanAnalysisParam(0, kMinBD, 2);
    SetChanAnalysisParam(0, kMinSpikes, 2);
    const int c = AllocSpkChannel(0, static_cast<int>(spikes.size()));
    EXPECT_GE(c, 0);
    std::copy(spikes.begin(), spikes.end(), GetChanSpkPtr(c));
    if (bursts) FindBursts(0);
    EnterExtMode(1);
    EXPECT_EQ(GetGraphChan(GetActiveGraph()), c);
    SetEditMode(1);
    statuses_.clear();
    return c;
  }

  // A panel x that lands on sample s: the window starts there, click at its left edge.
  int At(int s) {
    SetXPos(s);
    return kGraphLeft;
  }
  void Add(int s) { AddSpike(GetGraphChan(GetActiveGraph()), At(s)); SetIndex(GetActiveGraph()); }
  void Delete(int s) { DeleteSpike(GetActiveGraph(), At(s)); SetIndex(GetActiveGraph()); }

  bool Showed(const std::string& text) const {
    return std::find(statuses_.begin(), statuses_.end(), text) != statuses_.end();
  }

  static constexpr int kSamples = 40000;
  rt::ScriptedRuntime* runtime_ = nullptr;
  testing_support::TempDir dir_;
  fs::path oldCwd_;
  std::vector<std::string> statuses_;
};

TEST_F(EditingTest, ClickToSampleUsesThirtyTwoBitFloatsOverThePlotArea) {
  // 0.5 ms per sample, a 10 s window: float(10 / 0.0005f / 915) = 21.857923 samples a pixel.
  struct Case {
    int xPos, x, left, width, sample;
  } cases[] = {
      {1000, 130, 30, 915, 3185},   // 1000 + 100 x 21.857923
      {1000, 30, 30, 915, 1000},
      {1000, 29, 30, 915, 978},     // left of the plot area: truncated toward zero
      {0, 29, 30, 915, -21},
      {1000, 130, 30, 457, 5376},   // a narrower area: 43.76368 a pixel
      {1000, 130, 0, 915, 3841},    // measured from the area's own left edge
  };
  for (const Case& c : cases) {
    SetXPos(c.xPos);
    EXPECT_EQ(ClickToSample(c.x, c.left, c.width), c.sample) << c.xPos << " " << c.x << " " << c.width;
  }
}

TEST_F(EditingTest, ARightClickAddsASpikeHalfAWidthBeforeTheClickUnlessOneIsNear) {
  struct Case {
    std::vector<int> spikes;
    int click;
    std::vector<int> after;
  } cases[] = {
      {{100, 9000}, 5000, {100, 4996, 9000}},
      {{100, 4988, 9000}, 5000, {100, 4988, 9000}},  // within 1.5 widths: 4988..5012
      {{100, 5012}, 5000, {100, 5012}},
      {{100, 4987, 9000}, 5000, {100, 4987, 4996, 9000}},
      {{5013}, 5000, {4996, 5013}},
      {{9000}, 2, {1, 9000}},                        // before h: m := h + 1
      {{100}, kSamples - 4, {100}},                  // too close to the end
      {{100}, kSamples - 5, {100, kSamples - 9}},
      {{}, 5000, {4996}},                            // an empty channel gets its first spike
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.click);
    LeaveExtMode();
    FreeSpkChannels();
    const int ch = MakeChild(c.spikes, false);
    Add(c.click);
    EXPECT_EQ(Spikes(ch), c.after);
    const bool added = c.after.size() > c.spikes.size();
    EXPECT_EQ(GetActionFlag(), added ? 2 : -1);
    EXPECT_EQ(Showed("Adding Spike and recalculating..."), added);
  }
}

TEST_F(EditingTest, AddingThenUndoingRemovesExactlyTheAddedSpike) {
  struct Case {
    std::vector<int> spikes, added;
  } cases[] = {
      {{100, 4980, 5020, 9000}, {100, 4980, 4996, 5020, 9000}},
      {{100, 2000}, {100, 2000, 4996}},  // the added spike is the channel's last
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spikes.size());
    LeaveExtMode();
    FreeSpkChannels();
    const int ch = MakeChild(c.spikes, false);
    Add(5000);
    ASSERT_EQ(Spikes(ch), c.added);
    EXPECT_EQ(GetAddedSpike(), 4996);
    UndoAction();
    EXPECT_EQ(Spikes(ch), c.spikes);
    EXPECT_EQ(GetActionFlag(), -1);
    EXPECT_EQ(GetAddedSpike(), -1);
    UndoAction();  // nothing left to undo
    EXPECT_EQ(Spikes(ch), c.spikes);
  }
}

TEST_F(EditingTest, TwoLeftClicksDeleteTheSpikesBetweenThemAndUndoPutsThemBack) {
  const int ch = MakeChild({500, 1000, 1200, 1500, 1501, 3000}, false);
  Delete(1000);
  EXPECT_EQ(GetEditRange(0), 1000);
  EXPECT_TRUE(Showed("Set Delete Start..."));
  Delete(900);  // before the start: ignored, the start stays
  EXPECT_EQ(GetEditRange(0), 1000);
  EXPECT_EQ(Spikes(ch).size(), 6u);
  Delete(1500);
  EXPECT_EQ(Spikes(ch), (std::vector<int>{500, 1501, 3000}));
  EXPECT_EQ(GetDeletedSpikes(), (std::vector<int32_t>{1000, 1200, 1500}));
  EXPECT_EQ(GetEditRange(0), -1);
  EXPECT_EQ(GetEditRange(1), -1);
  EXPECT_EQ(GetActionFlag(), 1);
  EXPECT_TRUE(Showed("Deleting spikes and recalculating..."));

  UndoAction();
  EXPECT_EQ(Spikes(ch), (std::vector<int>{500, 1000, 1200, 1500, 1501, 3000}));
  EXPECT_TRUE(GetDeletedSpikes().empty());
  UndoAction();
  EXPECT_EQ(Spikes(ch).size(), 6u);
}

TEST_F(EditingTest, ADeletionStoreHoldsEveryDeletedSpike) {
  std::vector<int> many;
  for (int t = 100; t < 30000; t += 10) many.push_back(t);
  const int ch = MakeChild(many, false);
  Delete(0);
  Delete(29000);
  EXPECT_EQ(GetDeletedSpikes().size(), 2891u);
  EXPECT_EQ(Spikes(ch).size(), many.size() - 2891);
  UndoAction();
  EXPECT_EQ(Spikes(ch), many);
}

TEST_F(EditingTest, AnEmptyDeletionKeepsTheSpikesButForgetsTheLastDeletion) {
  const int ch = MakeChild({500, 1000, 5000}, false);
  Delete(900);
  Delete(1100);
  ASSERT_EQ(Spikes(ch), (std::vector<int>{500, 5000}));
  Delete(2000);
  Delete(3000);  // no spike in 2000..3000
  EXPECT_EQ(Spikes(ch), (std::vector<int>{500, 5000}));
  EXPECT_EQ(GetActionFlag(), 1);
  EXPECT_TRUE(GetDeletedSpikes().empty());
  // The empty deletion is no step: undo takes back the deletion before it.
  UndoAction();
  EXPECT_EQ(Spikes(ch), (std::vector<int>{500, 1000, 5000}));
}

TEST_F(EditingTest, AnAdditionAfterADeletionIsWhatUndoTakesBack) {
  const int ch = MakeChild({500, 1000, 5000}, false);
  Delete(900);
  Delete(1100);
  Add(3000);
  ASSERT_EQ(Spikes(ch), (std::vector<int>{500, 2996, 5000}));
  UndoAction();
  EXPECT_EQ(Spikes(ch), (std::vector<int>{500, 5000}));
  // Undo goes on down the stack.
  UndoAction();
  EXPECT_EQ(Spikes(ch), (std::vector<int>{500, 1000, 5000}));
}

// What a new extraction would throw away is counted on the channel: each
// addition and each deletion that took spikes is one correction, an undo
// restores the count from before its step, and a refused or empty edit counts
// nothing.
TEST_F(EditingTest, HandCorrectionsAreCountedOnTheChannel) {
  const int ch = MakeChild({500, 1000, 1200, 5000}, false);
  struct Step {
    const char* what;
    std::function<void()> act;
    int count;
  } steps[] = {
      {"addition", [&] { Add(3000); }, 1},
      {"addition next to a spike", [&] { Add(1005); }, 1},
      {"deletion", [&] { Delete(900); Delete(1300); }, 2},
      {"empty deletion", [&] { Delete(2000); Delete(2500); }, 2},
      {"undo after the empty deletion (takes the deletion back)", [&] { UndoAction(); }, 1},
      {"addition", [&] { Add(7000); }, 2},
      {"undo", [&] { UndoAction(); }, 1},
      {"second undo (the first addition)", [&] { UndoAction(); }, 0},
      {"redo", [&] { RedoAction(); }, 1},
  };
  for (const Step& s : steps) {
    s.act();
    EXPECT_EQ(GetChanHandEdits(ch), s.count) << s.what;
  }
  // A slot made anew starts without corrections.
  LeaveExtMode();
  FreeSpkChannels();
  EXPECT_EQ(GetChanHandEdits(MakeChild({100}, false)), 0);
}

TEST_F(EditingTest, BurstsAreFoundAgainOnlyForAChannelThatHasThem) {
  // Two bursts of three spikes 20 samples apart (MaxISI 40 samples).
  const int ch = MakeChild({1000, 1020, 1040, 5000, 5020, 5040}, true);
  ASSERT_EQ(GetChanNumBursts(ch), 2);
  Delete(4990);
  Delete(5050);
  EXPECT_EQ(GetChanNumBursts(ch), 1);
  EXPECT_TRUE(Showed("Finding Bursts for lvn"));
  UndoAction();
  EXPECT_EQ(GetChanNumBursts(ch), 2);
  Add(1064);  // 1060 joins the first burst
  EXPECT_EQ(GetChanBstEndsPtr(ch)[0], 1060);

  LeaveExtMode();
  FreeSpkChannels();
  const int quiet = MakeChild({1000, 1020, 1040}, false);
  Add(1064);
  Delete(900);
  Delete(1100);
  EXPECT_EQ(GetChanNumBursts(quiet), 0);
  EXPECT_FALSE(Showed("Finding Bursts for lvn"));
}

TEST_F(EditingTest, TheEditedGraphIsRedrawnWithTheNewSpike) {
  const int ch = MakeChild({100}, false);
  SetXPos(6000);
  AddSpike(ch, kGraphLeft + 100);  // sample 8185
  ASSERT_EQ(GetAddedSpike(), 8181);
  const graph::GraphModel* m = GetGraphModel(GetGraph(GetActiveGraph()));
  ASSERT_NE(m, nullptr);
  bool found = false;
  for (const graph::Plot& p : m->Plots())
    if (const auto* pts = std::get_if<graph::Points>(&p.shape))
      found = found || std::find(pts->x.begin(), pts->x.end(), 8181.0) != pts->x.end();
  EXPECT_TRUE(found);
}

TEST_F(EditingTest, MoreThanAThousandAdditionsGrowTheSpikeArray) {
  const int ch = MakeChild({}, false);
  for (int k = 0; k < 1200; ++k) Add(100 + 30 * k);
  EXPECT_EQ(GetChanNumSpikes(ch), 1200);
  EXPECT_EQ(Spikes(ch)[1199], 100 + 30 * 1199 - 4);
}

// Entering the view again forgets a half-made deletion, not the steps made:
// undo still takes the addition back.
TEST_F(EditingTest, EnteringTheViewAgainKeepsTheUndoStack) {
  const int ch = MakeChild({100, 9000}, false);
  Add(5000);
  ASSERT_EQ(GetActionFlag(), 2);
  LeaveExtMode();
  EnterExtMode(1);
  EXPECT_EQ(GetActionFlag(), -1);
  UndoAction();
  EXPECT_EQ(Spikes(ch), (std::vector<int>{100, 9000}));
}

}  // namespace
