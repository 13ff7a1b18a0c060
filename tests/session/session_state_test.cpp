/*
 * Checks the program's global session state and the helpers around it. Tests cover the starting
 * values after InitStatus, how IsFirstData counts loads, the status line's calling patterns,
 * LogFile's numbered actions and the paths helpers. LogFile's actions are 1 to open, 2 to write a
 * line, 0 to close and 3 to rename. The path helpers split, sanitize, join and describe saved
 * files, and the text writers turn "\n" into CRLF. Modules keep their state between tests, so each
 * test calls InitStatus (and InitIniFile where settings matter) before use.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "channels/loaded.h"
#include "export/log_file.h"
#include "export/save_mode.h"
#include "platform/program.h"
#include "platform/status_line.h"
#include "session/session_state.h"
#include "platform/paths.h"
#include "display/display.h"
#include "settings/settings.h"
#include "tests/support/fixture.h"

namespace {

using testing_support::ReadAll;
using testing_support::TempDir;

// Right after InitStatus nothing is loaded, the save mode is 1 with asking on, and the program
// directory is the current one.
TEST(AppState, InitialValues) {
  InitStatus();
  EXPECT_EQ(DataLoaded(), 0);
  EXPECT_EQ(GetNumChannels(), 0);
  EXPECT_EQ(GetSaveMode(), 1);
  EXPECT_EQ(GetSaveAsk(), 1);
  EXPECT_EQ(GetSaveExecute(), 0);
  EXPECT_EQ(GetProgramDir(), std::filesystem::current_path().string());
}

// IsFirstData stays 1 through the first successful load and turns 0 only at a second one. With
// loads of 3 and then 1, it reads 1, 1, 1 and then 0; NoDataLoaded never changes it.
TEST(AppState, IsFirstDataCountsLoadsNotKinds) {
  InitStatus();
  EXPECT_EQ(IsFirstData(), 1);
  DataLoadSuccess(3);
  EXPECT_EQ(IsFirstData(), 1);
  EXPECT_EQ(DataLoaded(), 3);
  NoDataLoaded();
  EXPECT_EQ(DataLoaded(), 0);
  EXPECT_EQ(IsFirstData(), 1);  // NoDataLoaded does not count as a load
  DataLoadSuccess(1);
  EXPECT_EQ(IsFirstData(), 0);
  NoDataLoaded();
  EXPECT_EQ(IsFirstData(), 0);
}

// Without DisplayInit there is no main panel, so the message is dropped and the scripted status
// keeps "Idle" with the indicator hidden.
TEST(StatusLine, IgnoredBeforeTheMainPanelExists) {
  auto& runtime = testing_support::InstallScriptedForTest();
  InitStatus();
  SetStatusMsg("Loading", 1, 10, 0, nullptr);
  EXPECT_EQ(runtime.Status().text, "Idle");
  EXPECT_FALSE(runtime.Status().progressVisible);
}

// DisplayInit needs the settings from InitIniFile first, and the main panel must exist before the
// status line shows anything.
TEST(StatusLine, FourCallingPatterns) {
  auto& runtime = testing_support::InstallScriptedForTest();
  InitStatus();
  InitIniFile();
  DisplayInit();
  ASSERT_GT(GetMainPanel(), 0);
  SetStatusMsg("Loading x", 1, 500, 0, nullptr);  // start a run
  EXPECT_EQ(runtime.Status().text, "Loading x");
  EXPECT_TRUE(runtime.Status().progressVisible);
  EXPECT_EQ(runtime.Status().maximum, 500);
  EXPECT_EQ(runtime.Status().value, 0);
  // A null text with a value moves the indicator (0 to 120 of 500) and keeps the text and maximum
  // from the call that started the run.
  SetStatusMsg(nullptr, 1, 0, 120, nullptr);  // advance
  EXPECT_EQ(runtime.Status().text, "Loading x");
  EXPECT_EQ(runtime.Status().maximum, 500);
  EXPECT_EQ(runtime.Status().value, 120);
  // A value of -1 leaves the indicator where it was and changes only the label.
  SetStatusMsg(nullptr, 1, 0, -1, "Threshold 2");  // label only
  EXPECT_EQ(runtime.Status().value, 120);
  EXPECT_EQ(runtime.Status().maximum, 500);
  EXPECT_EQ(runtime.Status().label, "Threshold 2");
  SetStatusMsg("Idle", 0, 0, 0, nullptr);  // text, indicator hidden
  EXPECT_EQ(runtime.Status().text, "Idle");
  EXPECT_FALSE(runtime.Status().progressVisible);
}

// Each test runs with a temporary directory as the current one, so a log with an empty SaveDir
// lands there; TearDown restores the previous directory for later tests.
class LogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::InstallScriptedForTest();
    previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    InitStatus();
    InitIniFile();
  }
  void TearDown() override { std::filesystem::current_path(previous); }
  TempDir dir;
  std::filesystem::path previous;
};

// Opening and closing write nothing; each action-2 line ends in CRLF in the log inside SaveDir.
TEST_F(LogFileTest, WritesLinesIntoSaveDir) {
  SetIniSavePath(dir.str());
  ASSERT_EQ(LogFile(1, ""), 1);
  EXPECT_EQ(LogFile(2, "Export:"), 1);
  EXPECT_EQ(LogFile(2, "a.abf"), 1);
  EXPECT_EQ(LogFile(0, ""), 1);
  EXPECT_EQ(ReadAll(dir.file("Kelvoro.log")), "Export:\r\na.abf\r\n");
  EXPECT_EQ(LogFile(7, "x"), 1);  // unknown actions do nothing
}

// With an empty SaveDir the log path is the bare name, relative to the current directory. Action 3
// moves the closed log onto the given name, replacing the file already there.
TEST_F(LogFileTest, EmptySaveDirUsesCurrentDirectoryAndRenameReplaces) {
  SetIniSavePath("");
  EXPECT_EQ(LogFilePath(), "Kelvoro.log");
  testing_support::WriteAll(dir.file("kvzip.bat"), "old");
  ASSERT_EQ(LogFile(1, ""), 1);
  LogFile(2, "pkzip a b");
  LogFile(0, "");
  EXPECT_EQ(LogFile(3, "kvzip.bat"), 1);
  EXPECT_FALSE(std::filesystem::exists(dir.file("Kelvoro.log")));
  EXPECT_EQ(ReadAll(dir.file("kvzip.bat")), "pkzip a b\r\n");
}

// The renamed log stays in the log's directory: the log path without its
// name, then the new name, whatever the SaveDir looks like.
TEST_F(LogFileTest, RenameTargetIsTheLogsDirectoryAndName) {
  // A SaveDir ending in a separator gets the name appended directly; a directory without one is
  // joined with paths::Join, so that expectation uses Join too.
  struct Case {
    std::string saveDir, target;
  } cases[] = {
      {"", "kvzip.bat"},
      {"/", "/kvzip.bat"},
      {"c:\\", "c:\\kvzip.bat"},
      {"/save/", "/save/kvzip.bat"},
      {"c:\\data\\", "c:\\data\\kvzip.bat"},
      {"rel", paths::Join("rel", "kvzip.bat")},
  };
  for (const auto& c : cases) {
    SetIniSavePath(c.saveDir);
    EXPECT_EQ(LogFileRenamePath("kvzip.bat"), c.target) << '"' << c.saveDir << '"';
  }
  // The rename itself then moves the log's lines to the target inside that directory.
  SetIniSavePath(dir.str());
  ASSERT_EQ(LogFile(1, ""), 1);
  LogFile(2, "x");
  LogFile(0, "");
  EXPECT_EQ(LogFile(3, "kvzip.bat"), 1);
  EXPECT_EQ(ReadAll(dir.file("kvzip.bat")), "x\r\n");
}

#if defined(__linux__)
// A full disk is reported when the log is closed, like a log that cannot be opened.
TEST_F(LogFileTest, LinesThatDoNotReachTheDiskFailTheClose) {
  // Through a link to /dev/full the open succeeds but writes cannot reach the disk; the 64 KiB
  // line makes the failure certain by close.
  std::filesystem::create_symlink("/dev/full", dir.file("Kelvoro.log"));
  SetIniSavePath(dir.str());
  ASSERT_EQ(LogFile(1, ""), 1);
  EXPECT_EQ(LogFile(2, std::string(1 << 16, 'x')), 1);
  EXPECT_EQ(LogFile(0, ""), -1);
  // The first close already closed the log, so this one reports success.
  EXPECT_EQ(LogFile(0, ""), 1);  // already closed: nothing to report
}
#endif

// A SaveDir that does not exist makes the open fail with -1.
TEST_F(LogFileTest, OpenFailureGivesMinusOne) {
  SetIniSavePath(dir.file("no-such-dir"));
  EXPECT_EQ(LogFile(1, ""), -1);
}

// What the status line says after a save: one file by name, more by count,
// with their folder when they share one (the current one for bare names).
TEST(Paths, SavedFilesTextNamesTheFilesAndTheirFolder) {
  // A bare name is reported as saved in the current directory, so the expectation reads it here.
  const std::string cwd = std::filesystem::current_path().string();
  struct Case {
    std::vector<std::string> written;
    std::string text;
  } cases[] = {
      {{"/data/exp7/a.spk.txt"}, "a.spk.txt saved in /data/exp7"},
      {{"/data/exp7/a.spk.txt", "/data/exp7/a.bst"}, "2 files saved in /data/exp7"},
      {{"/data/exp7/a", "/data/exp8/b", "/data/exp7/c"}, "3 files saved"},
      {{"kvzip.bat"}, "kvzip.bat saved in " + cwd},
      {{}, "No files saved"},
  };
  // One file is named; several in one folder are counted with that folder; several folders give
  // only the count; an empty list says "No files saved".
  for (const Case& c : cases) EXPECT_EQ(paths::SavedFilesText(c.written), c.text) << c.text;
  EXPECT_EQ(paths::WithReason("Can't open", "/x/y", "Permission denied"),
            "Can't open\n/x/y: Permission denied");
  EXPECT_EQ(paths::SystemReason(ENOSPC), "No space left on device");
}

TEST(Paths, TakeApartBothSeparatorsAndSanitizeNames) {
  struct Case {
    std::string path, dir, file;
  } cases[] = {
      {"c:\\data\\exp07.abf", "c:\\data", "exp07.abf"},
      {"/home/u/exp07.abf", "/home/u", "exp07.abf"},
      {"mixed/dir\\x.abf", "mixed/dir", "x.abf"},
      {"plain.abf", "", "plain.abf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(paths::DirName(c.path), c.dir) << c.path;
    EXPECT_EQ(paths::FileName(c.path), c.file) << c.path;
  }
  EXPECT_EQ(paths::SanitizeNamePart("a/b\\c:d*e?f\"g<h>i|j\tk #l"), "a_b_c_d_e_f_g_h_i_j_k #l");
  // An empty directory adds no separator.
  EXPECT_EQ(paths::Join("", "x"), "x");
}

TEST(Paths, TextWriterWritesCrLfAndReportsFailures) {
  TempDir dir;
  paths::TextWriter w;
  ASSERT_TRUE(w.Open(dir.file("a.txt")));
  w.Printf("%d\n%s\n", 5, "x");
  EXPECT_TRUE(w.Close());
  EXPECT_EQ(ReadAll(dir.file("a.txt")), "5\r\nx\r\n");
  // Closing a writer that is not open returns false.
  EXPECT_FALSE(w.Close());  // not open
#if defined(__linux__)
  paths::TextWriter full;
  ASSERT_TRUE(full.Open("/dev/full"));
  full.Write(std::string(1 << 16, 'x'));
  // The write to /dev/full fails, and Close reports it.
  EXPECT_FALSE(full.Close());
#endif
}

TEST(Paths, AtomicWriterKeepsOldFileOnFailure) {
  TempDir dir;
  testing_support::WriteAll(dir.file("k.ini"), "old");
  {
    paths::AtomicTextWriter w;
    ASSERT_TRUE(w.Open(dir.file("k.ini")));
    w.Write("new\n");
    // destroyed without Commit: the old file stays, no temporary is left behind
  }
  EXPECT_EQ(ReadAll(dir.file("k.ini")), "old");
  EXPECT_FALSE(std::filesystem::exists(dir.file("k.ini.tmp")));
  paths::AtomicTextWriter w;
  ASSERT_TRUE(w.Open(dir.file("k.ini")));
  w.Write("new\n");
  EXPECT_TRUE(w.Commit());
  EXPECT_EQ(ReadAll(dir.file("k.ini")), "new\r\n");
}

#if defined(__linux__)
// The disk fills up after the file was opened: the commit fails, the old file
// is untouched and the temporary file is gone.
TEST(Paths, AtomicWriterThatCannotWriteKeepsTheOldFile) {
  TempDir dir;
  testing_support::WriteAll(dir.file("k.ini"), "old");
  paths::AtomicTextWriter w;
  ASSERT_TRUE(w.Open(dir.file("k.ini")));
  {
    // The file size limit holds only inside this block, so the 64 KiB write cannot be committed;
    // the checks after it run without the limit.
    testing_support::FileSizeLimit limit(1000);
    w.Write(std::string(1 << 16, 'x'));
    EXPECT_FALSE(w.Commit());
  }
  EXPECT_EQ(ReadAll(dir.file("k.ini")), "old");
  // Only the target is left in the directory, so the failed commit removed its temporary file.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"k.ini"});
}
#endif

// Two writers of one name open at once (two processes saving the same file)
// each leave a whole text; their temporary files never meet.
TEST(Paths, AtomicWritersOfOneNameNeverMix) {
  TempDir dir;
  paths::AtomicTextWriter first, second;
  ASSERT_TRUE(first.Open(dir.file("r.txt")));
  // Both writers are open on one target at once, each with its own temporary file; the commit done
  // last decides the content.
  ASSERT_TRUE(second.Open(dir.file("r.txt")));
  first.Write("first 1\n");
  second.Write("second 1\n");
  first.Write("first 2\n");
  second.Write("second 2\n");
  EXPECT_TRUE(first.Commit());
  EXPECT_EQ(ReadAll(dir.file("r.txt")), "first 1\r\nfirst 2\r\n");
  EXPECT_TRUE(second.Commit());
  EXPECT_EQ(ReadAll(dir.file("r.txt")), "second 1\r\nsecond 2\r\n");
  // After both commits no temporary file is left beside r.txt.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"r.txt"});
}

#if defined(__linux__)
// A link is followed and stays a link; a device is written in place, so a
// full disk behind it still fails the commit.
TEST(Paths, AtomicWriterFollowsLinksAndWritesDevicesInPlace) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("real"));
  testing_support::WriteAll(dir.file("real/k.ini"), "old");
  // k.ini is a link to real/k.ini. The commit writes the link's target and leaves the link in
  // place.
  std::filesystem::create_symlink(dir.file("real/k.ini"), dir.file("k.ini"));
  paths::AtomicTextWriter w;
  ASSERT_TRUE(w.Open(dir.file("k.ini")));
  w.Write("new\n");
  EXPECT_TRUE(w.Commit());
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("k.ini")));
  EXPECT_EQ(ReadAll(dir.file("real/k.ini")), "new\r\n");

  // A link to a device is written in place rather than through a temporary file, so the full
  // device's failure shows at Commit.
  std::filesystem::create_symlink("/dev/full", dir.file("full.txt"));
  paths::AtomicTextWriter full;
  ASSERT_TRUE(full.Open(dir.file("full.txt")));
  full.Write(std::string(1 << 16, 'x'));
  EXPECT_FALSE(full.Commit());
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("full.txt")));
}
#endif

}  // namespace
