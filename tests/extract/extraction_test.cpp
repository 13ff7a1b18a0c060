// The extraction workflow on small hand-made recordings: what the dialog
// stores, ExtractAll's checks and run, and the burst adjustment across nerves.
#include "extract/extraction.h"

#include <gtest/gtest.h>

#include "platform/status_line.h"

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/extraction_params.h"
#include "channels/loaded.h"
#include "platform/runtime.h"
#include "app/startup.h"
#include "channels/channels.h"
#include "display/display.h"
#include "files/abf_file.h"
#include "settings/settings.h"
#include "tests/support/fixture.h"

namespace fs = std::filesystem;
using testing_support::TempDir;

namespace {

std::vector<int> Spikes(int slot) {
  const int32_t* p = GetChanSpkPtr(slot);
  int n = GetChanNumSpikes(slot);
  return p ? std::vector<int>(p, p + n) : std::vector<int>();
}

std::vector<std::pair<int, int>> Bursts(int slot) {
  std::vector<std::pair<int, int>> b;
  for (int i = 0; i < GetChanNumBursts(slot); ++i)
    b.push_back({GetChanBstStartsPtr(slot)[i], GetChanBstEndsPtr(slot)[i]});
  return b;
}

// Modules started as the program starts them, in an empty directory (so the
// settings file, if one is written, lands there), with a recording of 1 ms per
// sample whose raw channels are built by hand.
class ExtractionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime_ = &testing_support::InstallScriptedForTest();
    oldCwd_ = fs::current_path();
    fs::current_path(dir_.path());
    InitModules();
  }
  void TearDown() override { fs::current_path(oldCwd_); }

  // Raw channels named names, each 20000 samples of 0, shown in the raw view.
  void MakeRecording(const std::vector<std::string>& names, int kind = 1) {
    FreeResources();
    ASSERT_EQ(AllocRawChannels(static_cast<int>(names.size()), kSamples), 1);
    for (size_t i = 0; i < names.size(); ++i) SetChanName(static_cast<int>(i), names[i]);
    SetFileName((dir_.path() / "rec.abf").string());
    SetSamplesPerChan(kSamples);
    SetTimePerSample(1.0f);
    DataLoadSuccess(kind);
    DisplayNewFile();
  }

  // Threshold cursors on raw graph k at the given heights.
  void PlaceCursors(int k, const std::vector<double>& heights) {
    for (size_t i = 0; i < heights.size(); ++i) {
      AddCursor(GetMainPanel(), GetGraph(k));
      SetCursorPos(GetMainPanel(), GetGraph(k), static_cast<int>(i) + 1, heights[i]);
    }
  }

  // Stores thresholds and regions as a confirmed dialog would have before.
  void StoreSetup(int k, const std::vector<int>& thresholds, const std::vector<int>& regions) {
    ClearThreshs(k);
    ClearRegions(k);
    for (int t : thresholds) AddThresh(k, t);
    for (int r : regions) AddRegion(k, r);
  }

  // Single-sample spikes of height h at the given samples.
  void Pulses(int k, const std::vector<int>& at, int16_t h) {
    for (int s : at) GetChanRawDataPtr(k)[s] = h;
  }

  static constexpr int kSamples = 20000;
  rt::ScriptedRuntime* runtime_ = nullptr;
  TempDir dir_;
  fs::path oldCwd_;
};

TEST(OrderedRegionsTest, OrderNumbersGiveTheChildOrder) {
  struct Case {
    std::array<int, 4> order;
    std::vector<int> regions;
  } cases[] = {
      {{1, 0, 0, 2}, {1, 4}},
      {{2, 0, 0, 1}, {4, 1}},
      {{0, 1, 0, 0}, {2}},
      {{3, 1, 2, 0}, {2, 3, 1}},
      {{4, 3, 2, 1}, {4, 3, 2, 1}},
      {{0, 0, 0, 0}, {}},
  };
  for (const Case& c : cases) {
    int count = -1;
    std::array<int, 4> got = OrderedRegions(c.order, count);
    EXPECT_EQ(std::vector<int>(got.begin(), got.begin() + count), c.regions)
        << c.order[0] << c.order[1] << c.order[2] << c.order[3];
  }
}

TEST_F(ExtractionTest, DialogStoresCursorsRegionsAndParameters) {
  MakeRecording({"lvn", "pdn"});
  SetActiveRawGraph(1);
  PlaceCursors(1, {1000.7, -500.9});
  StoreSetup(1, {7, 7, 7}, {3});  // replaced, not added to

  ExtDlgValues v;
  v.regionOrder = {2, 0, 0, 1};
  v.maxISI = 250;
  v.minBD = 3;
  v.minSpikes = 4;
  v.minISI = 5;
  v.idealSpikeWidth = 6;
  v.maxSpikes = 700;
  v.special = {1, 0, 40, 20};
  v.minSpikes1 = 7;
  v.minSpikes2 = 8;
  v.percentageOff = 15;
  ReadExtDlg(v);

  // Truncated toward zero, in cursor order.
  EXPECT_EQ(GetNumThresh(1), 2);
  EXPECT_EQ(GetThresh(1, 0), 1000);
  EXPECT_EQ(GetThresh(1, 1), -500);
  EXPECT_EQ(GetNumRegions(1), 2);
  EXPECT_EQ(GetRegion(1, 0), 4);
  EXPECT_EQ(GetRegion(1, 1), 1);
  std::vector<int> params;
  for (int p = 0; p < 10; ++p) params.push_back(GetChanAnalysisParam(1, p));
  EXPECT_EQ(params, (std::vector<int>{250, 3, 4, 5, 6, 700, 1, 0, 40, 20}));
  EXPECT_EQ(GetMinSpikes(), 4);
  EXPECT_EQ(GetMinSpikes1(), 7);
  EXPECT_EQ(GetMinSpikes2(), 8);
  EXPECT_EQ(GetPercentageOff(), 15);
  EXPECT_EQ(GetNumThresh(0), 0);  // the other channel is untouched
}

TEST_F(ExtractionTest, DialogWithoutARegionNumberedOneStoresNothing) {
  MakeRecording({"lvn"});
  PlaceCursors(0, {800});
  ExtDlgValues v;
  v.regionOrder = {0, 2, 3, 0};
  bool hidden = false;
  EXPECT_EQ(ExtDlgConfirm(v, [&] { hidden = true; }), -1);
  EXPECT_EQ(runtime_->TranscriptText(), "Notice: You must select at least one region to extract!\n");
  EXPECT_FALSE(hidden);
  EXPECT_EQ(GetNumThresh(0), 0);
  EXPECT_EQ(GetNumSpkChannels(), 0);
  EXPECT_FALSE(fs::exists("Kelvoro.ini"));
}

TEST_F(ExtractionTest, DialogConfirmExtractsTheActiveChannel) {
  MakeRecording({"lvn", "pdn"});
  Pulses(1, {100, 200, 300, 5000, 5100, 5200, 12000}, 900);
  SetActiveRawGraph(1);
  PlaceCursors(1, {500});
  ExtDlgValues v;
  v.regionOrder = {1, 0, 0, 0};
  bool hidden = false;
  EXPECT_EQ(ExtDlgConfirm(v, [&] { hidden = true; }), 1);
  EXPECT_TRUE(hidden);
  EXPECT_TRUE(fs::exists("Kelvoro.ini"));  // the dialog's settings are kept
  ASSERT_EQ(GetNumChildren(1), 1);
  int child = GetChild(1, 0);
  EXPECT_EQ(Spikes(child), (std::vector<int>{100, 200, 300, 5000, 5100, 5200, 12000}));
  EXPECT_EQ(Bursts(child), (std::vector<std::pair<int, int>>{{100, 300}, {5000, 5200}}));
  EXPECT_EQ(GetDisplayMode(), 1);
  EXPECT_EQ(runtime_->TranscriptText(), "");
}

// In the extraction view the active graph's number is no channel slot (graph
// 0 shows slot 1 here): the dialog extracts the channel its values went into.
TEST_F(ExtractionTest, DialogConfirmFromTheExtractionViewExtractsTheChannelShown) {
  MakeRecording({"lvn", "pdn"});
  Pulses(1, {100, 200, 300}, 900);
  SetActiveRawGraph(1);
  PlaceCursors(1, {500});
  ExtDlgValues v;
  v.regionOrder = {1, 0, 0, 0};
  ASSERT_EQ(ExtDlgConfirm(v, {}), 1);
  ASSERT_EQ(GetDisplayMode(), 1);
  SetActiveExtGraph(0);
  ASSERT_EQ(GetActiveGraph(), 0);
  ASSERT_EQ(GetGraphChan(GetActiveGraph()), 1);
  Pulses(1, {5000}, 900);
  ASSERT_EQ(ExtDlgConfirm(v, {}), 1);
  EXPECT_EQ(GetNumChildren(0), 0);
  ASSERT_EQ(GetNumChildren(1), 1);
  EXPECT_EQ(Spikes(GetChild(1, 0)), (std::vector<int>{100, 200, 300, 5000}));
  EXPECT_EQ(runtime_->TranscriptText(), "");
  LeaveExtMode();
}

TEST_F(ExtractionTest, ExtractAllRefusesBeforeExtractingAnything) {
  struct Case {
    const char* what;
    std::vector<double> cursors0, cursors1;
    std::vector<int> thresholds1, regions1;
    const char* message;
  } cases[] = {
      {"no cursors", {}, {}, {}, {}, "Notice: There are no channels to extract!\n"},
      {"cursor added but not stored", {500}, {500, 200}, {500}, {1},
       "Notice: Channel not set up!\nChannel 1 (pdn) has 2 threshold cursors but 1 stored "
       "threshold.\n"},
      {"one threshold, two regions", {500}, {500}, {500}, {1, 4},
       "Notice: At least one channel is not set up!\n"},
      {"threshold without region", {500}, {500}, {500}, {},
       "Notice: At least one channel is not set up!\n"},
  };
  for (const Case& c : cases) {
    MakeRecording({"lvn", "pdn"});
    Pulses(0, {100, 200, 300}, 900);
    // Channel 0 is always properly set up; channel 1 is the case.
    PlaceCursors(0, c.cursors0);
    if (!c.cursors0.empty()) StoreSetup(0, {500}, {1});
    PlaceCursors(1, c.cursors1);
    StoreSetup(1, c.thresholds1, c.regions1);
    runtime_->ClearTranscript();
    EXPECT_EQ(ExtractAll(), -1) << c.what;
    EXPECT_EQ(runtime_->TranscriptText(), c.message) << c.what;
    EXPECT_EQ(GetNumSpkChannels(), 0) << c.what;
    EXPECT_FALSE(fs::exists("Kelvoro.ini")) << c.what;
  }
}

TEST_F(ExtractionTest, ExtractAllRunsEverySetUpChannel) {
  for (bool writes : {true, false}) {
    fs::remove("Kelvoro.ini");
    SetExtractionWritesIniFile(writes);
    MakeRecording({"lvn", "pdn", "pyn"});
    Pulses(0, {100, 200, 300, 4000}, 1500);
    Pulses(0, {1000, 1100, 1200, 4500}, 700);
    Pulses(2, {50, 150, 250, 9000}, 900);
    PlaceCursors(0, {1000, 500});
    StoreSetup(0, {1000, 500}, {1, 2});
    PlaceCursors(2, {500});
    StoreSetup(2, {500}, {1});
    runtime_->ClearTranscript();
    ASSERT_EQ(ExtractAll(), 1);
    EXPECT_EQ(runtime_->TranscriptText(), "");
    EXPECT_EQ(fs::exists("Kelvoro.ini"), writes);
    ASSERT_EQ(GetNumChildren(0), 2);
    EXPECT_EQ(GetNumChildren(1), 0);
    ASSERT_EQ(GetNumChildren(2), 1);
    EXPECT_EQ(Spikes(GetChild(0, 0)), (std::vector<int>{100, 200, 300, 4000}));
    EXPECT_EQ(Spikes(GetChild(0, 1)), (std::vector<int>{1000, 1100, 1200, 4500}));
    EXPECT_EQ(Bursts(GetChild(0, 0)), (std::vector<std::pair<int, int>>{{100, 300}}));
    EXPECT_EQ(Spikes(GetChild(2, 0)), (std::vector<int>{50, 150, 250, 9000}));
    // A second run replaces the children instead of adding to them.
    ASSERT_EQ(ExtractAll(), 1);
    EXPECT_EQ(GetNumSpkChannels(), 3);
  }
}

// Spike channels holding hand corrections or filter results are only
// replaced when the user says so; "no" leaves every channel as it was.
TEST_F(ExtractionTest, ExtractAllAsksBeforeReplacingHandCorrectionsAndFilterResults) {
  struct Case {
    const char* what;
    int lvnEdits;    // corrections on lvn's child
    int pdnEdits;    // on pdn's child
    bool pdnFiltered;
    const char* question;  // "" when none is asked
  } cases[] = {
      {"nothing changed by hand", 0, 0, false, ""},
      {"three corrections", 3, 0, false,
       "Warning: Extracting again replaces the spike channels of lvn, which hold 3 hand "
       "corrections.\nThese will be lost. Extract anyway?\n"},
      {"one correction and a filter", 0, 1, true,
       "Warning: Extracting again replaces the spike channels of pdn, which hold 1 hand "
       "correction and filter results.\nThese will be lost. Extract anyway?\n"},
      {"both channels", 2, 0, true,
       "Warning: Extracting again replaces the spike channels of lvn, pdn, which hold 2 hand "
       "corrections and filter results.\nThese will be lost. Extract anyway?\n"},
  };
  for (const Case& c : cases) {
    for (int answer : {0, 1}) {
      SCOPED_TRACE(::testing::Message() << c.what << ", answer " << answer);
      MakeRecording({"lvn", "pdn"});
      Pulses(0, {100, 200, 300}, 900);
      Pulses(1, {1000, 1100, 1200}, 900);
      for (int k : {0, 1}) {
        PlaceCursors(k, {500});
        StoreSetup(k, {500}, {1});
      }
      ASSERT_EQ(ExtractAll(), 1);
      const int lvnChild = GetChild(0, 0), pdnChild = GetChild(1, 0);
      // A hand-made spike to tell the kept channel from a new extraction.
      ASSERT_EQ(AddNewSpike(pdnChild, 5000), 1);
      AddChanHandEdits(lvnChild, c.lvnEdits);
      AddChanHandEdits(pdnChild, c.pdnEdits);
      SetChanFiltered(pdnChild, c.pdnFiltered ? 1 : 0);
      fs::remove("Kelvoro.ini");
      runtime_->ClearTranscript();
      const bool asked = *c.question != '\0';
      if (asked) runtime_->QueueGeneric(answer == 1 ? 1 : 2);
      const int result = ExtractAll();
      EXPECT_EQ(runtime_->TranscriptText(), c.question);
      if (asked && answer == 0) {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(GetChild(1, 0), pdnChild);
        EXPECT_EQ(Spikes(pdnChild), (std::vector<int>{1000, 1100, 1200, 5000}));
        EXPECT_EQ(GetChanHandEdits(lvnChild), c.lvnEdits);
        EXPECT_FALSE(fs::exists("Kelvoro.ini"));  // nothing stored either
      } else {
        EXPECT_EQ(result, 1);
        EXPECT_EQ(Spikes(GetChild(1, 0)), (std::vector<int>{1000, 1100, 1200}));
        EXPECT_EQ(GetChanHandEdits(GetChild(0, 0)), 0);
        EXPECT_EQ(GetChanFiltered(GetChild(1, 0)), 0);
      }
      if (!asked) break;
    }
  }
}

// An analysis range whose X1 is not below X2 is refused before the run
// uses it, by the dialog's OK and by Extract All, for recordings and spike files.
TEST_F(ExtractionTest, AnEmptyAnalysisRangeIsRefusedBeforeExtracting) {
  struct Case {
    double x1, x2;
    const char* notice;
  } cases[] = {
      {8.0, 5.0, "Notice: The analysis range is empty: X1 (8.000 s) must lie below X2 (5.000 s).\n"},
      {5.0, 5.0, "Notice: The analysis range is empty: X1 (5.000 s) must lie below X2 (5.000 s).\n"},
  };
  for (const Case& c : cases) {
    for (int kind : {1, 3}) {
      SCOPED_TRACE(::testing::Message() << c.x1 << " " << c.x2 << " kind " << kind);
      MakeRecording({"lvn"}, kind);
      Pulses(0, {100, 200, 300}, 900);
      PlaceCursors(0, {500});
      StoreSetup(0, {500}, {1});
      int child = -1;
      if (kind == 3) {
        child = AllocSpkChannel(0, 3);
        const int32_t spikes[] = {100, 200, 300};  // a burst, were its bursts found
        std::copy(std::begin(spikes), std::end(spikes), GetChanSpkPtr(child));
      }
      SetX1(c.x1);
      SetX2(c.x2);
      runtime_->ClearTranscript();
      EXPECT_EQ(ExtractAll(), -1);
      EXPECT_EQ(runtime_->TranscriptText(), c.notice);
      EXPECT_EQ(GetNumSpkChannels(), kind == 3 ? 1 : 0);
      if (child >= 0) {
        EXPECT_EQ(GetChanNumBursts(child), 0);
      }
      if (kind == 3) continue;

      runtime_->ClearTranscript();
      ExtDlgValues v;
      v.regionOrder = {1, 0, 0, 0};
      bool hidden = false;
      EXPECT_EQ(ExtDlgConfirm(v, [&] { hidden = true; }), -1);
      EXPECT_EQ(runtime_->TranscriptText(), c.notice);
      EXPECT_FALSE(hidden);  // the dialog stays open
      EXPECT_EQ(GetNumSpkChannels(), 0);
      EXPECT_FALSE(fs::exists("Kelvoro.ini"));
    }
  }
}

TEST_F(ExtractionTest, ExtractAllUsesStoredThresholdsWhenACursorWasOnlyMoved) {
  MakeRecording({"lvn"});
  Pulses(0, {100, 200, 300}, 600);
  PlaceCursors(0, {500});
  StoreSetup(0, {500}, {1});
  SetCursorPos(GetMainPanel(), GetGraph(0), 1, 800);  // moved, not stored
  ASSERT_EQ(ExtractAll(), 1);
  EXPECT_EQ(runtime_->TranscriptText(), "");
  ASSERT_EQ(GetNumChildren(0), 1);
  EXPECT_EQ(Spikes(GetChild(0, 0)), (std::vector<int>{100, 200, 300}));
}

// Outside the raw view the run counts the raw graphs' cursors too: the raw
// graphs keep them while an extraction view is shown, so a channel whose
// cursors were removed or added unstored is refused there as well. A graph
// beyond the recording's channels never counts, whatever an earlier
// recording with more channels left on it.
TEST_F(ExtractionTest, ExtractAllInTheExtractionViewsCountsTheRawCursors) {
  struct Case {
    const char* what;
    int view;  // 1 single-channel extraction view, 2 all extractions
    int removed, added;
    const char* message;
    int result;
  } cases[] = {
      {"cursors as stored, all extractions", 2, 0, 0, "", 1},
      {"cursors as stored, single channel", 1, 0, 0, "", 1},
      {"cursor removed, all extractions", 2, 1, 0, "Notice: There are no channels to extract!\n", -1},
      {"cursor added, all extractions", 2, 0, 1,
       "Notice: Channel not set up!\nChannel 0 (lvn) has 2 threshold cursors but 1 stored "
       "threshold.\n",
       -1},
      {"cursor added, single channel", 1, 0, 1,
       "Notice: Channel not set up!\nChannel 0 (lvn) has 2 threshold cursors but 1 stored "
       "threshold.\n",
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An earlier recording left a cursor on its third graph.
    MakeRecording({"lvn", "pdn", "pyn"});
    PlaceCursors(2, {700});
    MakeRecording({"lvn", "pdn"});
    ASSERT_EQ(GetCursorCount(GetMainPanel(), GetRawGraph(2)), 1);
    Pulses(0, {100, 200, 300}, 900);
    PlaceCursors(0, {500});
    StoreSetup(0, {500}, {1});
    ASSERT_EQ(ExtractAll(), 1);
    for (int i = 0; i < c.removed; ++i) RemoveCursor(GetMainPanel(), GetGraph(0));
    for (int i = 0; i < c.added; ++i) AddCursor(GetMainPanel(), GetGraph(0));
    if (c.view == 1) EnterExtMode(1); else EnterExtAllMode();
    ASSERT_EQ(GetDisplayMode(), 1);
    runtime_->ClearTranscript();
    EXPECT_EQ(ExtractAll(), c.result);
    EXPECT_EQ(runtime_->TranscriptText(), c.message);
    // The view changed nothing on the raw graphs.
    EXPECT_EQ(GetCursorCount(GetMainPanel(), GetRawGraph(0)), 1 - c.removed + c.added);
    LeaveExtMode();
  }
}

// The run takes channels in slot order, so an mvn channel before the lvn
// channel is masked by the lvn bursts that are there when it is reached: none
// in the first run, those of the first run in the second.
TEST_F(ExtractionTest, ExtractAllMasksMvnByTheLvnBurstsThereWhenItIsReached) {
  MakeRecording({"mvn", "lvn"});
  SetIC(0, 1);                                 // searched inside the lvn bursts
  Pulses(1, {1000, 1100, 1200, 9000}, 900);    // one lvn burst, 1000 to 1200
  Pulses(0, {500, 1100}, 900);                 // outside and inside its window
  for (int k : {0, 1}) {
    PlaceCursors(k, {500});
    StoreSetup(k, {500}, {1});
  }
  const std::vector<int> mvnSpikes[] = {{500, 1100}, {1100}};
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(::testing::Message() << "run " << run);
    ASSERT_EQ(ExtractAll(), 1);
    EXPECT_EQ(Spikes(GetChild(0, 0)), mvnSpikes[run]);
    EXPECT_EQ(Bursts(GetChild(1, 0)), (std::vector<std::pair<int, int>>{{1000, 1200}}));
  }
}

// Burst detection alone for the active graph's raw channel: the spikes stay
// (the signal is all zero by now), the bursts follow the changed MaxISI.
TEST_F(ExtractionTest, DoExtraction2FindsTheBurstsOfTheActiveRawChannelAgain) {
  for (bool fromSpikeGraph : {true, false}) {
    SCOPED_TRACE(fromSpikeGraph ? "spike channel's graph" : "raw channel's graph");
    MakeRecording({"lvn", "pdn"});
    const std::vector<int> spikes{100, 200, 300, 5000, 5100, 5200, 12000};
    int child = AllocSpkChannel(1, static_cast<int>(spikes.size()));
    std::copy(spikes.begin(), spikes.end(), GetChanSpkPtr(child));
    SetChanAnalysisParam(child, kMaxISI, 300);  // a load keeps the slots' parameters
    ASSERT_EQ(FindBursts(1), 1);
    ASSERT_EQ(Bursts(child), (std::vector<std::pair<int, int>>{{100, 300}, {5000, 5200}}));
    SetChanAnalysisParam(child, kMaxISI, 5000);
    if (fromSpikeGraph) {
      EnterExtAllMode();
      SetActiveExtGraph(GetDisplayIndexFromChan(child));
    } else {
      SetActiveRawGraph(1);
    }
    ASSERT_EQ(GetGraphChan(GetActiveGraph()), fromSpikeGraph ? child : 1);
    DoExtraction2();
    EXPECT_EQ(Spikes(child), spikes);
    EXPECT_EQ(Bursts(child), (std::vector<std::pair<int, int>>{{100, 5200}}));
    if (fromSpikeGraph) LeaveExtMode();
  }
}

TEST_F(ExtractionTest, ExtractAllOnSpikeFilesOnlyFindsBursts) {
  MakeRecording({"S1"}, 3);
  SetX2(20.0);  // the import's duration: its latest spike time
  int child = AllocSpkChannel(0, 4);
  int32_t spikes[] = {100, 200, 300, 9000};
  std::copy(std::begin(spikes), std::end(spikes), GetChanSpkPtr(child));
  EXPECT_EQ(ExtractAll(), 1);
  EXPECT_EQ(runtime_->TranscriptText(), "");
  EXPECT_EQ(Bursts(child), (std::vector<std::pair<int, int>>{{100, 300}}));
}

// The burst adjustment: spikes of a channel between a pd burst and the next
// lv burst go. pd bursts 1000..2000, lv bursts 5000..5200; every other channel
// has spikes 3000, 3100, 3200 (inside, removed) and 6000, 6100, 6200, 15000.
class AdjustBurstsTest : public ExtractionTest {
 protected:
  int Child(int raw, const std::vector<int>& spikes) {
    int s = AllocSpkChannel(raw, static_cast<int>(spikes.size()));
    std::copy(spikes.begin(), spikes.end(), GetChanSpkPtr(s));
    return s;
  }
  int Pd(int raw) { return Child(raw, {1000, 1250, 1500, 1750, 2000, 15000}); }
  int Lv(int raw) { return Child(raw, {5000, 5100, 5200, 15000}); }
  int Other(int raw) { return Child(raw, {3000, 3100, 3200, 6000, 6100, 6200, 15000}); }
  void FindAllBursts() {
    for (int i = 0; i < GetNumRawChannels(); ++i) FindBursts(GetRawChannel(i));
  }
  static constexpr int kUntouched = 7;
  static constexpr int kAdjusted = 4;
};

TEST_F(AdjustBurstsTest, LvnStandsInForPdAndPyIsSpared) {
  // lvn with two children: lv is the first, pd the second; pyn's only child is
  // adjusted, a pyn with two children keeps its first and loses the second's spikes.
  MakeRecording({"lvn", "pyn", "PYN"});
  int lv = Lv(0);
  int pd = Pd(0);
  int y = Other(1);
  int y1 = Other(2);
  int y2 = Other(2);
  FindAllBursts();
  AdjustBursts();
  EXPECT_EQ(runtime_->TranscriptText(), "");
  // The status line says what went, by unit.
  const std::string said = GetStatusLine().text;
  EXPECT_EQ(said.rfind("Adjust Bursts removed ", 0), 0u) << said;
  EXPECT_NE(said.find("inside lvn."), std::string::npos) << said;
  EXPECT_NE(said.find("pyn."), std::string::npos) << said;
  EXPECT_EQ(GetChanNumSpikes(lv), 4);
  EXPECT_EQ(GetChanNumSpikes(pd), 6);
  EXPECT_EQ(GetChanNumSpikes(y), kAdjusted);
  EXPECT_EQ(GetChanNumSpikes(y1), kUntouched);  // the later pyn channel supplies py
  EXPECT_EQ(GetChanNumSpikes(y2), kAdjusted);
  EXPECT_EQ(Spikes(y), (std::vector<int>{6000, 6100, 6200, 15000}));
}

TEST_F(AdjustBurstsTest, PdnSuppliesPdAndTheLaterMvnIsSpared) {
  MakeRecording({"pdn", "lvn", "mvn", "MVNa"});
  int pd = Pd(0);
  int lv = Lv(1);
  int lv2 = Other(1);
  int m1 = Other(2);
  int m2 = Other(2);
  int n1 = Other(3);
  int n2 = Other(3);
  FindAllBursts();
  AdjustBursts();
  EXPECT_EQ(GetChanNumSpikes(pd), 6);
  EXPECT_EQ(GetChanNumSpikes(lv), 4);
  EXPECT_EQ(GetChanNumSpikes(lv2), kAdjusted);  // lvn's second unit is no pd here
  EXPECT_EQ(GetChanNumSpikes(m1), kAdjusted);
  EXPECT_EQ(GetChanNumSpikes(m2), kAdjusted);
  EXPECT_EQ(GetChanNumSpikes(n1), kUntouched);
  EXPECT_EQ(GetChanNumSpikes(n2), kUntouched);
}

TEST_F(AdjustBurstsTest, DialogAdjustsAfterExtractingWhenItsBoxIsOn) {
  for (bool adjust : {false, true}) {
    SCOPED_TRACE(adjust ? "adjust on" : "adjust off");
    MakeRecording({"pdn", "lvn", "abc"});
    Pd(0);
    Lv(1);
    FindAllBursts();
    Pulses(2, {3000, 3100, 3200, 6000, 6100, 6200, 15000}, 900);
    SetActiveRawGraph(2);
    PlaceCursors(2, {500});
    ExtDlgValues v;
    v.regionOrder = {1, 0, 0, 0};
    v.adjustBursts = adjust;
    ASSERT_EQ(ExtDlgConfirm(v, {}), 1);
    ASSERT_EQ(GetNumChildren(2), 1);
    EXPECT_EQ(GetChanNumSpikes(GetChild(2, 0)), adjust ? kAdjusted : kUntouched);
    LeaveExtMode();
  }
}

// The burst filters change the data only; the adjustment redraws, so a spike
// graph on screen shows what is left.
TEST_F(AdjustBurstsTest, TheSpikeGraphsShowWhatIsLeft) {
  MakeRecording({"lvn", "abc"});
  Lv(0);
  Pd(0);
  const int other = Other(1);
  FindAllBursts();
  EnterExtAllMode();
  const graph::GraphModel* model = GetGraphModel(GetGraph(GetDisplayIndexFromChan(other)));
  ASSERT_NE(model, nullptr);
  // Each spike drawn is a peak of height 1 in the graph's points.
  auto peaks = [&] {
    std::vector<double> at;
    for (const graph::Plot& p : model->Plots())
      if (const auto* pts = std::get_if<graph::Points>(&p.shape))
        for (size_t i = 0; i < pts->y.size(); ++i)
          if (pts->y[i] == 1.0) at.push_back(pts->x[i]);
    return at;
  };
  ASSERT_EQ(peaks(), (std::vector<double>{3000, 3100, 3200, 6000, 6100, 6200}));
  AdjustBursts();
  EXPECT_EQ(peaks(), (std::vector<double>{6000, 6100, 6200}));
  LeaveExtMode();
}

TEST_F(AdjustBurstsTest, MixedCaseNamesAreNoNerves) {
  MakeRecording({"Pdn", "LVn", "pyn"});
  Pd(0);
  Lv(1);
  int y = Other(2);
  FindAllBursts();
  AdjustBursts();
  EXPECT_EQ(runtime_->TranscriptText(), "");
  EXPECT_EQ(GetChanNumSpikes(y), kUntouched);
  EXPECT_EQ(GetStatusLine().text.rfind("Adjust Bursts needs a PD unit", 0), 0u) << GetStatusLine().text;
}

}  // namespace
