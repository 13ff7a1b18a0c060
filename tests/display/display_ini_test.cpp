// The settings file's records on the raw graphs: SetIniValues puts them into
// the channel table, then the graphs take their scales and threshold cursors.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "channels/channels.h"
#include "channels/loaded.h"
#include "display/display.h"
#include "files/abf_file.h"
#include "platform/paths.h"
#include "platform/program.h"
#include "platform/runtime.h"
#include "platform/status_line.h"
#include "session/session_state.h"
#include "settings/settings.h"
#include "tests/support/fixture.h"

namespace {

// Each test reads its settings file from its own temporary program directory.
class DisplayIniTest : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime_ = &testing_support::InstallScriptedForTest();
    oldCwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    InitStatus();
    InitializeChannels();
  }
  void TearDown() override { std::filesystem::current_path(oldCwd_); }

  void WriteIni(const std::string& text) const {
    testing_support::WriteAll(paths::Join(GetProgramDir(), "Kelvoro.ini"), text);
  }
  static void MakeRawChannels(int n) {
    ASSERT_EQ(AllocRawChannels(n, 8), 1);
  }
  void Start() {
    InitIniFile();
    InitFileModule();
  }
  std::string Popups() const { return runtime_->TranscriptText(); }

  testing_support::TempDir dir_;
  std::filesystem::path oldCwd_;
  rt::ScriptedRuntime* runtime_ = nullptr;
};

// Gains, offsets, thresholds and regions go to a slot only when it holds
// sampled data, the display is in the raw mode and no spike files are loaded;
// the parameters and child names go in every case.
TEST_F(DisplayIniTest, DisplaySettingsNeedSampledDataShownRaw) {
  struct Case {
    const char* what;
    int dataKind, displayMode, dataType;
    bool display;
  } cases[] = {
      {"sampled data in the raw mode", 1, 0, 0, true},
      {"spike files", 3, 0, 0, false},
      {"extraction view", 1, 1, 0, false},
      {"spike times in the slot", 1, 0, 1, false},
  };
  WriteIni("[Channel 0]\nMinBD = 4\nyGain = 1.0\nNumThresholds = 2\nThresholds = 9 -9 0\n"
           "Regions = 1 -1 -1 -1\nChildernNames = x\n");
  Start();
  DisplayInit();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InitializeChannels();
    MakeRawChannels(1);
    SetChanDataType(0, c.dataType);
    DataLoadSuccess(c.dataKind);
    SetDisplayMode(c.displayMode);
    const int panel = GetMainPanel();
    while (GetCursorCount(panel, GetGraph(0)) > 0) RemoveCursor(panel, GetGraph(0));
    SetIniValues();
    EXPECT_EQ(GetChanAnalysisParam(0, kMinBD), 4);
    EXPECT_EQ(GetChildrenNames(0, 0), c.display ? "x" : "");  // a name needs its region
    EXPECT_EQ(GetChanGain(0), c.display ? 1.0 : 2.0);
    EXPECT_EQ(GetNumThresh(0), c.display ? 2 : 0);
    EXPECT_EQ(GetNumRegions(0), c.display ? 1 : 0);
    EXPECT_EQ(GetCursorCount(panel, GetGraph(0)), c.display ? 2 : 0);
  }
  EXPECT_EQ(Popups(), "");
}

// A sampled recording shown in the raw mode: thresholds become cursors on the
// channel's raw graph, the gain and offset its axis.
TEST_F(DisplayIniTest, ThresholdCursorsAndScalesGoOnTheRawGraphs) {
  WriteIni("[Channel 0]\nyGain = 1.0\nyOffset = 25\nNumThresholds = 2\nThreshLock = 1\n"
           "Thresholds = 120 -340 999\n[Channel 1]\nNumThresholds = 1\nThresholds = 50 0 0\n");
  Start();
  DisplayInit();
  MakeRawChannels(2);
  SetSamplesPerChan(8);  // the recording header as a loader leaves it
  SetTimePerSample(0.1f);
  DataLoadSuccess(1);
  DisplayNewFile();
  SetMenu(32, 1, 1);
  SetIniValues();
  ASSERT_EQ(GetDisplayMode(), 0);
  int panel = GetMainPanel();
  ASSERT_NE(panel, 0);
  EXPECT_EQ(GetCursorCount(panel, GetGraph(0)), 2);
  EXPECT_EQ(GetCursorPos(panel, GetGraph(0), 1), 120.0);
  EXPECT_EQ(GetCursorPos(panel, GetGraph(0), 2), -340.0);
  EXPECT_EQ(GetCursorCount(panel, GetGraph(1)), 1);
  EXPECT_EQ(GetCursorPos(panel, GetGraph(1), 1), 50.0);
  EXPECT_EQ(GetThreshCountValue(), 2);
  EXPECT_FALSE(IsMenuItemDimmed(32, 1));
  const graph::GraphModel* model = GetGraphModel(GetGraph(0));
  ASSERT_NE(model, nullptr);
  double y = std::pow(10.0, 5.3 - 1.0);
  EXPECT_DOUBLE_EQ(model->YAxis().min, 25.0 - y);
  EXPECT_DOUBLE_EQ(model->YAxis().max, 25.0 + y);
  EXPECT_EQ(Popups(), "");
}

}  // namespace
