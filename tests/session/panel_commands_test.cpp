// The panel commands that reach beyond the display, headless: the save
// command with its options, printing the all-extractions view, help, the step
// buttons through a folder and opening a recording from the command line.
#include "session/panel_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "channels/loaded.h"
#include "export/save_mode.h"
#include "platform/runtime.h"
#include "platform/status_line.h"
#include "platform/paths.h"
#include "app/startup.h"
#include "channels/channels.h"
#include "display/display.h"
#include "export/save_options.h"
#include "extract/extraction.h"
#include "files/abf_file.h"
#include "files/formats.h"
#include "settings/settings.h"
#include "tests/support/fixture.h"
#include "tools/synth_abf.h"
#include "tools/synth_formats.h"

namespace fs = std::filesystem;
using testing_support::TempDir;

namespace {

TEST(NaturalNameOrder, NumbersInNamesCompareByValue) {
  struct Case {
    const char* a;
    const char* b;
    bool less;
  } cases[] = {
      {"rec2.abf", "rec10.abf", true},   {"rec10.abf", "rec2.abf", false},
      {"Rec1.abf", "rec2.abf", true},    {"rec2.abf", "Rec10.abf", true},
      {"a.abf", "B.abf", true},          {"x9y", "x10y", true},
      {"abc", "abcd", true},             {"abc", "abc", false},
      {"rec02", "rec2", true},           {"rec2", "rec02", false},
      {"2024-01-15 exp3", "2024-01-15 exp12", true},
      {"exp99999999999999999999a", "exp100000000000000000000a", true},
  };
  for (const Case& c : cases) EXPECT_EQ(NaturalNameLess(c.a, c.b), c.less) << c.a << " < " << c.b;
}

// Modules started as the program starts them, in an empty program directory.
class PanelCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime_ = &testing_support::InstallScriptedForTest();
    oldCwd_ = fs::current_path();
    fs::current_path(dir_.path());
    InitModules();
    // A second start-up in one test program warns that the settings module
    // already runs; that is not what these tests look at.
    runtime_->ClearTranscript();
    SetIniSavePath(dir_.str());
    SetSaveOptsPresenter(nullptr);
    rt::SetProjectDir(dir_.str());
  }
  void TearDown() override {
    SetSaveOptsPresenter(nullptr);
    rt::SetProjectDir("");
    fs::current_path(oldCwd_);
  }

  // A small recording whose first channel is named `first`.
  std::string Write(const std::string& name, const std::string& first = "lvn") {
    synth::AbfHeader h;
    h.channel_names = {first, "pdn"};
    h.sample_interval_us = 50.0f;
    std::vector<std::vector<int16_t>> data(2, std::vector<int16_t>(4000, 0));
    for (int k = 100; k < 4000; k += 400) data[0][static_cast<size_t>(k)] = 900;
    const std::string path = (dir_.path() / name).string();
    EXPECT_TRUE(synth::WriteAbf1(path, h, data));
    return path;
  }

  // A loaded recording with one extracted spike channel, in the
  // all-extractions view.
  void LoadAndExtract() {
    ASSERT_EQ(OpenRecordingFromCommandLine(Write("exp07.abf")), 1);
    AddCursor(GetMainPanel(), GetGraph(0));
    SetCursorPos(GetMainPanel(), GetGraph(0), 1, 500);
    ClearThreshs(0);
    AddThresh(0, 500);
    AddRegion(0, 1);
    ASSERT_EQ(ExtractChannel(0), 1);
    EnterExtAllMode();
  }

  std::string Loaded() { return paths::FileName(GetFileName()); }
  std::string Title() { return GetMainPanelState().title; }

  rt::ScriptedRuntime* runtime_ = nullptr;
  TempDir dir_;
  fs::path oldCwd_;
};

TEST_F(PanelCommandsTest, ListingKeepsRecordingsOfTheExtensionInFileManagerOrder) {
  for (const char* name : {"rec10.abf", "rec2.abf", "rec1.ABF", ".hidden.abf", "notes.txt",
                           "rec3.abf.bak", "abf"})
    testing_support::WriteAll(dir_.file(name), "x");
  fs::create_directories(dir_.path() / "sub.abf");
  EXPECT_EQ(ListRecordings(dir_.str(), "abf"),
            (std::vector<std::string>{"rec1.ABF", "rec2.abf", "rec10.abf"}));
  EXPECT_TRUE(ListRecordings((dir_.path() / "missing").string(), "abf").empty());
}

TEST_F(PanelCommandsTest, StepButtonsWalkTheFolderAndStopAtItsEnds) {
  Write("rec1.abf", "aa");
  Write("rec2.abf", "bb");
  Write("rec10.abf", "cc");
  testing_support::WriteAll(dir_.file("rec5.txt"), "other kind");
  const PanelControl* next = GetPanelControl(GetControlByRole(ControlRole::NextFile));
  const PanelControl* prev = GetPanelControl(GetControlByRole(ControlRole::PrevFile));
  EXPECT_TRUE(next->dimmed && prev->dimmed) << "nothing loaded yet";

  ASSERT_EQ(OpenRecordingFromCommandLine(dir_.file("rec2.abf")), 1);
  EXPECT_FALSE(next->dimmed || prev->dimmed);
  struct Step {
    bool forward;
    int result;
    const char* loaded;
    const char* firstChannel;
    std::string status;  // "" where the load leaves its own
  } steps[] = {
      {true, 1, "rec10.abf", "cc", ""},  // numbers in numeric order: 2, then 10
      // The ends of the listing: nothing is loaded (the first file is not
      // loaded again over what was done with it), and the status line says why.
      {true, 0, "rec10.abf", "cc", "rec10.abf is the last recording in " + dir_.str()},
      {false, 1, "rec2.abf", "bb", ""},
      {false, 1, "rec1.abf", "aa", ""},
      {false, 0, "rec1.abf", "aa", "rec1.abf is the first recording in " + dir_.str()},
  };
  int loads = 1;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.loaded);
    SetStatusMsg("Idle", 0, 0, 0, nullptr);
    EXPECT_EQ(s.forward ? autonextCB() : autoprevCB(), s.result);
    if (!s.status.empty()) {
      EXPECT_EQ(runtime_->Status().text, s.status);
    }
    loads += s.result == 1;
    EXPECT_EQ(Loaded(), s.loaded);
    EXPECT_EQ(GetChanName(0), s.firstChannel);
    EXPECT_EQ(DataLoaded(), 1);
    EXPECT_EQ(IsFirstData(), 0);
    EXPECT_NE(Title().find(s.loaded), std::string::npos) << Title();
    EXPECT_EQ(GetStepDir(), dir_.str());
    EXPECT_EQ(GetStepExtension(), "abf");
  }
  EXPECT_EQ(runtime_->TranscriptText(), "");
}

// A session that starts with an SCP file steps through a folder of them, as
// one that starts with an ABF file does.
TEST_F(PanelCommandsTest, AnScpLoadMakesTheStepButtonsAvailable) {
  for (const char* name : {"rec1.scp", "rec2.scp"}) {
    synth::ScpHeader h;
    h.names = {name[3] == '1' ? "aa" : "bb"};
    ASSERT_TRUE(synth::WriteScp(dir_.file(name), h, {std::vector<int16_t>(100, 0)}));
  }
  const PanelControl* next = GetPanelControl(GetControlByRole(ControlRole::NextFile));
  const PanelControl* prev = GetPanelControl(GetControlByRole(ControlRole::PrevFile));
  EXPECT_TRUE(next->dimmed && prev->dimmed) << "nothing loaded yet";
  ASSERT_EQ(OpenRecordingFromCommandLine(dir_.file("rec1.scp")), 1);
  EXPECT_FALSE(next->dimmed) << "next";
  EXPECT_FALSE(prev->dimmed) << "previous";
  EXPECT_EQ(autonextCB(), 1);
  EXPECT_EQ(Loaded(), "rec2.scp");
  EXPECT_EQ(GetChanName(0), "bb");
  EXPECT_EQ(runtime_->TranscriptText(), "");
}

// Extensions match in either case, in the listing and in the choice of loader.
TEST_F(PanelCommandsTest, ACapitalExtensionIsFoundAndLoaded) {
  Write("A.ABF", "aa");
  Write("B.ABF", "bb");
  ASSERT_EQ(OpenRecordingFromCommandLine(dir_.file("A.ABF")), 1);
  std::string name;
  ASSERT_EQ(OpenNext(name), 0);
  EXPECT_EQ(name, "B.ABF");
  EXPECT_EQ(autonextCB(), 1);
  EXPECT_EQ(GetChanName(0), "bb");
  EXPECT_EQ(GetFileName(), dir_.file("B.ABF"));
  for (const char* ext : {"ABF", "abf", "Abf"}) {
    ASSERT_NE(FindStepFormat(ext), nullptr) << ext;
    EXPECT_EQ(FindStepFormat(ext)->load, &LoadABFFile) << ext;
  }
  EXPECT_EQ(FindStepFormat("txt"), nullptr);
}

// A recording opened by a name in another letter case: on Windows the same
// file, so the buttons step on from it; on Linux no file of that name exists.
TEST_F(PanelCommandsTest, OnWindowsTheNameOpenedMayDifferInCase) {
  Write("rec1.abf", "aa");
  Write("rec2.abf", "bb");
  const std::string opened = (dir_.path() / "REC1.ABF").string();
#if defined(_WIN32)
  ASSERT_EQ(OpenRecordingFromCommandLine(opened), 1);
  std::string name;
  ASSERT_EQ(OpenNext(name), 0);
  EXPECT_EQ(name, "rec2.abf");
  EXPECT_EQ(autonextCB(), 1);
  EXPECT_EQ(GetChanName(0), "bb");
#else
  EXPECT_EQ(OpenRecordingFromCommandLine(opened), -1);
  EXPECT_EQ(runtime_->TranscriptText(),
            "Error: Cannot open \"" + opened + "\": there is no such file.\n");
#endif
}

// A step that finds nothing to load says why on the status line.
TEST_F(PanelCommandsTest, StepsWithNothingToLoadSayWhy) {
  EXPECT_EQ(autonextCB(), 0);
  EXPECT_EQ(runtime_->Status().text,
            "No recording is open: the step buttons go through the folder of the one open");

  const std::string text = dir_.file("rec.txt");
  testing_support::WriteAll(text, "1 2\n3 4\n5 6\n");
  Write("rec2.abf");
  runtime_->QueuePrompt("1000");
  ASSERT_EQ(LoadRecordingFile(text, GetMainPanel()), 1);
  DataLoadSuccess(2);
  for (bool next : {true, false}) {
    SetStatusMsg("Idle", 0, 0, 0, nullptr);
    EXPECT_EQ(next ? autonextCB() : autoprevCB(), 0);
    EXPECT_EQ(runtime_->Status().text,
              "No recordings of a known kind (ABF, SCP) to step to: rec.txt is neither");
    EXPECT_EQ(GetFileName(), text);
  }

  // The recording open was removed from its folder meanwhile.
  ASSERT_EQ(OpenRecordingFromCommandLine(Write("gone.abf")), 1);
  fs::remove(dir_.file("gone.abf"));
  EXPECT_EQ(autonextCB(), 0);
  EXPECT_EQ(runtime_->Status().text, "gone.abf is no longer in " + dir_.str());
  EXPECT_EQ(runtime_->TranscriptText(),
            "Set Sampling Rate: Enter the sampling rate in Hz (default=2500)\n");
}

// A broken recording is refused and the one loaded stays, title and all; the
// next step goes on from the broken one, so it is stepped over, not retried.
TEST_F(PanelCommandsTest, AStepOntoABrokenRecordingKeepsTheOneLoaded) {
  Write("rec1.abf");
  testing_support::WriteAll(dir_.file("rec2.abf"), "AB");  // too short for an identification
  Write("rec3.abf");
  ASSERT_EQ(OpenRecordingFromCommandLine(dir_.file("rec1.abf")), 1);
  const std::string title = Title();
  runtime_->ClearTranscript();
  EXPECT_EQ(autonextCB(), 0);
  EXPECT_EQ(runtime_->TranscriptText(), "Error: file read error - ID.\n");
  EXPECT_EQ(Title(), title);
  EXPECT_EQ(Loaded(), "rec1.abf");
  EXPECT_EQ(GetNumRawChannels(), 2);
  EXPECT_EQ(autonextCB(), 1);
  EXPECT_EQ(Loaded(), "rec3.abf");
  // Back over it the same way.
  runtime_->ClearTranscript();
  EXPECT_EQ(autoprevCB(), 0);
  EXPECT_EQ(Loaded(), "rec3.abf");
  EXPECT_EQ(autoprevCB(), 1);
  EXPECT_EQ(Loaded(), "rec1.abf");
}

TEST_F(PanelCommandsTest, CommandLineOpensAsTheOpenCommandDoes) {
  Write("exp07.abf");
  ASSERT_EQ(OpenRecordingFromCommandLine("exp07.abf"), 1);  // relative to the start directory
  EXPECT_EQ(GetFileName(), dir_.file("exp07.abf"));
  EXPECT_EQ(DataLoaded(), 1);
  EXPECT_EQ(GetGraphCount(), 2);
  EXPECT_FALSE(IsMenuItemDimmed(25, 0));

  EXPECT_EQ(OpenRecordingFromCommandLine("missing.abf"), -1);
  EXPECT_EQ(runtime_->TranscriptText(),
            "Error: Cannot open \"" + dir_.file("missing.abf") + "\": there is no such file.\n");
  EXPECT_EQ(GetFileName(), dir_.file("exp07.abf")) << "nothing else changed";
  EXPECT_EQ(DataLoaded(), 1);
}

TEST_F(PanelCommandsTest, SaveOptionsShowTheSaveModeAndMapTheBoxesBack) {
  struct Case {
    int mode;
    bool spikes, bursts;
  } cases[] = {{0, true, false}, {1, true, true}, {2, false, true}, {-1, false, false},
               {7, false, false}};
  for (const Case& c : cases) {
    SetSaveMode(c.mode);
    for (int ask : {0, 1}) {
      SetSaveAsk(ask);
      const SaveOptsValues v = SaveOptsInitial();
      EXPECT_EQ(v.spikes, c.spikes) << c.mode;
      EXPECT_EQ(v.bursts, c.bursts) << c.mode;
      EXPECT_EQ(v.ask, ask == 1);
      EXPECT_EQ(v.saveDir, dir_.str());
    }
  }
  EXPECT_EQ(SaveModeOf(true, false), 0);
  EXPECT_EQ(SaveModeOf(true, true), 1);
  EXPECT_EQ(SaveModeOf(false, true), 2);
  EXPECT_EQ(SaveModeOf(false, false), -1);
}

TEST_F(PanelCommandsTest, SaveCommandAsksFirstOrSavesAtOnce) {
  LoadAndExtract();
  const std::string spk = dir_.file("exp07.lvn." + GetChanName(GetChild(0, 0)) + ".spk.txt");
  const std::string bst = dir_.file("exp07.lvn." + GetChanName(GetChild(0, 0)) + ".bst");
  struct Case {
    const char* what;
    int ask, mode;
    bool confirm;            // OK in the dialog (when it opens)
    bool boxSpikes, boxBursts;
    bool spikeFile, burstFile;
    int modeAfter;
  } cases[] = {
      {"no question, spikes and bursts", 0, 1, false, false, false, true, true, 1},
      {"no question, spikes only", 0, 0, false, false, false, true, false, 0},
      {"no question, bursts only", 0, 2, false, false, false, false, true, 2},
      {"no question, nothing", 0, -1, false, false, false, false, false, -1},
      {"question, OK with bursts", 1, 0, true, false, true, false, true, 2},
      {"question, OK with both", 1, -1, true, true, true, true, true, 1},
      {"question, cancelled", 1, 1, false, true, true, false, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(spk);
    fs::remove(bst);
    SetSaveAsk(c.ask);
    SetSaveMode(c.mode);
    int shown = 0;
    SetSaveOptsPresenter([&] {
      ++shown;
      EXPECT_EQ(GetSaveExecute(), 1);
      SaveOptsValues v = SaveOptsInitial();
      v.spikes = c.boxSpikes;
      v.bursts = c.boxBursts;
      if (c.confirm) {
        int discarded = 0;
        saveoptCB(v, [&] { ++discarded; });
        EXPECT_EQ(discarded, 1);
      } else {
        SaveOptsCancelled();
      }
    });
    SaveCommand();
    EXPECT_EQ(shown, c.ask);
    EXPECT_EQ(fs::exists(spk), c.spikeFile);
    EXPECT_EQ(fs::exists(bst), c.burstFile);
    EXPECT_EQ(GetSaveMode(), c.modeAfter);
    EXPECT_EQ(GetSaveExecute(), 0);
    EXPECT_EQ(runtime_->TranscriptText(), "");
  }
}

TEST_F(PanelCommandsTest, SaveOptionsFromTheMenuStoreWithoutSaving) {
  LoadAndExtract();
  SaveOptsValues v;
  v.spikes = false;
  v.bursts = true;
  v.ask = false;
  EXPECT_EQ(saveoptCB(v, nullptr), 0);
  EXPECT_EQ(GetSaveMode(), 2);
  EXPECT_EQ(GetSaveAsk(), 0);
  EXPECT_FALSE(fs::exists(dir_.file("exp07.lvn." + GetChanName(GetChild(0, 0)) + ".bst")));
  // The directory button: ChangeSaveDir, then the settings' SaveDir shows.
  fs::create_directories(dir_.path() / "out");
  runtime_->QueueDir((dir_.path() / "out").string());
  EXPECT_EQ(SaveDir(), (dir_.path() / "out").string());
  runtime_->QueueDir("", 0);
  EXPECT_EQ(SaveDir(), (dir_.path() / "out").string()) << "cancelled: unchanged";
}

TEST_F(PanelCommandsTest, PrintAllExtPrintsOnlyTheAllExtractionsView) {
  LoadAndExtract();
  LeaveExtMode();
  // Elsewhere it prints nothing, and says so.
  EXPECT_EQ(PrintAllExt(), 0);
  EXPECT_EQ(runtime_->Status().text,
            "Nothing printed: Print prints the All Extractions view (View menu)");
  EnterExtMode(1);
  SetStatusMsg("Idle", 0, 0, 0, nullptr);
  EXPECT_EQ(PrintAllExt(), 0);
  EXPECT_EQ(runtime_->Status().text,
            "Nothing printed: Print prints the All Extractions view (View menu)");
  EXPECT_TRUE(runtime_->prints.empty());
  LeaveExtMode();
  EnterExtAllMode();

  struct Case {
    int printer;
    const char* message;
  } cases[] = {
      {rt::kPrinted,
       "Notice: A screen image has been sent to the printer.\nIf the screen does not refresh "
       "properly,\nClick the 'Return' button after closing this message.\n\n"},
      {rt::kNoPrinter, "Error: No printer is available; nothing was printed.\n"},
      {rt::kPrintFailed, "Error: Printing failed; nothing was printed.\n"},
  };
  for (const Case& c : cases) {
    runtime_->prints.clear();
    runtime_->ClearTranscript();
    runtime_->printResult = c.printer;
    EXPECT_EQ(PrintAllExt(), c.printer);
    ASSERT_EQ(runtime_->prints.size(), 1u);
    EXPECT_EQ(runtime_->prints[0].panel, GetMainPanel());
    EXPECT_TRUE(runtime_->prints[0].setup.landscape);
    EXPECT_EQ(runtime_->TranscriptText(), c.message);
    // Nothing lost: the view and its traces are as before.
    EXPECT_EQ(GetDisplayExtAllMode(), 1);
    EXPECT_FALSE(GetGraphModel(GetGraph(0))->Plots().empty());
    EXPECT_EQ(GetNumSpkChannels(), 1);
  }
}

TEST_F(PanelCommandsTest, WithoutAPrinterPrintAllExtOffersAPdfFile) {
  LoadAndExtract();
  runtime_->printerInstalled = false;
  struct Case {
    std::string chosen;  // "" cancels the save dialog
    std::string pdf;     // what the printout goes to, "" for nothing printed
  } cases[] = {
      {dir_.file("view.pdf"), dir_.file("view.pdf")},
      {dir_.file("view 2"), dir_.file("view 2.pdf")},
      {dir_.file("VIEW.PDF"), dir_.file("VIEW.PDF")},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    runtime_->prints.clear();
    runtime_->ClearTranscript();
    runtime_->QueueFile(c.chosen, c.chosen.empty() ? rt::kNoFileSelected : rt::kNewFileSelected);
    EXPECT_EQ(PrintAllExt(), c.pdf.empty() ? 0 : rt::kPrinted);
    EXPECT_EQ(runtime_->TranscriptText(), "No Printer - Print to PDF File: exp07.abf.pdf\n");
    if (c.pdf.empty()) {
      EXPECT_TRUE(runtime_->prints.empty());
      continue;
    }
    ASSERT_EQ(runtime_->prints.size(), 1u);
    EXPECT_EQ(runtime_->prints[0].setup.pdfFile, c.pdf);
    EXPECT_TRUE(runtime_->prints[0].setup.landscape);
    EXPECT_EQ(GetStatusLine().text, "Printed to " + c.pdf);
  }
  EXPECT_EQ(GetDisplayExtAllMode(), 1);
}

}  // namespace
