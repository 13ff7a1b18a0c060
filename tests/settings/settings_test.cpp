/*
 * Exercises the settings module that reads and writes the program's .ini file, with its
 * directories, global defaults and per-channel sections. Every test runs in a fresh temporary
 * program directory under a scripted run-time layer, and that layer's transcript collects popup
 * messages, so most tests end by checking that none appeared. The globals are reachable both
 * through the GetIni* getters and through slot -1 of the channel table, so setters on one side are
 * checked through the other. Reading happens in two steps. InitIniFile or ReloadIniFile parses the
 * file into globals and numbered section records, and SetIniChannelValues later applies those
 * records to the raw channels a recording created. Two parameterised suites feed one small file
 * per case through these steps and then run a check lambda.
 */
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "channels/loaded.h"
#include "platform/program.h"
#include "platform/status_line.h"
#include "session/session_state.h"
#include "platform/paths.h"
#include "platform/runtime.h"
#include "channels/channels.h"
#include "files/abf_file.h"
#include "tests/support/fixture.h"

namespace {

using testing_support::ReadAll;
using testing_support::WriteAll;

// Lines joined the way the settings file is written: each ends in "\r\n".
std::string CrLf(const std::vector<std::string>& lines) {
  std::string out;
  // Each line gets its own terminator, including the last, so the text ends in "\r\n" just as the
  // written file does. An empty list gives an empty string.
  for (const auto& line : lines) out += line + "\r\n";
  return out;
}

// Every test starts in its own temporary program directory, with the run-time
// layer scripted and the channel table at its start-up state.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Popups reads this runtime's transcript, so it sees every popup raised from this point on.
    runtime_ = &testing_support::InstallScriptedForTest();
    oldCwd_ = std::filesystem::current_path();
    // The tests expect the settings file in dir_: the default-path tests list exactly this
    // directory. TearDown restores the old directory so the process is not left inside a removed
    // one.
    std::filesystem::current_path(dir_.path());
    InitStatus();
    // Resets the channel table so channels, thresholds and regions from an earlier test cannot
    // leak into this one.
    InitializeChannels();
  }
  void TearDown() override { std::filesystem::current_path(oldCwd_); }

  // The default settings file path, which is also what SetIniFile gives when its second argument
  // is nonzero.
  std::string IniPath() const { return paths::Join(GetProgramDir(), "Kelvoro.ini"); }
  void WriteIni(const std::string& text) const { WriteAll(IniPath(), text); }
  // Raw channels as a recording loader leaves them.
  static void MakeRawChannels(int n) {
    // An ASSERT in a void helper only returns from the helper, so the calling test keeps running
    // after a failed allocation.
    ASSERT_EQ(AllocRawChannels(n, 8), 1);
  }
  // Settings module and file module started in the program's order.
  void Start() {
    InitIniFile();
    // WriteIniFile takes DataDir from the file module's load directory, so tests that write use
    // Start rather than InitIniFile alone.
    InitFileModule();
  }
  // All popup texts since the last ClearTranscript, each ending in a newline, joined in the order
  // they were raised.
  std::string Popups() const { return runtime_->TranscriptText(); }

  // gtest runs TearDown before members are destroyed, so the working directory is moved out of
  // this directory before it is removed.
  testing_support::TempDir dir_;
  std::filesystem::path oldCwd_;
  // Points at the runtime that InstallScriptedForTest installed; the fixture does not own it.
  rt::ScriptedRuntime* runtime_ = nullptr;
};

TEST_F(SettingsTest, WithoutFileTheDefaultsHoldAndNothingIsCreated) {
  InitIniFile();
  // With no file present, the settings path is the default one in the program directory.
  EXPECT_EQ(GetIniFile(), IniPath());
  EXPECT_EQ(GetIniLoadPath(), GetProgramDir());
  // The load path defaults to the program directory, while the save path defaults to the
  // platform's default data directory.
  EXPECT_EQ(GetIniSavePath(), paths::DefaultDataDir());
  EXPECT_EQ(GetIniZipPath(), "pkzip");
  EXPECT_EQ(GetIniMaxISI(), 300);
  EXPECT_EQ(GetIniMinBD(), 2);
  EXPECT_EQ(GetIniMinSpikes(), 2);
  EXPECT_EQ(GetIniMinISI(), 8);
  EXPECT_EQ(GetIniISW(), 4);
  EXPECT_EQ(GetIniMaxSpikes(), 500);
  EXPECT_EQ(GetIniIc(), 0);
  EXPECT_EQ(GetIniVd(), 0);
  EXPECT_EQ(GetIniAhead(), 30);
  EXPECT_EQ(GetIniBehind(), 25);
  EXPECT_EQ(GetIniDoubleThresh(), 0.5f);
  EXPECT_EQ(GetIniMissingThresh(), 2.0f);
  EXPECT_EQ(GetIniDecimateChan(), 0);
  EXPECT_EQ(GetIniDecimateInt(), 1.0f);
  // The channel table's slot -1 holds the same defaults.
  EXPECT_EQ(GetChanAnalysisParam(-1, kMaxISI), 300);
  EXPECT_EQ(GetChanAnalysisParam(-1, kBehind), 25);
  EXPECT_EQ(GetChanBurstParam(-1, 0), 0.5f);
  EXPECT_EQ(Popups(), "");
  // Reading a missing file neither creates it nor leaves anything else in the directory.
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

TEST_F(SettingsTest, GettersBeforeInitReportAndGiveNothing) {
  const std::vector<std::function<int()>> intGetters = {
      GetIniMaxISI, GetIniMinBD, GetIniMinSpikes, GetIniMinISI, GetIniISW, GetIniMaxSpikes,
      GetIniIc,     GetIniVd,    GetIniAhead,     GetIniBehind, GetIniDecimateChan};
  // Each of these eleven getters reports the uninitialised module once and returns 0.
  for (const auto& get : intGetters) EXPECT_EQ(get(), 0);
  EXPECT_EQ(GetIniDoubleThresh(), 0.0f);
  EXPECT_EQ(GetIniMissingThresh(), 0.0f);
  EXPECT_EQ(GetIniDecimateInt(), 0.0f);
  EXPECT_EQ(GetIniLoadPath(), "");
  EXPECT_EQ(GetIniSavePath(), "");
  EXPECT_EQ(GetIniZipPath(), "");
  // The channel table holds the defaults as data: its -1 gives them without
  // the settings' check, zero until InitIniFile fills them.
  EXPECT_EQ(GetChanAnalysisParam(-1, kAhead), 0);
  std::string oneError = "Internal Error: IniFile Module not Initialized\n";
  std::string expected;
  // The count is 17 because 11 int getters, 3 float getters and 3 path getters each report once,
  // while the GetChanAnalysisParam call adds no report.
  for (int i = 0; i < 17; ++i) expected += oneError;
  EXPECT_EQ(Popups(), expected);

  // GetIniFile and the setters do not check.
  runtime_->ClearTranscript();
  // A second argument of 0 takes the given name as it is.
  SetIniFile("x.ini", 0);
  EXPECT_EQ(GetIniFile(), "x.ini");
  SetIniAnalysisParam(kMaxISI, 5);
  SetIniSavePath("/s");
  EXPECT_EQ(Popups(), "");
}

TEST_F(SettingsTest, WriteBeforeInitWritesNothing) {
  SetIniFile(IniPath(), 0);
  // Even with a path set, the uninitialised module reports once and creates no file.
  WriteIniFile(1);
  EXPECT_EQ(Popups(), "Internal Error: IniFile Module not Initialized\n");
  EXPECT_FALSE(paths::FileExists(IniPath()));
}

TEST_F(SettingsTest, SecondInitWarnsAndChangesNothing) {
  InitIniFile();
  SetIniAnalysisParam(kMaxISI, 7);
  SetIniFile("other.ini", 0);
  // The second call neither rereads the file nor resets the globals or the chosen file name.
  InitIniFile();
  EXPECT_EQ(Popups(), "Internal Warning: IniFile Module already Initialized\n");
  EXPECT_EQ(GetIniMaxISI(), 7);
  EXPECT_EQ(GetIniFile(), "other.ini");
}

TEST_F(SettingsTest, AnalysisParamSettersReachTheGlobalsThroughChannelMinusOne) {
  InitIniFile();
  // Indexes 0 to 9 map in order onto the ten getters below. Writing 100+p through slot -1 lets
  // each getter prove its index: index 3 must come back as 103 from GetIniMinISI.
  for (int p = 0; p < 10; ++p) SetChanAnalysisParam(-1, p, 100 + p);
  SetIniAnalysisParam(-1, 1);   // ignored
  SetIniAnalysisParam(10, 1);   // ignored
  const std::vector<std::function<int()>> getters = {
      GetIniMaxISI, GetIniMinBD, GetIniMinSpikes, GetIniMinISI, GetIniISW,
      GetIniMaxSpikes, GetIniIc, GetIniVd, GetIniAhead, GetIniBehind};
  for (int p = 0; p < 10; ++p) EXPECT_EQ(getters[static_cast<size_t>(p)](), 100 + p) << p;
  // The first burst parameter of slot -1 is DoubleThresh and the second is MissingThresh.
  SetChanBurstParams(-1, 0.25f, 3.5f);
  EXPECT_EQ(GetIniDoubleThresh(), 0.25f);
  EXPECT_EQ(GetIniMissingThresh(), 3.5f);
  SetIniDecimateChan(4);
  SetIniDecimateInt(0.5f);
  EXPECT_EQ(GetIniDecimateChan(), 4);
  EXPECT_EQ(GetIniDecimateInt(), 0.5f);
}

TEST_F(SettingsTest, SetIniFileWithDefaultUsesTheProgramDirectory) {
  InitIniFile();
  SetIniFile("/elsewhere/a.ini", 0);
  EXPECT_EQ(GetIniFile(), "/elsewhere/a.ini");
  // A nonzero second argument ignores the given name and falls back to the default path in the
  // program directory.
  SetIniFile("/ignored.ini", 1);
  EXPECT_EQ(GetIniFile(), IniPath());
}

// Globals and two raw channels that exercise every line of the format: a stale
// third threshold, unset regions, reversed burst parameters, child names.
void SetUpWrittenState() {
  SetIniSavePath("/save/dir");
  SetIniZipPath("/usr/bin/zip");
  SetIniAnalysisParam(kMaxISI, 250);
  SetIniAnalysisParam(kVDChecked, 1);
  SetIniAnalysisParam(kAhead, 33);
  SetIniAnalysisParam(kBehind, 22);
  SetIniDoubleMissing(0.6f, 2.3f);
  SetIniDecimateChan(3);
  SetIniDecimateInt(0.125f);

  SetChanGain(0, 1.5);
  SetChanOffset(0, -12.25);
  AddThresh(0, 100);
  AddThresh(0, 200);
  AddThresh(0, 300);
  // Adding three thresholds and then clearing one leaves a count of 2, but the third value stays
  // in the array. The file therefore shows NumThresholds = 2 next to Thresholds = 100 200 300.
  ClearOneThresh(0);
  SetChanThreshLock(0, 1);
  // A single region fills the first of the four region slots; the rest are written as -1.
  AddRegion(0, 2);
  SetChildrenNames(0, 0, "LP");
  SetChanAnalysisParam(0, kMaxISI, 123);
  SetChanBurstParams(0, 0.4f, 1.7f);

  AddRegion(1, 1);
  AddRegion(1, 3);
  SetChildrenNames(1, 0, "PD");
  SetChildrenNames(1, 1, "PY");
  // Channel 1's own ICChecked = 1 is written in its section, apart from the global ICChecked = 0.
  SetIC(1, 1);
}

TEST_F(SettingsTest, WriteProducesTheFormatByteForByte) {
  Start();
  MakeRawChannels(2);
  SetUpWrittenState();
  SetCurLoadPath("/recordings/today");  // DataDir follows the file module's load directory
  // An argument of 0 writes without a popup, while 1 adds the confirmation shown in WriteMessages.
  WriteIniFile(0);
  EXPECT_EQ(Popups(), "");

  // The header line takes rt::DateStr so the expectation holds on any day. Floats are formatted
  // per key: the global thresholds with one decimal, DecimateInterval with four, gain and offset
  // with six. The global part lists MissingThresh before DoubleThresh, while channels list them
  // the other way round. The VDChecked, Ahead and Behind keys have no blank before '='. Channel 1
  // shows the table's start-up gain of 2.000000, and no blank line follows the last section.
  std::vector<std::string> lines = {
      "Tarvenholt-sss version 2.1 ini file, created " + rt::DateStr(),
      "",
      "[Directories]",
      "DataDir = /recordings/today",
      "SaveDir = /save/dir",
      "ZipDir = /usr/bin/zip",
      "",
      "[Global Defaults]",
      "MaxISI = 250",
      "MinBD = 2",
      "MinSpikes = 2",
      "MinISI = 8",
      "IdealSpikeWidth = 4",
      "MaxSpikes = 500",
      "MissingThresh = 2.3",
      "DoubleThresh = 0.6",
      "DecimateChannel = 3",
      "DecimateInterval = 0.1250",
      "ICChecked = 0",
      "VDChecked= 1",
      "Ahead= 33",
      "Behind= 22",
      "",
      "[Channel 0]",
      "yGain = 1.500000",
      "yOffset = -12.250000",
      "NumThresholds = 2",
      "ThreshLock = 1",
      "Thresholds = 100 200 300",
      "Regions = 2 -1 -1 -1",
      "MaxISI = 123",
      "MinBD = 2",
      "MinSpikes = 2",
      "MinISI = 8",
      "IdealSpikeWidth = 4",
      "MaxSpikes = 500",
      "DoubleThresh = 0.4",
      "MissingThresh = 1.7",
      "ICChecked = 0",
      "VDChecked= 0",
      "Ahead= 30",
      "Behind= 25",
      "ChildernNames = LP ",
      "",
      "[Channel 1]",
      "yGain = 2.000000",
      "yOffset = 0.000000",
      "NumThresholds = 0",
      "ThreshLock = 0",
      "Thresholds = 0 0 0",
      "Regions = 1 3 -1 -1",
      "MaxISI = 300",
      "MinBD = 2",
      "MinSpikes = 2",
      "MinISI = 8",
      "IdealSpikeWidth = 4",
      "MaxSpikes = 500",
      "DoubleThresh = 0.5",
      "MissingThresh = 2.0",
      "ICChecked = 1",
      "VDChecked= 0",
      "Ahead= 30",
      "Behind= 25",
      "ChildernNames = PD ",
      "ChildernNames = PY ",
  };
  // The whole file is compared, so any change in spacing, decimals or key order fails here.
  EXPECT_EQ(ReadAll(IniPath()), CrLf(lines));
  // A successful write also stores the DataDir it wrote as the settings load path.
  EXPECT_EQ(GetIniLoadPath(), "/recordings/today");
}

// One settings file serves recordings of different channel counts: every
// rewrite keeps the sections of the channels the loaded recording does not
// have as they were read, hand edits and order included.
TEST_F(SettingsTest, RewritesKeepTheSectionsOfChannelsBeyondTheRecording) {
  // Sections for channels past the recording, each with a quirk a rewrite must keep. s5 writes
  // yGain=3 without blanks, s6 holds only a comment line, and s7 uses a key the reader accepts but
  // the writer never emits.
  const std::string s4 =
      "[Channel 4]\r\nyGain = 1.750000\r\nNumThresholds = 2\r\nThresholds = 400 500 0\r\n"
      "Regions = 1 2 -1 -1\r\nChildernNames = LP \r\nChildernNames = PY \r\n";
  const std::string s5 = "[Channel 5]\r\nyGain=3\r\nyOffset = -40.5\r\n";
  const std::string s6 = "[Channel 6]\r\n; no thresholds yet\r\n";
  const std::string s7 = "[Channel 7]\r\nMax_ISI_SPIKES = 40\r\nNumThresholds = 1\r\nThresholds = 900 0 0\r\n";
  std::string ini = CrLf({"Tarvenholt-sss version 2.1 ini file, created 01-02-2024", "", "[Global Defaults]",
                          "MaxISI = 250"});
  // Channels 0 to 3 get minimal sections. Channels 4 to 7 follow in the order 4, 6, 5, 7, with a
  // doubled blank line between 6 and 5.
  for (int k = 0; k < 4; ++k) ini += paths::Format("\r\n[Channel %d]\r\nyGain = 1.000000\r\nThresholds = %d 0 0\r\n", k, k);
  ini += "\r\n" + s4 + "\r\n" + s6 + "\r\n\r\n" + s5 + "\r\n" + s7;
  WriteIni(ini);
  Start();

  // Collects the number after each "[Channel " header in file order; the offset of 9 skips the
  // header text itself.
  auto headers = [](const std::string& text) {
    std::vector<int> channels;
    for (size_t at = text.find("[Channel "); at != std::string::npos; at = text.find("[Channel ", at + 1))
      channels.push_back(std::stoi(text.substr(at + 9)));
    return channels;
  };
  // Cuts from the header up to the blank line before the next header, keeping the section's own
  // final "\r\n" (end + 2). The last section runs to the end of the file.
  auto section = [](const std::string& text, int k) {
    const size_t at = text.find(paths::Format("[Channel %d]", k));
    if (at == std::string::npos) return std::string();
    const size_t end = text.find("\r\n\r\n[", at);
    return text.substr(at, end == std::string::npos ? std::string::npos : end + 2 - at);
  };
  // This differs from the file as written only at the gap between sections 6 and 5: the rewrite
  // separates sections with one blank line, so the doubled one collapses.
  const std::string kept = "\r\n" + s4 + "\r\n" + s6 + "\r\n" + s5 + "\r\n" + s7;

  // A four-channel recording: its channels come from the table, 4 to 7 as read.
  MakeRawChannels(4);
  // Only channel 3 is changed, so its section shows whether it was rewritten from the table.
  SetChanGain(3, 1.5);
  WriteIniFile(0);
  std::string text = ReadAll(IniPath());
  // Table channels 0 to 3 come first, then the kept sections in the order they were read: 4, 6, 5,
  // 7.
  EXPECT_EQ(headers(text), (std::vector<int>{0, 1, 2, 3, 4, 6, 5, 7}));
  ASSERT_GE(text.size(), kept.size());
  EXPECT_EQ(text.substr(text.size() - kept.size()), kept);
  const std::string three = section(text, 3);
  // The first 35 characters hold the header, the table's gain of 1.5 in place of the file's
  // 1.000000, and the start of a yOffset line the file did not have.
  EXPECT_EQ(three.substr(0, 35), "[Channel 3]\r\nyGain = 1.500000\r\nyOff");

  // A two-channel recording next, without reading the file again: channel 3
  // stays as the last rewrite left it.
  FreeRawChannels();
  MakeRawChannels(2);
  WriteIniFile(0);
  text = ReadAll(IniPath());
  EXPECT_EQ(headers(text), (std::vector<int>{0, 1, 2, 3, 4, 6, 5, 7}));
  // Equal to the section captured above, including the 1.5 gain, rather than the file's original
  // yGain = 1.000000.
  EXPECT_EQ(section(text, 3), three);
  EXPECT_EQ(text.substr(text.size() - kept.size()), kept);

  // Read again, then rewritten with nothing loaded: every section stays.
  ReloadIniFile();
  FreeRawChannels();
  // Starts at the blank line before channel 0, so the header line and the global part, which are
  // rebuilt from memory, stay out of the comparison.
  const std::string before = text.substr(text.find("\r\n[Channel 0]"));
  WriteIniFile(0);
  text = ReadAll(IniPath());
  ASSERT_NE(text.find("\r\n[Channel 0]"), std::string::npos);
  EXPECT_EQ(text.substr(text.find("\r\n[Channel 0]")), before);
  EXPECT_EQ(Popups(), "");
}

TEST_F(SettingsTest, WriteReplacesTheFileAndLeavesNoTemporaryFile) {
  // 5000 bytes with no line end and nothing the reader recognises.
  WriteIni(std::string(5000, 'Q'));
  Start();
  WriteIniFile(0);
  std::string text = ReadAll(IniPath());
  // No trace of the old contents remains, so the file was replaced rather than partly overwritten.
  EXPECT_EQ(text.find('Q'), std::string::npos);
  // With no channels loaded and no sections read, the file ends on the global part's last line:
  // "Behind= 25" plus CRLF is 12 bytes.
  EXPECT_EQ(text.substr(text.size() - 12), "Behind= 25\r\n");
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    (void)entry;
    files++;
  }
  // Only the settings file is left; no temporary file used for the replacement remains.
  EXPECT_EQ(files, 1);
}

TEST_F(SettingsTest, WriteMessages) {
  Start();
  WriteIniFile(1);
  // The confirmation names the file's full path.
  EXPECT_EQ(Popups(), "Save Ini File: Options and Thresholds have been saved\n to " + IniPath() + "\n");

  // A directory that does not exist cannot take the file; DataDir stays.
  runtime_->ClearTranscript();
  SetIniLoadPath("/kept");
  // The file lies in a directory that does not exist, so opening it for writing fails.
  std::string missing = paths::Join(paths::Join(GetProgramDir(), "no-such-dir"), "a.ini");
  SetIniFile(missing, 0);
  EXPECT_EQ(WriteIniFile(1), -1);
  // The notice is followed by the path, ": " and the system's error text.
  EXPECT_EQ(Popups(), "Notice: Unable to open .INI file for updating.\n" + missing +
                          ": No such file or directory\n");
  EXPECT_FALSE(paths::FileExists(missing));
  // A successful write would store DataDir as the load path; a failed one leaves it as it was.
  EXPECT_EQ(GetIniLoadPath(), "/kept");
}

#if defined(__linux__)
// A write that fails after the file was opened (the disk fills up) is
// reported, keeps the old settings file and leaves no temporary file.
TEST_F(SettingsTest, AWriteThatFailsKeepsTheOldFile) {
  WriteIni("[Global Defaults]\r\nMaxISI = 250\r\n");
  Start();
  {
    // The global part alone is longer than 100 bytes, so the write fails partway through. The
    // braces end the limit before the files are read below.
    testing_support::FileSizeLimit limit(100);
    WriteIniFile(1);
  }
  // A failed write raises the same notice as a failed open, followed by the system's error text.
  EXPECT_EQ(Popups(), "Notice: Unable to open .INI file for updating.\n" + IniPath() +
                          ": File too large\n");
  EXPECT_EQ(ReadAll(IniPath()), "[Global Defaults]\r\nMaxISI = 250\r\n");
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(GetProgramDir()))
    names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"Kelvoro.ini"});
}
#endif

TEST_F(SettingsTest, WrittenValuesReadBack) {
  Start();
  MakeRawChannels(2);
  SetUpWrittenState();
  SetIniDoubleMissing(0.64f, 2.26f);  // one decimal survives
  SetIniDecimateInt(1.23456f);        // four decimals survive
  // The gain is written with six decimals and comes back as 1.234568.
  SetChanGain(1, 1.234567891);
  SetChanOffset(1, 3.5);
  SetCurLoadPath("/recordings/today");
  WriteIniFile(0);

  // Everything changed in memory, then read back.
  SetIniLoadPath("/other");
  SetIniSavePath("/other");
  SetIniZipPath("/other");
  for (int p = 0; p < 10; ++p) SetIniAnalysisParam(p, -5);
  SetIniDoubleMissing(9.0f, 9.0f);
  SetIniDecimateChan(0);
  SetIniDecimateInt(9.0f);
  // Resets the table so the channel values checked below can only come from the file.
  InitializeChannels();
  MakeRawChannels(2);
  // Returns 0 when the file was read.
  EXPECT_EQ(ReloadIniFile(), 0);
  SetIniChannelValues(true);
  EXPECT_EQ(Popups(), "");

  // The written DataDir comes back as the load path.
  EXPECT_EQ(GetIniLoadPath(), "/recordings/today");
  EXPECT_EQ(GetIniSavePath(), "/save/dir");
  EXPECT_EQ(GetIniZipPath(), "/usr/bin/zip");
  EXPECT_EQ(GetIniMaxISI(), 250);
  EXPECT_EQ(GetIniMinBD(), 2);
  EXPECT_EQ(GetIniMinSpikes(), 2);
  EXPECT_EQ(GetIniMinISI(), 8);
  EXPECT_EQ(GetIniISW(), 4);
  EXPECT_EQ(GetIniMaxSpikes(), 500);
  EXPECT_EQ(GetIniIc(), 0);
  EXPECT_EQ(GetIniVd(), 1);
  EXPECT_EQ(GetIniAhead(), 33);
  EXPECT_EQ(GetIniBehind(), 22);
  // 0.64 was written as "0.6" and 2.26 as "2.3", so the rounded values come back.
  EXPECT_EQ(GetIniDoubleThresh(), 0.6f);
  EXPECT_EQ(GetIniMissingThresh(), 2.3f);
  EXPECT_EQ(GetIniDecimateChan(), 3);
  // 1.23456 was written as "1.2346".
  EXPECT_EQ(GetIniDecimateInt(), 1.2346f);

  EXPECT_EQ(GetChanGain(0), 1.5);
  EXPECT_EQ(GetChanOffset(0), -12.25);
  // The Y range follows the gain read back: 10^(5.3 - 1.5) = 10^3.8.
  EXPECT_DOUBLE_EQ(GetY(0), std::pow(10.0, 5.3 - 1.5));
  // Three values stand on the Thresholds line, but NumThresholds limits the count to 2.
  EXPECT_EQ(GetNumThresh(0), 2);
  EXPECT_EQ(GetThresh(0, 0), 100);
  EXPECT_EQ(GetThresh(0, 1), 200);
  EXPECT_EQ(GetChanThreshLock(0), 1);
  EXPECT_EQ(GetNumRegions(0), 1);
  EXPECT_EQ(GetRegion(0, 0), 2);
  EXPECT_EQ(GetChildrenNames(0, 0), "LP");
  EXPECT_EQ(GetChanAnalysisParam(0, kMaxISI), 123);
  EXPECT_EQ(GetChanBurstParam(0, 0), 0.4f);
  EXPECT_EQ(GetChanBurstParam(0, 1), 1.7f);

  EXPECT_EQ(GetChanGain(1), 1.234568);
  EXPECT_EQ(GetChanOffset(1), 3.5);
  EXPECT_EQ(GetNumThresh(1), 0);
  EXPECT_EQ(GetNumRegions(1), 2);
  EXPECT_EQ(GetRegion(1, 1), 3);
  EXPECT_EQ(GetChildrenNames(1, 1), "PY");
  EXPECT_EQ(GetIC(1), 1);
  // Channel 1's Ahead was written from its start-up value of 30 and reads back unchanged.
  EXPECT_EQ(GetChanAnalysisParam(1, kAhead), 30);
}

// ---------------------------------------------------------------------------
// Reading the global part: one settings file per case, read at start-up.

struct GlobalCase {
  // Names the generated test, so a failure points at its case.
  const char* name;
  // The raw file contents, written as they are before InitIniFile runs.
  std::string file;
  std::function<void()> check;
};

std::string LongSaveDirLine() {
  // 10 characters of key and 249 of value fill the 259-character buffer; the
  // rest of the line arrives as a line of its own.
  return "SaveDir = " + std::string(249, 'a') + "MaxISI = 42\n";
}

// The function-local static is built on first use. Suite registration calls this for the case
// count and names, and each test indexes the same vector.
const std::vector<GlobalCase>& GlobalCases() {
  static const std::vector<GlobalCase> cases = {
      {"BlanksAroundEqualsDoNotMatter",
       "MaxISI=11\nMinBD =12\nMinSpikes= 13\n   MinISI   =   14   \nVDChecked= 1\nAhead= 31\n"
       "Behind=26\nIdealSpikeWidth==5\n",
       [] {
         // Blanks on either side of '=' are skipped. Even IdealSpikeWidth==5 reads 5.
         EXPECT_EQ(GetIniMaxISI(), 11);
         EXPECT_EQ(GetIniMinBD(), 12);
         EXPECT_EQ(GetIniMinSpikes(), 13);
         EXPECT_EQ(GetIniMinISI(), 14);
         EXPECT_EQ(GetIniVd(), 1);
         EXPECT_EQ(GetIniAhead(), 31);
         EXPECT_EQ(GetIniBehind(), 26);
         EXPECT_EQ(GetIniISW(), 5);
       }},
      {"KeysInOtherLetterCaseAreIgnored", "maxisi = 5\nMAXISI = 6\nMaxIsi = 7\ndatadir = /x\n",
       [] {
         // Keys match only in their exact case, so none of these lines applies and the defaults
         // stay.
         EXPECT_EQ(GetIniMaxISI(), 300);
         EXPECT_EQ(GetIniLoadPath(), GetProgramDir());
       }},
      {"SettingOnTheSecondLineIsGlobal",
       "Tarvenholt-sss version 2.1 ini file, created 01-02-2024\nMaxISI = 77\n[Global Defaults]\n"
       "MaxSpikes = 40\n",
       [] {
         // A setting on the line after the header line is still global, and a [Global Defaults]
         // header does not end the global part.
         EXPECT_EQ(GetIniMaxISI(), 77);
         EXPECT_EQ(GetIniMaxSpikes(), 40);
       }},
      {"DirectoryWithBlankIsReadUpToTheBlank", "DataDir = /home/x/My Data\nZipDir = c:\\pk zip\n",
       [] {
         // A directory value is read only up to its first blank.
         EXPECT_EQ(GetIniLoadPath(), "/home/x/My");
         EXPECT_EQ(GetIniZipPath(), "c:\\pk");
       }},
      {"GlobalKeysAfterTheFirstChannelHeaderAreIgnored",
       "[Channel 0]\nDecimateInterval = 3.5\nDataDir = /x\nMaxISI = 5\n[Global Defaults]\n"
       "MinBD = 9\n",
       [] {
         // After the first channel header, global keys no longer reach the globals, even below a
         // later [Global Defaults].
         EXPECT_EQ(GetIniDecimateInt(), 1.0f);
         EXPECT_EQ(GetIniLoadPath(), GetProgramDir());
         EXPECT_EQ(GetIniMaxISI(), 300);
         EXPECT_EQ(GetIniMinBD(), 2);
       }},
      {"CrLfAndLfLineEnds", "MaxISI = 41\r\nDoubleThresh = 0.7\r\nSaveDir = /s\r\nMinBD = 3\n",
       [] {
         // The "\r" of a CRLF line end is not kept in the value, as SaveDir shows.
         EXPECT_EQ(GetIniMaxISI(), 41);
         EXPECT_EQ(GetIniDoubleThresh(), 0.7f);
         EXPECT_EQ(GetIniSavePath(), "/s");
         EXPECT_EQ(GetIniMinBD(), 3);
       }},
      {"UnreadableNumbersKeepTheOldValue",
       "MaxISI = abc\nDoubleThresh = x1\nDecimateChannel = -\nMinBD = 99999999999\n"
       "MinISI = +-3\n",
       [] {
         // Non-numeric values, a value beyond int range and a doubled sign all leave the previous
         // value in place.
         EXPECT_EQ(GetIniMaxISI(), 300);
         EXPECT_EQ(GetIniDoubleThresh(), 0.5f);
         EXPECT_EQ(GetIniDecimateChan(), 0);
         EXPECT_EQ(GetIniMinBD(), 2);
         EXPECT_EQ(GetIniMinISI(), 8);
       }},
      {"LeadingNumberIsRead",
       "MaxISI = 12abc\nMissingThresh = 3.5x\nMinBD = +5\nAhead = -7\nDecimateInterval = .25\n",
       [] {
         // A leading number is taken and trailing text ignored. A '+' or '-' sign and a leading
         // '.' are accepted.
         EXPECT_EQ(GetIniMaxISI(), 12);
         EXPECT_EQ(GetIniMissingThresh(), 3.5f);
         EXPECT_EQ(GetIniMinBD(), 5);
         EXPECT_EQ(GetIniAhead(), -7);
         EXPECT_EQ(GetIniDecimateInt(), 0.25f);
       }},
      {"LinesWithoutValueOrEqualsAreSkipped", "MaxISI =\nMinBD 9\n=\n\nDataDir=\nSaveDir\n",
       [] {
         // A key with no value, a line with no '=', a lone '=' and an empty line are all skipped.
         EXPECT_EQ(GetIniMaxISI(), 300);
         EXPECT_EQ(GetIniMinBD(), 2);
         EXPECT_EQ(GetIniLoadPath(), GetProgramDir());
         EXPECT_EQ(GetIniSavePath(), paths::DefaultDataDir());
       }},
      {"HeaderIsFoundByCharactersTwoToEight",
       // "Channel" at the start is no header (the first character is skipped),
       // so MaxISI is still global; "XChannel" is one.
       "Channel 0]\nMaxISI = 9\nXChannel 0]\nMinBD = 9\n",
       [] {
         EXPECT_EQ(GetIniMaxISI(), 9);
         // In "XChannel 0]" characters two to eight spell Channel, so MinBD goes to that section
         // and the global MinBD stays 2.
         EXPECT_EQ(GetIniMinBD(), 2);
       }},
      {"LowerCaseChannelIsNoHeader", "[channel 0]\nMaxISI = 9\n",
       [] { EXPECT_EQ(GetIniMaxISI(), 9); }},
      {"LongLineArrivesAsSeveralLines", LongSaveDirLine(),
       [] {
         // The first 259 characters give SaveDir its 249 'a's, and the remainder "MaxISI = 42" is
         // read as its own line.
         EXPECT_EQ(GetIniSavePath(), std::string(249, 'a'));
         EXPECT_EQ(GetIniMaxISI(), 42);
       }},
      {"NulByteEndsTheLine", std::string("MaxISI = 44\0MinBD = 5\nMinISI = 6\n", 33),
       [] {
         // Text after the NUL on the same line is lost, so MinBD stays at its default while the
         // next line's MinISI is read.
         EXPECT_EQ(GetIniMaxISI(), 44);
         EXPECT_EQ(GetIniMinBD(), 2);
         EXPECT_EQ(GetIniMinISI(), 6);
       }},
  };
  return cases;
}

class GlobalReadTest : public SettingsTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(GlobalReadTest, Reads) {
  const GlobalCase& c = GlobalCases()[GetParam()];
  WriteIni(c.file);
  // InitIniFile alone reads the global part; no channels exist in these cases.
  InitIniFile();
  c.check();
  EXPECT_EQ(Popups(), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, GlobalReadTest, ::testing::Range<size_t>(0, GlobalCases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           // Each case's name becomes the test name.
                           return std::string(GlobalCases()[info.param].name);
                         });

// ---------------------------------------------------------------------------
// Reading channel sections: one settings file per case, read at start-up and
// applied to a recording of `raw` channels shown in the raw mode.

struct ChannelCase {
  const char* name;
  // The number of raw channels allocated before the records are applied.
  int raw;
  std::string file;
  std::function<void()> check;
};

std::string ManySections() {
  std::string text;
  // Twenty sections in which channel n sets MinBD to n + 3.
  for (int n = 0; n < 20; ++n) text += paths::Format("[Channel %d]\nMinBD = %d\n", n, n + 3);
  return text;
}

const std::vector<ChannelCase>& ChannelCases() {
  static const std::vector<ChannelCase> cases = {
      {"MaxIsiSpikesSetsMaxSpikes", 1, "[Channel 0]\nMax_ISI_SPIKES = 77\n",
       [] { EXPECT_EQ(GetChanAnalysisParam(0, kMaxSpikes), 77); }},
      {"OneRegionOfFour", 1, "[Channel 0]\nRegions = 2 -1 -1 -1\n",
       [] {
         EXPECT_EQ(GetNumRegions(0), 1);
         EXPECT_EQ(GetRegion(0, 0), 2);
       }},
      {"NoRegions", 1, "[Channel 0]\nRegions = -1 -1 -1 -1\n",
       [] { EXPECT_EQ(GetNumRegions(0), 0); }},
      {"ChannelKeysAreCaseSensitive", 1, "[Channel 0]\nmaxisi = 5\nMAXISI=6\nMaxISI= 7\n",
       [] { EXPECT_EQ(GetChanAnalysisParam(0, kMaxISI), 7); }},
      {"SectionsForZeroAndTwoApplyRecordsZeroAndOne", 3,
       "MinBD = 3\n[Channel 0]\nMinBD = 5\n[Channel 2]\nMinBD = 7\n",
       [] {
         // Two sections are counted, so the first two channels get their records. Channel 0 gets
         // the one read; channel 1 gets a record that no section filled, which holds the built-in
         // 2 rather than the file's global 3. Channel 2 is past the count and gets the global.
         EXPECT_EQ(GetChanAnalysisParam(0, kMinBD), 5);
         EXPECT_EQ(GetChanAnalysisParam(1, kMinBD), 2);  // record 1, never read
         EXPECT_EQ(GetChanAnalysisParam(2, kMinBD), 3);  // not applied: the global
       }},
      {"SectionsInAnyOrder", 2, "[Channel 1]\nMinBD=8\n[Channel 0]\nMinBD=6\n",
       [] {
         EXPECT_EQ(GetChanAnalysisParam(0, kMinBD), 6);
         EXPECT_EQ(GetChanAnalysisParam(1, kMinBD), 8);
       }},
      {"EveryParameterAndTheUnsectionedSlotsGetGlobals", 2,
       "MinISI = 11\nDoubleThresh = 0.8\n[Channel 0]\nMaxISI = 1\nMinBD = 2\nMinSpikes = 3\n"
       "MinISI = 4\nIdealSpikeWidth = 5\nMaxSpikes = 6\nICChecked = 7\nVDChecked= 8\nAhead= 9\n"
       "Behind= 10\nDoubleThresh = 1.5\nMissingThresh = 2.5\n",
       [] {
         // The section sets all ten parameters to their index plus one.
         for (int p = 0; p < 10; ++p) EXPECT_EQ(GetChanAnalysisParam(0, p), p + 1) << p;
         EXPECT_EQ(GetChanBurstParam(0, 0), 1.5f);
         EXPECT_EQ(GetChanBurstParam(0, 1), 2.5f);
         EXPECT_EQ(GetChanAnalysisParam(1, kMinISI), 11);  // one section: slot 1 keeps the globals
         // A slot far beyond the recording also holds the file's globals.
         EXPECT_EQ(GetChanAnalysisParam(35, kMinISI), 11);
         EXPECT_EQ(GetChanBurstParam(35, 0), 0.8f);
       }},
      {"GainSetsTheYRange", 2, "[Channel 0]\n[Channel 1]\nyGain = 1.3\nyOffset = -5.5\n",
       [] {
         // An empty section for channel 0 still counts, so channel 1's record is applied: Y =
         // 10^(5.3 - 1.3) = 10^4.
         EXPECT_DOUBLE_EQ(GetY(1), std::pow(10.0, 5.3 - 1.3));
         EXPECT_EQ(GetChanGain(1), 1.3);
         EXPECT_EQ(GetChanOffset(1), -5.5);
       }},
      {"UnreadableGainKeepsGain", 1, "[Channel 0]\nyGain = x\nyOffset = y\n",
       [] {
         // Unreadable values keep the start-up gain of 2.0 and offset of 0, and Y follows that
         // gain.
         EXPECT_EQ(GetChanGain(0), 2.0);
         EXPECT_DOUBLE_EQ(GetY(0), std::pow(10.0, 5.3 - 2.0));
         EXPECT_EQ(GetChanOffset(0), 0.0);
       }},
      {"ThresholdsAndLock", 1,
       "[Channel 0]\nNumThresholds = 2\nThreshLock = 1\nThresholds = 100 200 300\n",
       [] {
         // Three values stand on the Thresholds line, but NumThresholds sets the count to 2.
         EXPECT_EQ(GetNumThresh(0), 2);
         EXPECT_EQ(GetThresh(0, 0), 100);
         EXPECT_EQ(GetThresh(0, 1), 200);
         EXPECT_EQ(GetChanThreshLock(0), 1);
       }},
      {"LockOnlyWithThresholds", 1, "[Channel 0]\nNumThresholds = 0\nThreshLock = 1\n",
       [] {
         // The lock holds only where there are thresholds; with none it reads 0.
         EXPECT_EQ(GetNumThresh(0), 0);
         EXPECT_EQ(GetChanThreshLock(0), 0);
       }},
      {"ChildNamesInOrder", 1,
       "[Channel 0]\nRegions = 1 2 -1 -1\nChildernNames = LP \nChildernNames = PY \n",
       [] {
         EXPECT_EQ(GetChildrenNames(0, 0), "LP");
         EXPECT_EQ(GetChildrenNames(0, 1), "PY");
       }},
      {"ChildNameLineWithoutValueIsSkipped", 1,
       "[Channel 0]\nRegions = 1 2 -1 -1\nChildernNames = \nChildernNames = IC \n",
       [] {
         // A name line with no value does not use up a slot, so "IC" lands in slot 0.
         EXPECT_EQ(GetChildrenNames(0, 0), "IC");
         EXPECT_EQ(GetChildrenNames(0, 1), "");
       }},
      {"ChildNamesRestartInEachSection", 2,
       "[Channel 0]\nRegions = 1 -1 -1 -1\nChildernNames = a\n"
       "[Channel 1]\nRegions = 1 -1 -1 -1\nChildernNames = b\n",
       [] {
         // Name slots restart at 0 in each section.
         EXPECT_EQ(GetChildrenNames(0, 0), "a");
         EXPECT_EQ(GetChildrenNames(1, 0), "b");
       }},
      {"CrLfSections", 1, "[Channel 0]\r\nMinBD = 4\r\nChildernNames = LP \r\nRegions = 3\r\n",
       [] {
         EXPECT_EQ(GetChanAnalysisParam(0, kMinBD), 4);
         EXPECT_EQ(GetChildrenNames(0, 0), "LP");
       }},
      // The file's limits.
      {"SectionBeyondFifteenIsSkippedButCounted", 2,
       "MinBD = 6\n[Channel 16]\nMinBD = 9\n[Channel 99]\nMinBD = 9\n[Channel 0]\nMinBD = 4\n",
       [] {
         // Sections 16 and 99 lie outside 0 to 15, so their MinBD = 9 lines reach neither a
         // channel nor the globals.
         EXPECT_EQ(GetChanAnalysisParam(0, kMinBD), 4);
         EXPECT_EQ(GetChanAnalysisParam(1, kMinBD), 2);  // record 1 applied: 3 sections
         EXPECT_EQ(GetIniMinBD(), 6);
       }},
      {"SectionsWithoutNumberAreSkipped", 1,
       "MinBD = 6\n[Channel]\nMinBD = 9\n[Channel x]\nMinBD = 9\n[Channel -1]\nMinBD = 9\n[Channel 0]\nMinISI=4\n",
       [] {
         // Headers without a usable number are skipped, and their keys go nowhere. Channel 0's
         // applied record starts from the built-in MinBD of 2, not the file's global 6.
         EXPECT_EQ(GetChanAnalysisParam(0, kMinBD), 2);
         EXPECT_EQ(GetChanAnalysisParam(0, kMinISI), 4);
         EXPECT_EQ(GetIniMinBD(), 6);
       }},
      {"MoreThanSixteenSections", 16, ManySections(),
       [] {
         // Only channels 0 to 15 take records; sections 16 to 19 are dropped.
         for (int k = 0; k < 16; ++k) EXPECT_EQ(GetChanAnalysisParam(k, kMinBD), k + 3) << k;
       }},
      {"ShortThresholdsAndRegionsLinesKeepTheRest", 1,
       "[Channel 0]\nNumThresholds = 3\nThresholds = 5\nRegions = 2\n",
       [] {
         // A short Thresholds line changes only the first value and the rest keep 0. "Regions = 2"
         // fills only the first region slot, so one region is counted.
         EXPECT_EQ(GetNumThresh(0), 3);
         EXPECT_EQ(GetThresh(0, 0), 5);
         EXPECT_EQ(GetThresh(0, 1), 0);
         EXPECT_EQ(GetNumRegions(0), 1);
         EXPECT_EQ(GetRegion(0, 0), 2);
       }},
      {"NumThresholdsAboveThreeUsesThree", 1,
       "[Channel 0]\nNumThresholds = 7\nThresholds = 1 2 3\n",
       [] {
         // A count above three is cut to three.
         EXPECT_EQ(GetNumThresh(0), 3);
         EXPECT_EQ(GetThresh(0, 2), 3);
       }},
      {"NegativeNumThresholdsUsesNone", 1,
       "[Channel 0]\nNumThresholds = -2\nThreshLock = 1\nThresholds = 1 2 3\n",
       [] {
         // A negative count gives no thresholds, and with none the lock reads 0 as well.
         EXPECT_EQ(GetNumThresh(0), 0);
         EXPECT_EQ(GetChanThreshLock(0), 0);
       }},
      {"FifthChildNameIsIgnoredAndNamesAreCut", 1,
       "[Channel 0]\nRegions = 1 2 3 4\nChildernNames = ABCDEFG\nChildernNames = b\n"
       "ChildernNames = c\nChildernNames = d\nChildernNames = e\nChildernNames = f\n",
       [] {
         // Names are cut to four characters, and name lines past the fourth are dropped.
         EXPECT_EQ(GetChildrenNames(0, 0), "ABCD");
         EXPECT_EQ(GetChildrenNames(0, 3), "d");
       }},
  };
  return cases;
}

class ChannelReadTest : public SettingsTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(ChannelReadTest, Applies) {
  const ChannelCase& c = ChannelCases()[GetParam()];
  WriteIni(c.file);
  InitIniFile();
  // The raw channels must exist before SetIniChannelValues can apply records to them.
  MakeRawChannels(c.raw);
  SetIniChannelValues(true);
  c.check();
  EXPECT_EQ(Popups(), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, ChannelReadTest, ::testing::Range<size_t>(0, ChannelCases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return std::string(ChannelCases()[info.param].name);
                         });

// ---------------------------------------------------------------------------

TEST_F(SettingsTest, SpikeFilesTakeParametersButNoDisplaySettings) {
  WriteIni("[Channel 0]\nMinBD = 4\nyGain = 1.0\nNumThresholds = 1\nThresholds = 9 0 0\n"
           "Regions = 1 -1 -1 -1\nChildernNames = x\n");
  InitIniFile();
  MakeRawChannels(1);
  // After DataLoadSuccess(3), applying a record sets the analysis parameters but leaves gain,
  // thresholds and regions at their start values.
  DataLoadSuccess(3);
  SetIniChannelValues(true);
  EXPECT_EQ(GetChanAnalysisParam(0, kMinBD), 4);
  EXPECT_EQ(GetChanGain(0), 2.0);
  EXPECT_EQ(GetNumThresh(0), 0);
  EXPECT_EQ(GetNumRegions(0), 0);
}

TEST_F(SettingsTest, AnotherFileKeepsWhatItDoesNotMention) {
  WriteIni("MaxISI = 111\nSaveDir = /first\n[Channel 0]\nMinBD = 9\nThresholds = 1 2 3\n"
           "NumThresholds = 3\nRegions = 1 2 3 -1\n[Channel 1]\nMinISI = 5\n");
  InitIniFile();
  std::string second = paths::Join(GetProgramDir(), "second.ini");
  WriteAll(second, "MinISI = 12\n[Channel 0]\nThresholds = 7\nRegions = 4 -1\n");
  SetIniFile(second, 0);
  // Reading a second file changes only the keys it contains; everything else keeps the first
  // file's values.
  EXPECT_EQ(ReloadIniFile(), 0);
  EXPECT_EQ(GetIniMaxISI(), 111);
  EXPECT_EQ(GetIniMinISI(), 12);
  EXPECT_EQ(GetIniSavePath(), "/first");

  MakeRawChannels(2);
  SetIniChannelValues(true);
  EXPECT_EQ(GetChanAnalysisParam(0, kMinBD), 9);
  // The count of 3 is kept from the first file's section.
  EXPECT_EQ(GetNumThresh(0), 3);
  EXPECT_EQ(GetThresh(0, 0), 7);  // the short line changed only the first
  EXPECT_EQ(GetThresh(0, 2), 3);
  EXPECT_EQ(GetNumRegions(0), 2);  // 4 -1 3 -1: the untouched third counts
  EXPECT_EQ(GetRegion(0, 0), 4);
  EXPECT_EQ(GetRegion(0, 1), -1);
  // Only one section in the second file: channel 1's record is not applied.
  EXPECT_EQ(GetChanAnalysisParam(1, kMinISI), 12);

  // A file that cannot be opened changes nothing.
  SetIniFile(paths::Join(GetProgramDir(), "gone.ini"), 0);
  // A file that cannot be opened still returns 0 and raises no popup.
  EXPECT_EQ(ReloadIniFile(), 0);
  EXPECT_EQ(GetIniMinISI(), 12);
  EXPECT_EQ(Popups(), "");
}

TEST_F(SettingsTest, ReadingShowsItsProgressOnTheStatusLine) {
  WriteIni("[Channel 0]\nyGain = 1.0\n");
  InitIniFile();
  OpenStatusLine();  // as the main panel does when it exists
  std::vector<std::string> statuses;
  // Records the text of every status-line update made during the reload.
  runtime_->onStatus = [&](const rt::StatusLine& line) { statuses.push_back(line.text); };
  ReloadIniFile();
  ASSERT_FALSE(statuses.empty());
  EXPECT_EQ(statuses.front(), "Loading Ini File " + IniPath());
  // The status line returns to "Idle" once reading ends.
  EXPECT_EQ(statuses.back(), "Idle");
  EXPECT_EQ(Popups(), "");
}

TEST_F(SettingsTest, GlobalsToChannel) {
  InitIniFile();
  SetIniAnalysisParam(kBehind, 44);
  SetIniDoubleMissing(0.3f, 4.0f);
  // Copies the global analysis parameters and both burst thresholds into channel 5's slot; MaxISI
  // shows the untouched default of 300.
  SetIniGlobalsToChan(5);
  EXPECT_EQ(GetChanAnalysisParam(5, kBehind), 44);
  EXPECT_EQ(GetChanAnalysisParam(5, kMaxISI), 300);
  EXPECT_EQ(GetChanBurstParam(5, 0), 0.3f);
  EXPECT_EQ(GetChanBurstParam(5, 1), 4.0f);
}

}  // namespace
