// Spike and burst files: names, headers and bodies byte for byte, the safe
// forms of names from inside recordings, and failures reported to the user.
#include "export/spike_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "channels/loaded.h"
#include "platform/runtime.h"
#include "session/session_state.h"
#include "platform/paths.h"
#include "platform/status_line.h"
#include "channels/channels.h"
#include "files/abf_file.h"
#include "settings/settings.h"
#include "tests/support/fixture.h"

namespace fs = std::filesystem;
using testing_support::ReadAll;
using testing_support::TempDir;

namespace {

// A recording with one raw channel per name and spike children made by hand.
class SpikeFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime_ = &testing_support::InstallScriptedForTest();
    oldCwd_ = fs::current_path();
    fs::create_directory(work_.path() / "cwd");
    fs::current_path(work_.path() / "cwd");  // no settings file to pick up
    InitStatus();
    InitIniFile();
    InitializeChannels();
    saveDir_ = work_.file("save");
    fs::create_directory(saveDir_);
    SetIniSavePath(saveDir_);
  }
  void TearDown() override { fs::current_path(oldCwd_); }

  void MakeRecording(const std::vector<std::string>& rawNames, int kind = 1) {
    FreeResources();
    ASSERT_EQ(AllocRawChannels(static_cast<int>(rawNames.size()), 16), 1);
    for (size_t i = 0; i < rawNames.size(); ++i) SetChanName(static_cast<int>(i), rawNames[i]);
    SetFileName("/rec/exp07.abf");
    SetSamplesPerChan(2000000);
    SetTimePerSample(0.1f);
    SetStartDate(20240115);
    SetStartTime(125);
    SetStartMsec(7);
    DataLoadSuccess(kind);
  }

  // A spike child of raw channel parent named name with the given spikes and bursts.
  int AddChild(int parent, const std::string& name, const std::vector<int32_t>& spikes,
               const std::vector<std::pair<int32_t, int32_t>>& bursts) {
    int s = AllocSpkChannel(parent, static_cast<int>(spikes.size()));
    EXPECT_GE(s, 0);
    SetChanName(s, name);
    for (size_t i = 0; i < spikes.size(); ++i) GetChanSpkPtr(s)[i] = spikes[i];
    EXPECT_EQ(AllocBstArrays(s, static_cast<int>(bursts.size())), 1);
    for (size_t i = 0; i < bursts.size(); ++i) {
      GetChanBstStartsPtr(s)[i] = bursts[i].first;
      GetChanBstEndsPtr(s)[i] = bursts[i].second;
    }
    return s;
  }

  std::string Saved(const std::string& name) const { return (fs::path(saveDir_) / name).string(); }
  std::vector<std::string> SavedNames() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(saveDir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  rt::ScriptedRuntime* runtime_ = nullptr;
  TempDir work_;
  fs::path oldCwd_;
  std::string saveDir_;
};

const char* const kHeader =
    "datafile=/rec/exp07.abf\r\n"
    "date=20240115\r\n"
    "start=125.7\r\n"
    "time=200.000003\r\n";

TEST(GetBaseNameTest, CutsDirectoryAndLastExtension) {
  const std::string sep(1, paths::NativeSeparator());
  struct Case {
    const char* path;
    const char* base;
  } cases[] = {
      {"d:\\rec\\exp07.abf", "exp07"},
      {"d:\\rec\\a.b.abf", "a.b"},
      {"/rec/exp07.abf", "exp07"},
      {"/rec.d/noext", "noext"},  // a point in the directory is not an extension
      {"/rec/mixed\\exp08.abf", "exp08"},
      {"exp09.abf", "exp09"},
      // Windows forms, on every system: a share, a drive's root, a drive's
      // current folder, Qt's forward slashes.
      {"\\\\lab-nas\\rec\\exp10.abf", "exp10"},
      {"c:\\exp11.abf", "exp11"},
      {"c:exp12.abf", "exp12"},
      {"C:/rec/exp13.abf", "exp13"},
  };
  for (const Case& c : cases) EXPECT_EQ(GetBaseName(c.path), sep + c.base) << c.path;
}

TEST_F(SpikeFilesTest, WritesSpikeAndBurstFilesByteForByte) {
  MakeRecording({"lvn"});
  AddChild(0, "LP", {0, 10000, 12345, 1000000}, {{12345, 14567}, {0, 10000}});
  ASSERT_EQ(SaveSpikes(-1, 1), 1);

  EXPECT_EQ(SavedNames(), (std::vector<std::string>{"exp07.lvn.LP.bst", "exp07.lvn.LP.spk.txt"}));
  // 0.1 ms as float32 is 0.00010000000474974513 s per sample: sample 1000000
  // lands a few millionths above 100 s.
  EXPECT_EQ(ReadAll(Saved("exp07.lvn.LP.spk.txt")),
            std::string(kHeader) + "0.000000\r\n1.000000\r\n1.234500\r\n100.000005\r\n");
  EXPECT_EQ(ReadAll(Saved("exp07.lvn.LP.bst")),
            std::string(kHeader) + "1.234500 1.456700\r\n0.000000 1.000000\r\n");
  EXPECT_EQ(runtime_->TranscriptText(), "");
}

TEST_F(SpikeFilesTest, ModesAndEmptyChannels) {
  struct Case {
    int mode;
    std::vector<std::string> files;
  } cases[] = {
      {0, {"exp07.lvn.LP.spk.txt", "exp07.pdn.PD.spk.txt"}},
      {1, {"exp07.lvn.LP.spk.txt", "exp07.lvn.X.bst", "exp07.pdn.PD.bst", "exp07.pdn.PD.spk.txt"}},
      {2, {"exp07.lvn.X.bst", "exp07.pdn.PD.bst"}},
  };
  for (const Case& c : cases) {
    for (const auto& e : fs::directory_iterator(saveDir_)) fs::remove(e.path());
    MakeRecording({"lvn", "pdn"});
    AddChild(0, "LP", {5, 50, 500}, {});  // spikes, no bursts: no burst file
    AddChild(0, "X", {}, {{1, 2}});       // no spikes but bursts: a burst file only
    AddChild(1, "PD", {7, 70, 700}, {{7, 70}});
    AddChild(1, "E", {}, {});             // nothing at all
    EXPECT_EQ(SaveSpikes(-1, c.mode), 1);
    EXPECT_EQ(SavedNames(), c.files) << "mode " << c.mode;
  }
}

// The status line says what was written and where; a save that stopped at a
// spike file keeps the line it had.
TEST_F(SpikeFilesTest, TheStatusLineSaysWhatWasSaved) {
  OpenStatusLine();  // as the main panel does
  struct Case {
    int mode;
    bool blocked;  // LP's spike file cannot be written
    std::string status;
  } cases[] = {
      {1, false, "4 files saved in " + saveDir_},
      {0, false, "2 files saved in " + saveDir_},
      {2, false, "2 files saved in " + saveDir_},
      {1, true, "Saving Spikes for lvn.LP"},
  };
  for (const Case& c : cases) {
    for (const auto& e : fs::directory_iterator(saveDir_)) fs::remove_all(e.path());
    MakeRecording({"lvn", "pdn"});
    AddChild(0, "LP", {5}, {{5, 5}});
    AddChild(1, "PD", {7}, {{7, 7}});
    if (c.blocked) fs::create_directory(Saved("exp07.lvn.LP.spk.txt"));
    runtime_->ClearTranscript();
    SaveSpikes(-1, c.mode);
    EXPECT_EQ(runtime_->Status().text, c.status) << c.mode << c.blocked;
  }
  for (const auto& e : fs::directory_iterator(saveDir_)) fs::remove_all(e.path());
  MakeRecording({"lvn"});
  AddChild(0, "LP", {5}, {});
  SaveSpikes(-1, 1);
  EXPECT_EQ(runtime_->Status().text, "exp07.lvn.LP.spk.txt saved in " + saveDir_);
  MakeRecording({"lvn"});
  AddChild(0, "LP", {}, {});
  SaveSpikes(-1, 1);
  EXPECT_EQ(runtime_->Status().text, "No files saved: no spike channel holds spikes or bursts");
}

TEST_F(SpikeFilesTest, OneChannelMeansItsChildrenOrItself) {
  MakeRecording({"lvn", "pdn"});
  AddChild(0, "LP", {5}, {});
  int pd = AddChild(1, "PD", {7}, {});
  SaveSpikes(0, 0);
  EXPECT_EQ(SavedNames(), (std::vector<std::string>{"exp07.lvn.LP.spk.txt"}));
  SaveSpikes(pd, 0);
  EXPECT_EQ(SavedNames(), (std::vector<std::string>{"exp07.lvn.LP.spk.txt", "exp07.pdn.PD.spk.txt"}));
}

TEST_F(SpikeFilesTest, EmptySaveDirWritesIntoCurrentDirectory) {
  MakeRecording({"lvn"});
  AddChild(0, "LP", {5}, {{5, 5}});
  SetIniSavePath("");
  SaveSpikes(-1, 1);
  EXPECT_TRUE(fs::exists("exp07.lvn.LP.spk.txt"));
  EXPECT_TRUE(fs::exists("exp07.lvn.LP.bst"));
  EXPECT_TRUE(SavedNames().empty());
}

TEST_F(SpikeFilesTest, TextRecordingHasZeroStart) {
  MakeRecording({"lvn"}, 2);
  SetStartDate(0);
  SetStartTime(0);
  SetStartMsec(0);
  SetSamplesPerChan(10);
  AddChild(0, "LP", {5}, {});
  SaveSpikes(-1, 0);
  EXPECT_EQ(ReadAll(Saved("exp07.lvn.LP.spk.txt")),
            "datafile=/rec/exp07.abf\r\ndate=0\r\nstart=0.0\r\ntime=0.001000\r\n0.000500\r\n");
}

TEST_F(SpikeFilesTest, SpikeFileDataGoesBackUnderItsSourceName) {
  MakeRecording({"S1"}, 3);
  SetSpikeFileSource({[](int i) { return i == 0 ? "/elsewhere/exp07.lvn.LP.spk.txt" : ""; },
                      [](int i) { return i == 0 ? "datafile=x\ntime=1.0\n" : ""; }});
  AddChild(0, "S1", {10000}, {{10000, 20000}});
  SaveSpikes(-1, 1);
  EXPECT_EQ(SavedNames(),
            (std::vector<std::string>{"exp07.lvn.LP.spk.bst.txt", "exp07.lvn.LP.spk.txt"}));
  EXPECT_EQ(ReadAll(Saved("exp07.lvn.LP.spk.txt")), "datafile=x\r\ntime=1.0\r\n1.000000\r\n");
  EXPECT_EQ(ReadAll(Saved("exp07.lvn.LP.spk.bst.txt")),
            "datafile=x\r\ntime=1.0\r\n1.000000 2.000000\r\n");
}

// Saved into its own directory, spike-file data replaces its source files.
// The stored header reads the same whether its lines ended in "\n" or "\r\n".
TEST_F(SpikeFilesTest, SpikeFileDataReplacesItsSourceInItsOwnDirectory) {
  for (const char* header : {"datafile=x\ntime=1.0\n", "datafile=x\r\ntime=1.0\r\n"}) {
    SCOPED_TRACE(::testing::PrintToString(std::string(header)));
    for (const auto& e : fs::directory_iterator(saveDir_)) fs::remove(e.path());
    const std::string source = Saved("exp07.lvn.LP.spk.txt");
    testing_support::WriteAll(source, "old\r\n");
    MakeRecording({"S1"}, 3);
    SetSpikeFileSource({[source](int) { return source; }, [header](int) { return std::string(header); }});
    AddChild(0, "S1", {10000, 20000}, {{10000, 20000}});
    runtime_->QueueGeneric(1);  // replace the file that was loaded
    EXPECT_EQ(SaveSpikes(-1, 1), 1);
    EXPECT_EQ(SavedNames(),
              (std::vector<std::string>{"exp07.lvn.LP.spk.bst.txt", "exp07.lvn.LP.spk.txt"}));
    EXPECT_EQ(ReadAll(source), "datafile=x\r\ntime=1.0\r\n1.000000\r\n2.000000\r\n");
    EXPECT_EQ(ReadAll(Saved("exp07.lvn.LP.spk.bst.txt")),
              "datafile=x\r\ntime=1.0\r\n1.000000 2.000000\r\n");
  }
}

// Channels whose names would give the same files: the later ones get their
// slot number after the channel name, every channel's spikes reach the disk,
// and the status line says which channels were renamed.
TEST_F(SpikeFilesTest, ChannelsOfTheSameNamesGetFilesOfTheirOwn) {
  struct Child {
    int parent;
    const char* name;
    int spikes;  // how many; the k-th spike of child c is at 1000 * (c + 1) + k
    bool bursts;
    const char* spikeFile;  // where its spikes must be, "" for none
  };
  struct Case {
    const char* what;
    std::vector<std::string> raw;
    std::vector<Child> children;
    std::vector<std::string> files;
    const char* status;
  } cases[] = {
      {"two regions of lvn named LP",
       {"lvn"},
       {{0, "LP", 2, true, "exp07.lvn.LP.spk.txt"}, {0, "LP", 3, true, "exp07.lvn.LP.ch2.spk.txt"}},
       {"exp07.lvn.LP.bst", "exp07.lvn.LP.ch2.bst", "exp07.lvn.LP.ch2.spk.txt", "exp07.lvn.LP.spk.txt"},
       "Same file name as an earlier channel: lvn.LP saved as exp07.lvn.LP.ch2.spk.txt"},
      {"unnamed regions as a new set-up leaves them",
       {"lvn"},
       {{0, "", 1, false, "exp07.lvn..spk.txt"}, {0, "", 1, false, "exp07.lvn..ch2.spk.txt"},
        {0, "", 1, false, "exp07.lvn..ch3.spk.txt"}},
       {"exp07.lvn..ch2.spk.txt", "exp07.lvn..ch3.spk.txt", "exp07.lvn..spk.txt"},
       "Same file name as an earlier channel: lvn. saved as exp07.lvn..ch2.spk.txt, "
       "lvn. as exp07.lvn..ch3.spk.txt"},
      {"raw names cut to four characters",
       {"IN 1", "IN 1"},
       {{0, "X", 1, false, "exp07.IN 1.X.spk.txt"}, {1, "X", 1, false, "exp07.IN 1.X.ch3.spk.txt"}},
       {"exp07.IN 1.X.ch3.spk.txt", "exp07.IN 1.X.spk.txt"},
       "Same file name as an earlier channel: IN 1.X saved as exp07.IN 1.X.ch3.spk.txt"},
      // Names that differ in letter case only replace each other on some systems.
      {"letter case", {"lvn"},
       {{0, "LP", 1, false, "exp07.lvn.LP.spk.txt"}, {0, "lp", 1, false, "exp07.lvn.lp.ch2.spk.txt"}},
       {"exp07.lvn.LP.spk.txt", "exp07.lvn.lp.ch2.spk.txt"},
       "Same file name as an earlier channel: lvn.lp saved as exp07.lvn.lp.ch2.spk.txt"},
      // A channel that writes nothing takes no name.
      {"an empty channel first", {"lvn"},
       {{0, "LP", 0, false, ""}, {0, "LP", 1, false, "exp07.lvn.LP.spk.txt"}},
       {"exp07.lvn.LP.spk.txt"}, "Idle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : fs::directory_iterator(saveDir_)) fs::remove(e.path());
    OpenStatusLine();
    MakeRecording(c.raw);
    std::vector<std::vector<int32_t>> spikes;
    for (size_t i = 0; i < c.children.size(); ++i) {
      const Child& ch = c.children[i];
      std::vector<int32_t> times;
      for (int k = 0; k < ch.spikes; ++k) times.push_back(1000 * static_cast<int32_t>(i + 1) + k);
      std::vector<std::pair<int32_t, int32_t>> bursts;
      if (ch.bursts) bursts.push_back({times.front(), times.back()});
      AddChild(ch.parent, ch.name, times, bursts);
      spikes.push_back(times);
    }
    SaveReport report;
    report.renamed = "unset";
    EXPECT_EQ(SaveSpikes(-1, 1, &report), 1);
    EXPECT_EQ(SavedNames(), c.files);
    // The status line says what was saved, then which channels were renamed.
    const std::string renamed = std::string(c.status) == "Idle" ? "" : c.status;
    EXPECT_EQ(report.renamed, renamed);
    const std::string status = GetStatusLine().text;
    EXPECT_NE(status.find(" saved in " + saveDir_), std::string::npos) << status;
    if (renamed.empty())
      EXPECT_EQ(status.find("Same file name"), std::string::npos) << status;
    else
      EXPECT_EQ(status.substr(status.size() - std::min(status.size(), renamed.size())), renamed);
    for (size_t i = 0; i < c.children.size(); ++i) {
      if (!*c.children[i].spikeFile) continue;
      std::string body;
      for (int32_t t : spikes[i]) body += paths::Format("%f\r\n", t * 0.0001000000047497451);
      const std::string text = ReadAll(Saved(c.children[i].spikeFile));
      ASSERT_GE(text.size(), body.size()) << c.children[i].spikeFile;
      EXPECT_EQ(text.substr(text.size() - body.size()), body) << c.children[i].spikeFile;
    }
  }
}

// The files that were loaded are only replaced when the user says so; "no"
// writes nothing at all. Sources elsewhere are not asked about.
TEST_F(SpikeFilesTest, ReplacingTheLoadedSpikeFilesIsAskedFirst) {
  const std::string lp = Saved("exp07.lvn.LP.spk.txt");
  const std::string pd = Saved("exp07.pdn.PD.spk.txt");
  const std::string elsewhere = work_.file("exp07.mvn.IC.spk.txt");
  struct Case {
    std::vector<std::string> sources;
    std::string question;
  } cases[] = {
      {{lp, elsewhere},
       "Save Spikes and Bursts: exp07.lvn.LP.spk.txt already exists.\nDo you want to replace it?\n"},
      {{lp, pd},
       "Save Spikes and Bursts: 2 spike files that were loaded already exist in " + saveDir_ +
           ":\nexp07.lvn.LP.spk.txt\nexp07.pdn.PD.spk.txt\nDo you want to replace them?\n"},
  };
  for (const Case& c : cases) {
    for (int answer : {0, 1}) {
      SCOPED_TRACE(::testing::Message() << c.sources.size() << " " << answer);
      for (const auto& e : fs::directory_iterator(saveDir_)) fs::remove(e.path());
      for (const std::string& source : c.sources) testing_support::WriteAll(source, "old\r\n");
      MakeRecording({"S1", "S2"}, 3);
      const std::vector<std::string> sources = c.sources;
      SetSpikeFileSource({[sources](int i) { return sources[static_cast<size_t>(i)]; },
                          [](int) { return std::string("datafile=x\n"); }});
      AddChild(0, "S1", {10000}, {{10000, 10000}});
      AddChild(1, "S2", {20000}, {});
      runtime_->ClearTranscript();
      runtime_->QueueGeneric(answer == 1 ? 1 : 2);
      EXPECT_EQ(SaveSpikes(-1, 1), answer == 1 ? 1 : 0);
      EXPECT_EQ(runtime_->TranscriptText(), c.question);
      for (const std::string& source : c.sources)
        EXPECT_EQ(ReadAll(source) == "old\r\n", answer == 0 || source == elsewhere) << source;
      EXPECT_EQ(fs::exists(Saved("exp07.lvn.LP.spk.bst.txt")), answer == 1);
    }
  }
}

// Spike-file data of two sources of one name (from two directories) goes back
// under that name and, for the later one, with its slot number before ".spk.txt".
TEST_F(SpikeFilesTest, SpikeFileSourcesOfOneNameGetFilesOfTheirOwn) {
  MakeRecording({"S1", "S2"}, 3);
  SetSpikeFileSource({[](int i) { return i == 0 ? "/a/exp07.lvn.LP.spk.txt" : "/b/exp07.lvn.LP.spk.txt"; },
                      [](int i) { return i == 0 ? "from a\n" : "from b\n"; }});
  AddChild(0, "S1", {10000}, {{10000, 10000}});
  AddChild(1, "S2", {20000}, {{20000, 20000}});
  EXPECT_EQ(SaveSpikes(-1, 1), 1);
  EXPECT_EQ(SavedNames(), (std::vector<std::string>{"exp07.lvn.LP.ch3.spk.bst.txt", "exp07.lvn.LP.ch3.spk.txt",
                                                    "exp07.lvn.LP.spk.bst.txt", "exp07.lvn.LP.spk.txt"}));
  EXPECT_EQ(ReadAll(Saved("exp07.lvn.LP.spk.txt")), "from a\r\n1.000000\r\n");
  EXPECT_EQ(ReadAll(Saved("exp07.lvn.LP.ch3.spk.txt")), "from b\r\n2.000000\r\n");
  EXPECT_EQ(ReadAll(Saved("exp07.lvn.LP.ch3.spk.bst.txt")), "from b\r\n2.000000 2.000000\r\n");
}

TEST_F(SpikeFilesTest, NamesFromTheRecordingStayInsideSaveDir) {
  struct Case {
    const char* raw;
    const char* child;
    const char* file;  // expected spike file in SaveDir
  } cases[] = {
      {"..", "..", "exp07.......spk.txt"},
      {"../x", "a/b", "exp07..._x.a_b.spk.txt"},
      {"c:\\w", "*?|", "exp07.c__w.___.spk.txt"},
      {"<\">", "\t\n", "exp07.___.__.spk.txt"},
      {"a b#", "LP", "exp07.a b#.LP.spk.txt"},  // blanks and '#' stay
  };
  for (const Case& c : cases) {
    for (const auto& e : fs::directory_iterator(saveDir_)) fs::remove(e.path());
    MakeRecording({"lvn"});
    SetChanName(0, c.raw);  // names as a recording header could hold them
    int s = AddChild(0, "LP", {5}, {});
    SetChanName(s, c.child);
    EXPECT_EQ(SaveSpikes(-1, 0), 1) << c.raw;
    EXPECT_EQ(SavedNames(), std::vector<std::string>{c.file}) << c.raw << " / " << c.child;
  }
  // Nothing landed beside SaveDir.
  std::vector<std::string> beside;
  for (const auto& e : fs::directory_iterator(work_.path())) beside.push_back(e.path().filename().string());
  std::sort(beside.begin(), beside.end());
  EXPECT_EQ(beside, (std::vector<std::string>{"cwd", "save"}));
}

TEST_F(SpikeFilesTest, UnopenableSpikeFileStopsTheExport) {
  MakeRecording({"lvn", "pdn"});
  AddChild(0, "LP", {5}, {{5, 5}});
  AddChild(1, "PD", {7}, {{7, 7}});
  fs::create_directory(Saved("exp07.lvn.LP.spk.txt"));  // a directory cannot be opened as a file
  EXPECT_EQ(SaveSpikes(-1, 1), -1);
  EXPECT_EQ(runtime_->TranscriptText(), "Error: Can't open spike file for writing\n" +
                                            Saved("exp07.lvn.LP.spk.txt") + ": " +
                                            testing_support::ReasonIsADirectory() + "\n");
  EXPECT_EQ(SavedNames(), std::vector<std::string>{"exp07.lvn.LP.spk.txt"});
}

TEST_F(SpikeFilesTest, UnopenableBurstFileSkipsThatFileOnly) {
  MakeRecording({"lvn", "pdn"});
  AddChild(0, "LP", {5}, {{5, 5}});
  AddChild(1, "PD", {7}, {{7, 7}});
  fs::create_directory(Saved("exp07.lvn.LP.bst"));
  EXPECT_EQ(SaveSpikes(-1, 1), -1);
  EXPECT_EQ(runtime_->TranscriptText(), "Error: Can't open spike file for writing\n" +
                                            Saved("exp07.lvn.LP.bst") + ": " +
                                            testing_support::ReasonIsADirectory() + "\n");
  EXPECT_EQ(SavedNames(), (std::vector<std::string>{"exp07.lvn.LP.bst", "exp07.lvn.LP.spk.txt",
                                                    "exp07.pdn.PD.bst", "exp07.pdn.PD.spk.txt"}));
}

#ifndef _WIN32
// A full disk shows only when the data is flushed: /dev/full accepts the open
// and fails the write. The export must report it as it reports a failed open.
TEST_F(SpikeFilesTest, FullDiskIsReportedLikeAFailedOpen) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  struct Case {
    const char* target;  // file pointed at /dev/full
    int result;
    std::vector<std::string> written;  // regular files written afterwards
  } cases[] = {
      // A spike file ends the whole export.
      {"exp07.lvn.LP.spk.txt", -1, {}},
      // A burst file is skipped; the next channel is still written.
      {"exp07.lvn.LP.bst", -1, {"exp07.lvn.LP.spk.txt", "exp07.pdn.PD.bst", "exp07.pdn.PD.spk.txt"}},
  };
  for (const Case& c : cases) {
    for (const auto& e : fs::directory_iterator(saveDir_)) fs::remove(e.path());
    runtime_->ClearTranscript();
    MakeRecording({"lvn", "pdn"});
    AddChild(0, "LP", {5, 6, 7}, {{5, 7}});
    AddChild(1, "PD", {7}, {{7, 7}});
    fs::create_symlink("/dev/full", Saved(c.target));
    EXPECT_EQ(SaveSpikes(-1, 1), c.result) << c.target;
    EXPECT_EQ(runtime_->TranscriptText(), "Error: Can't open spike file for writing\n" +
                                              Saved(c.target) + ": No space left on device\n")
        << c.target;
    std::vector<std::string> regular;
    for (const auto& e : fs::directory_iterator(saveDir_))
      if (fs::is_regular_file(fs::symlink_status(e.path()))) regular.push_back(e.path().filename().string());
    std::sort(regular.begin(), regular.end());
    EXPECT_EQ(regular, c.written) << c.target;
  }
}
#endif

}  // namespace
