// The undo stack: every command that changes spikes or bursts is one step that
// Undo takes back and Redo makes again exactly; the stack is deep, costs what
// changed, survives a save and goes with the recording.
#include "session/editing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/edit_history.h"
#include "analysis/extraction_params.h"
#include "app/startup.h"
#include "channels/channels.h"
#include "channels/loaded.h"
#include "display/display.h"
#include "export/save_mode.h"
#include "export/save_options.h"
#include "extract/extraction.h"
#include "files/abf_file.h"
#include "session/open_recording.h"
#include "settings/settings.h"
#include "tests/session/correction_session.h"
#include "tests/support/fixture.h"

namespace fs = std::filesystem;

namespace {

// Everything a step may touch, read through the modules' own getters: the
// extraction values, the spike channels, their arrays and flags, the raw
// channels' set-up.
std::string Dump() {
  std::ostringstream o;
  o << "extraction " << GetMinSpikes() << ' ' << GetMinSpikes1() << ' ' << GetMinSpikes2() << ' '
    << GetPercentageOff() << '\n';
  for (int s = 0; s < kMaxSlots; ++s) {
    if (GetChanUsage(s) == 0) continue;
    o << "slot " << s << " usage " << GetChanUsage(s) << " parent " << GetParent(s) << " name "
      << GetChanName(s) << " children";
    for (int i = 0; i < GetNumChildren(s); ++i) o << ' ' << GetChild(s, i);
    o << " edits " << GetChanHandEdits(s) << " filtered " << GetChanFiltered(s) << " thresh";
    for (int i = 0; i < GetNumThresh(s); ++i) o << ' ' << GetThresh(s, i);
    o << " regions";
    for (int i = 0; i < GetNumRegions(s); ++i) o << ' ' << GetRegion(s, i);
    o << " params";
    for (int p = 0; p < kNumAnalysisParams; ++p) o << ' ' << GetChanAnalysisParam(s, p);
    o << "\n spikes";
    for (int i = 0; i < GetChanNumSpikes(s); ++i) o << ' ' << GetChanSpkPtr(s)[i];
    o << "\n bursts";
    for (int i = 0; i < GetChanNumBursts(s); ++i)
      o << ' ' << GetChanBstStartsPtr(s)[i] << '-' << GetChanBstEndsPtr(s)[i];
    o << '\n';
  }
  return o.str();
}

// The graphs of the view show channels that exist.
bool ViewBound() {
  for (int g = 0; g < kExtGraphs; ++g) {
    const int ch = GetGraphChan(g);
    if (ch >= 0 && GetChanUsage(ch) == 0) return false;
  }
  return true;
}

int Graph(int k) {
  for (int g = 0; g < kExtGraphs; ++g)
    if (GetGraphChan(g) == GetSpkChannel(k)) return g;
  return -1;
}

class UndoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime_ = &testing_support::InstallScriptedForTest();
    oldCwd_ = fs::current_path();
    fs::current_path(dir_.path());
    InitModules();
    SetExtractionWritesIniFile(false);
    fs::create_directories(dir_.file("save"));
    SetIniSavePath(dir_.file("save"));
    ASSERT_TRUE(correction::WriteRecording(dir_.file("rec.abf")));
    ASSERT_TRUE(correction::OpenAndExtract(dir_.file("rec.abf")));
  }
  void TearDown() override {
    FreeResources();
    fs::current_path(oldCwd_);
  }

  std::map<std::string, std::string> Files(const std::string& name) {
    return correction::SaveInto(dir_.file("out-" + name + "-" + std::to_string(saves_++)));
  }

  rt::ScriptedRuntime* runtime_ = nullptr;
  testing_support::TempDir dir_;
  fs::path oldCwd_;
  int saves_ = 0;
};

// Each kind of command, from the state the fixture extracted: its step is
// named in the Edit menu, Undo gives back the table and the files a save would
// write before it, Redo those after it.
TEST_F(UndoTest, EveryCommandIsOneStepThatUndoAndRedoRestoreExactly) {
  const auto spk = [](int k) { return GetSpkChannel(k); };
  const auto onChannel2 = [] {
    LeaveExtMode();
    SetActiveRawGraph(2);
  };
  struct Case {
    const char* label;
    std::function<void()> setup;  // before the state that Undo must give back
    std::function<void()> act;
  } cases[] = {
      {"Delete Spikes", nullptr, [&] { correction::Correct(0); }},
      {"Add Spike", nullptr, [&] { correction::Correct(1); }},
      {"Filter Bursts", nullptr, [&] { correction::Correct(2); }},
      {"Delete Burst", nullptr, [&] { DeleteBurst(spk(0), spk(1), spk(2)); }},
      // A pyn spike between a PD burst and the next LP burst, for the adjustment to clear.
      {"Adjust Bursts", [&] { AddNewSpike(spk(2), 3000); }, [&] { AdjustBursts(); }},
      {"Find Bursts",
       [&] {
         SetActiveExtGraph(Graph(0));
         SetChanAnalysisParam(spk(0), kMaxISI, 5);
       },
       [&] { DoExtraction2(); }},
      {"Extract All",
       [&] {
         SetCursorPos(GetMainPanel(), GetRawGraph(1), 1, GetThresh(1, 0) * 0.5);
         ClearThreshs(1);
         AddThresh(1, static_cast<int>(GetCursorPos(GetMainPanel(), GetRawGraph(1), 1)));
       },
       [&] { ExtractAll(); }},
      {"Extract All", [&] { UndoAction(); }, [&] { ExtractAll(); }},  // the first: no channels before
      {"Extract Channel", onChannel2,
       [&] {
         ExtDlgValues v;
         v.regionOrder = {1, 0, 0, 0};
         v.maxISI = 120;
         v.minSpikes = 3;
         ExtDlgConfirm(v, nullptr);
       }},
      // The fewest spikes of regions 2 and 3 and the percentage alone change.
      {"Extract Channel", onChannel2,
       [&] {
         ExtDlgValues v;
         v.regionOrder = {1, 0, 0, 0};
         v.minSpikes1 = 4;
         v.minSpikes2 = 5;
         v.percentageOff = 20;
         ExtDlgConfirm(v, nullptr);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_TRUE(correction::OpenAndExtract(dir_.file("rec.abf")));
    if (c.setup) c.setup();
    const std::string before = Dump();
    const auto filesBefore = Files("before");
    c.act();
    EXPECT_EQ(UndoMenuText(), std::string("Undo ") + c.label);
    const std::string after = Dump();
    const auto filesAfter = Files("after");
    ASSERT_NE(before, after);

    EXPECT_EQ(UndoAction(), 1);
    EXPECT_EQ(Dump(), before);
    EXPECT_EQ(Files("undone"), filesBefore);
    EXPECT_TRUE(ViewBound());
    EXPECT_EQ(RedoMenuText(), std::string("Redo ") + c.label);

    EXPECT_EQ(RedoAction(), 1);
    EXPECT_EQ(Dump(), after);
    EXPECT_EQ(Files("redone"), filesAfter);
    EXPECT_TRUE(ViewBound());
    EXPECT_EQ(RedoMenuText(), "Redo");
  }
}

// A command that changes nothing is no step, and a new step drops what was
// taken back.
TEST_F(UndoTest, OnlyChangesAreStepsAndANewStepEndsRedo) {
  const size_t depth = history::UndoDepth();
  FilterBursts(GetSpkChannel(1), GetSpkChannel(2), 0, 0);  // an empty window
  correction::Correct(0);
  EXPECT_EQ(history::UndoDepth(), depth + 1);
  EXPECT_EQ(UndoAction(), 1);
  EXPECT_TRUE(history::CanRedo());
  correction::Correct(1);
  EXPECT_FALSE(history::CanRedo());
  EXPECT_EQ(RedoAction(), 0);
  EXPECT_EQ(UndoMenuText(), "Undo Add Spike");
}

TEST_F(UndoTest, SavingKeepsTheStackAndOpeningARecordingClearsIt) {
  correction::Correct(0);
  correction::Correct(1);
  UndoAction();
  const size_t done = history::UndoDepth();
  SetSaveAsk(0);
  SetSaveMode(1);
  ASSERT_EQ(SaveCommand(), 1);
  EXPECT_EQ(history::UndoDepth(), done);
  EXPECT_EQ(history::RedoDepth(), 1u);

  // A file the reader refuses leaves the recording, and its steps, loaded.
  testing_support::WriteAll(dir_.file("junk.abf"), "not a recording");
  runtime_->fallbackAnswer = 0;
  runtime_->onUnexpected = nullptr;
  EXPECT_EQ(OpenRecording(dir_.file("junk.abf")), 0);
  EXPECT_EQ(history::UndoDepth(), done);

  ASSERT_TRUE(correction::WriteRecording(dir_.file("other.abf"), 2.0, 7));
  ASSERT_EQ(OpenRecording(dir_.file("other.abf")), 1);
  EXPECT_FALSE(history::CanUndo());
  EXPECT_FALSE(history::CanRedo());
  EXPECT_EQ(UndoMenuText(), "Undo");
  EXPECT_EQ(UndoAction(), 0);
}

// More steps than the stack keeps: the oldest go, the newest stay.
TEST(UndoStackTest, KeepsTheNewestStepsBeyondItsDepth) {
  for (size_t i = 0; i < history::kMaxSteps + 5; ++i) {
    history::Step s;
    s.label = "step " + std::to_string(i);
    s.extractionChanged = true;
    history::Push(s);
  }
  EXPECT_EQ(history::UndoDepth(), history::kMaxSteps);
  EXPECT_EQ(history::UndoLabel(), "step " + std::to_string(history::kMaxSteps + 4));
}

// One raw channel of 30 minutes at 10 kHz whose spike channel holds 60,000
// spikes in 2000 bursts of 30, in the single-channel extraction view.
class BigChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::InstallScriptedForTest();
    InitModules();
    ASSERT_EQ(AllocRawChannels(1, kSamples), 1);
    SetChanName(0, "pdn");
    SetSamplesPerChan(kSamples);
    SetTimePerSample(0.1f);
    SetFileName("big.abf");
    DataLoadSuccess(1);
    DisplayNewFile();
    SetChanAnalysisParam(0, kMaxISI, 30);
    SetChanAnalysisParam(0, kMinBD, 2);
    SetChanAnalysisParam(0, kMinSpikes, 2);
    SetChanAnalysisParam(0, kIdealSpikeWidth, 4);
    ch_ = AllocSpkChannel(0, 60000);
    for (int c = 0; c < 2000; ++c)
      for (int k = 0; k < 30; ++k) GetChanSpkPtr(ch_)[c * 30 + k] = c * 9000 + 200 + k * 100;
    FindBursts(0);
    EnterExtMode(1);
    ASSERT_EQ(GetChanNumBursts(ch_), 2000);
  }
  void TearDown() override { FreeResources(); }

  // Deletes the one spike at sample s.
  void DeleteOne(int s) {
    const int g = GetActiveGraph();
    DeleteSpike(g, correction::ClickAt(s - 10));
    DeleteSpike(g, correction::ClickAt(s + 10));
  }

  static constexpr int kSamples = 18000000;
  int ch_ = -1;
};

TEST_F(BigChannelTest, OneDeletedSpikeCostsBytesNotACopy) {
  DeleteOne(200 + 15 * 100);
  ASSERT_EQ(GetChanNumSpikes(ch_), 59999);
  // A copy of the spikes alone would be 240,000 bytes.
  EXPECT_LT(history::MemoryBytes(), 2000u);
  const history::Step* step = history::UndoStep();
  ASSERT_NE(step, nullptr);
  ASSERT_EQ(step->arrays.size(), 1u);  // the burst keeps its first and last spike
  EXPECT_EQ(step->arrays[0].before, std::vector<int32_t>{1700});
  EXPECT_TRUE(step->arrays[0].after.empty());
  EXPECT_EQ(step->arrays[0].prefix, 15);
}

TEST_F(BigChannelTest, AThousandStepsGoBackAndForth) {
  const std::vector<int32_t> start(GetChanSpkPtr(ch_), GetChanSpkPtr(ch_) + 60000);
  // The second spike of bursts 0 to 1099: each deletion one step.
  for (int c = 0; c < 1100; ++c) DeleteOne(c * 9000 + 300);
  ASSERT_EQ(history::UndoDepth(), 1100u);
  ASSERT_EQ(GetChanNumSpikes(ch_), 60000 - 1100);
  EXPECT_LT(history::MemoryBytes(), 1100u * 2000u);
  const std::vector<int32_t> end(GetChanSpkPtr(ch_), GetChanSpkPtr(ch_) + GetChanNumSpikes(ch_));

  for (int i = 0; i < 1100; ++i) ASSERT_EQ(UndoAction(), 1) << i;
  EXPECT_EQ(std::vector<int32_t>(GetChanSpkPtr(ch_), GetChanSpkPtr(ch_) + GetChanNumSpikes(ch_)), start);
  EXPECT_EQ(GetChanHandEdits(ch_), 0);
  EXPECT_EQ(UndoAction(), 0);
  for (int i = 0; i < 1100; ++i) ASSERT_EQ(RedoAction(), 1) << i;
  EXPECT_EQ(std::vector<int32_t>(GetChanSpkPtr(ch_), GetChanSpkPtr(ch_) + GetChanNumSpikes(ch_)), end);
  EXPECT_EQ(GetChanHandEdits(ch_), 1100);
}

}  // namespace
