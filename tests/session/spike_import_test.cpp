// Spike-file import as the user runs it: reading, the attributes panel's buttons, the 10 kHz grid,
// and the round trip through the program's own spike and burst files.
#include <filesystem>

#include "channels/loaded.h"
#include "analysis/analysis.h"
#include "export/spike_files.h"
#include "files/spike_import.h"
#include "session/spike_file_import.h"
#include "tests/files/import_fixture.h"
#include "tools/synth_abf.h"
#include "tools/synth_formats.h"

namespace {

using import_test::ReaderTest;

class SpikeImportTest : public ReaderTest {
 protected:
  // Chooses the files in the selection popup.
  int Select(const std::vector<std::string>& paths) {
    runtime_->QueueFiles(paths);
    return SelectSpikeFiles();
  }
  int Press(SpikeAttrButton b, int columns = -1) {
    const SpikeAttrPanel& p = GetSpikeAttrPanel();
    SetSpikeAttrPanelValues(p.headerLines, columns > 0 ? columns : p.columns);
    return fileattrCB(b);
  }
  static const char* Header() { return "datafile=x\ndate=0\nstart=0.0\ntime=1.000000\n"; }
};

TEST_F(SpikeImportTest, ReadsHeaderAndTimesAndShowsThePanel) {
  const std::string a = File("a.spk.txt", std::string(Header()) + "1.234567\n0.5\n2.0\n");
  ASSERT_EQ(Select({a}), 1);
  const SpikeAttrPanel& p = GetSpikeAttrPanel();
  EXPECT_TRUE(p.shown);
  EXPECT_EQ(p.title, "Attributes for File 1 (" + a + ")");
  EXPECT_EQ(p.headerLines, 4);
  EXPECT_EQ(p.columns, 1);
  EXPECT_EQ(p.spikeCount, 3);
  EXPECT_DOUBLE_EQ(p.smallest, 0.5);
  EXPECT_DOUBLE_EQ(p.largest, 2.0);
  EXPECT_EQ(p.headerText, Header());
  EXPECT_EQ(p.fileNumber, 1);
  EXPECT_EQ(Popups(), "Select Spike Files (up to 16): *.spk.txt\n");

  ASSERT_EQ(Press(SpikeAttrButton::TakeThisFile), 1);
  EXPECT_FALSE(GetSpikeAttrPanel().shown);
  EXPECT_EQ(DataLoaded(), 3);
  EXPECT_EQ(GetFileName(), a);
  EXPECT_EQ(GetComment(), "Spike File");
  ASSERT_EQ(GetNumRawChannels(), 1);
  EXPECT_EQ(Samples(0), (std::vector<int16_t>{0}));
  ASSERT_EQ(GetNumSpkChannels(), 1);
  EXPECT_EQ(Spikes(GetChild(0, 0)), (std::vector<int32_t>{12345, 5000, 20000}));
  EXPECT_EQ(GetSamplesPerChan(), 20000);
  EXPECT_FLOAT_EQ(GetTimePerSample(), 0.1f);
  EXPECT_EQ(GetDisplayExtAllMode(), 1);
  ExpectConsistentTable();
}

// Largest times 0.0105, 0.0125 and 0.007 s: 125 samples; two files and more
// give "Spike Files"; take-all gives every later file the column count, the
// first keeps the times already read.
TEST_F(SpikeImportTest, TakeAllOverSeveralFiles) {
  const std::vector<std::string> files = {File("1.txt", "0.001\n0.0105\n"), File("2.txt", "0.0125 9\n"),
                                          File("3.txt", "0.002 9 0.007 9\n")};
  ASSERT_EQ(Select(files), 1);
  ASSERT_EQ(Press(SpikeAttrButton::TakeAll, 2), 1);
  EXPECT_EQ(GetSamplesPerChan(), 125);
  EXPECT_EQ(GetComment(), "Spike Files");
  ASSERT_EQ(GetNumSpkChannels(), 3);
  EXPECT_EQ(Spikes(GetChild(0, 0)), (std::vector<int32_t>{10, 105}));
  EXPECT_EQ(Spikes(GetChild(1, 0)), (std::vector<int32_t>{125}));
  EXPECT_EQ(Spikes(GetChild(2, 0)), (std::vector<int32_t>{20, 70}));
  EXPECT_EQ(GetSpkFileColumns(2), 2);
  EXPECT_DOUBLE_EQ(GetSpkFileTime(-1, 1), 0.0125);
  EXPECT_DOUBLE_EQ(GetSpkFileTime(-1, 0), 0.001);
  EXPECT_DOUBLE_EQ(GetSpkFileTime(2, 1), 0.007);
  EXPECT_EQ(GetChanName(2), "Ch2");
  // The spike channels are named as spike files' are, the first one too.
  const char* const names[] = {"S1", "S2", "S3"};
  for (int j = 0; j < 3; ++j) EXPECT_EQ(GetChanName(GetChild(j, 0)), names[j]) << j;
  EXPECT_EQ(GetCurrentSpkFile(), 2);
}

// Read-again takes the panel's column count; take-this-file moves on to the
// next file with the times already read.
TEST_F(SpikeImportTest, ReadAgainAndTakeThisFile) {
  const std::string burst = File("b.bst.txt", std::string(Header()) + "1.000000 1.500000\n2.000000 2.250000\n");
  const std::string other = File("c.txt", "0.1\n0.2\n");
  ASSERT_EQ(Select({burst, other}), 1);
  EXPECT_EQ(GetSpikeAttrPanel().spikeCount, 4);  // starts and ends
  ASSERT_EQ(Press(SpikeAttrButton::ReadAgain, 2), 1);
  EXPECT_EQ(GetSpikeAttrPanel().spikeCount, 2);
  EXPECT_EQ(GetSpikeAttrPanel().fileNumber, 1);
  ASSERT_EQ(Press(SpikeAttrButton::TakeThisFile), 1);
  EXPECT_TRUE(GetSpikeAttrPanel().shown);
  EXPECT_EQ(GetSpikeAttrPanel().fileNumber, 2);
  EXPECT_EQ(GetSpikeAttrPanel().headerLines, 0);
  EXPECT_EQ(GetSpikeAttrPanel().columns, 1);
  ASSERT_EQ(Press(SpikeAttrButton::TakeThisFile), 1);
  EXPECT_FALSE(GetSpikeAttrPanel().shown);
  EXPECT_EQ(Spikes(GetChild(0, 0)), (std::vector<int32_t>{10000, 20000}));
  EXPECT_EQ(Spikes(GetChild(1, 0)), (std::vector<int32_t>{1000, 2000}));
  EXPECT_EQ(GetSamplesPerChan(), 22500);  // the largest time read, 2.25 s, counts
}

TEST_F(SpikeImportTest, SeventeenFilesUseTheFirstSixteen) {
  std::vector<std::string> files;
  for (int i = 0; i < 17; ++i) files.push_back(File(std::to_string(i) + ".txt", std::to_string(i + 1) + "\n"));
  ASSERT_EQ(Select(files), 1);
  EXPECT_EQ(Popups(), "Select Spike Files (up to 16): *.spk.txt\n"
                      "Note!: More than 16 files selected! The first 16 will be used.\n");
  ASSERT_EQ(Press(SpikeAttrButton::TakeAll), 1);
  EXPECT_EQ(GetNumSpkFiles(), 16);
  EXPECT_EQ(GetNumRawChannels(), 16);
  EXPECT_EQ(GetNumSpkChannels(), 16);
  EXPECT_EQ(Spikes(GetChild(15, 0)), (std::vector<int32_t>{160000}));
}

TEST_F(SpikeImportTest, RefusedFiles) {
  struct Case {
    const char* what;
    std::string text;
    const char* popup;  // after "Error: "
  } cases[] = {
      {"header lines only", "datafile=x\ndate=0\n", "No spike times in "},
      {"empty", "", "No spike times in "},
      {"no number", "#1.0\n", "No spike times in "},
      {"a negative time", "1.0\n-0.5\n", "Spike times of "},
      {"a time beyond the grid", "1.0\n300000\n", "Spike times of "},
      {"infinity", "0.5\ninf\n", "Spike times of "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    runtime_->ClearTranscript();
    const std::string path = File("bad.txt", c.text);
    EXPECT_EQ(Select({path}), 0);
    EXPECT_NE(Popups().find(std::string("Error: ") + c.popup + path), std::string::npos) << Popups();
    EXPECT_FALSE(GetSpikeAttrPanel().shown);
  }
  runtime_->ClearTranscript();
  EXPECT_EQ(Select({dir_.file("missing.txt")}), 0);
  EXPECT_EQ(Popups(), "Select Spike Files (up to 16): *.spk.txt\nError: file open error\n" +
                          dir_.file("missing.txt") + ": No such file or directory\n");
  runtime_->Queue({rt::PopupKind::MultiFileSelect, 0, {}, {}});
  EXPECT_EQ(SelectSpikeFiles(), 0);

  // A later file that fails stops take-all before anything is taken over:
  // what was loaded stays (here nothing).
  ASSERT_EQ(Select({File("ok.txt", "1\n"), File("bad2.txt", "x\n")}), 1);
  EXPECT_EQ(Press(SpikeAttrButton::TakeAll), 0);
  EXPECT_EQ(GetNumSpkChannels(), 0);
  EXPECT_EQ(DataLoaded(), 0);
  ExpectConsistentTable();
}

// Text that is no number ends the reading; what was read so far is kept, and
// the user learns how much that was and on which line reading stopped.
TEST_F(SpikeImportTest, ReadingStoppedByAGarbageLineIsToldWithCountAndLine) {
  struct Case {
    const char* what;
    std::string text;
    int count;
    const char* note;  // after the path
  } cases[] = {
      {"a garbage line", std::string(Header()) + "0.1\n0.2\n--\n0.4\n0.5\n0.6\n", 2,
       ".\nReading stopped at line 7, which is not a number: \"--\""},
      {"a unit after a number", "0.1\n0.2 ms\n0.3\n", 2,
       ".\nReading stopped at line 2, which is not a number: \"ms\""},
      {"CR LF line ends", "0.1\r\n0.2\r\n0.3\r\n#end of data\r\n", 3,
       ".\nReading stopped at line 4, which is not a number: \"#end of data\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    runtime_->ClearTranscript();
    const std::string path = File("g.txt", c.text);
    ASSERT_EQ(Select({path}), 1);
    EXPECT_EQ(Popups(), "Select Spike Files (up to 16): *.spk.txt\nNote!: " + std::to_string(c.count) +
                            " spike times read from " + path + c.note + "\n");
    EXPECT_EQ(GetSpikeAttrPanel().spikeCount, c.count);
    EXPECT_TRUE(GetSpikeAttrPanel().shown);
  }
  // A file read to its end says nothing more.
  runtime_->ClearTranscript();
  ASSERT_EQ(Select({File("clean.txt", "0.1\n0.2\n\n\n")}), 1);
  EXPECT_EQ(Popups(), "Select Spike Files (up to 16): *.spk.txt\n");
}

// A "Read again" that fails before any file is taken over leaves the loaded
// recording as it was: shown as before, and saved under its own names.
TEST_F(SpikeImportTest, AFailedReadAgainKeepsTheLoadedRecording) {
  synth::PatternConfig cfg;
  cfg.channels = 2;
  cfg.duration_s = 0.5;
  ASSERT_TRUE(synth::WriteSyntheticAbf(dir_.file("r.abf"), cfg));
  SetFileName(dir_.file("r.abf"));
  ASSERT_EQ(LoadABFFile(0), 1);
  DataLoadSuccess(1);
  DisplayNewFile();
  const double x2 = GetX2();
  ASSERT_LT(x2, 1.0);
  const std::string later = File("later.txt", "0.1\n0.2\n");
  ASSERT_EQ(Select({later}), 1);
  File("later.txt", "no times any more\n");
  EXPECT_EQ(Press(SpikeAttrButton::ReadAgain), 0);
  EXPECT_FALSE(GetSpikeAttrPanel().shown);
  EXPECT_EQ(DataLoaded(), 1);
  EXPECT_EQ(GetNumRawChannels(), 2);
  EXPECT_EQ(GetFileName(), dir_.file("r.abf"));
  EXPECT_DOUBLE_EQ(GetX2(), x2);  // a display reset puts it at 10 s
  int shownButtons = 0;
  for (const PanelControl& c : GetPanelControls())
    if (c.role == ControlRole::NameButton && c.visible) shownButtons++;
  EXPECT_EQ(shownButtons, 2);

  // Spike files loaded: they are still written back under their own name.
  const std::string first = File("first.spk.txt", std::string(Header()) + "0.5\n");
  ASSERT_EQ(Select({first}), 1);
  ASSERT_EQ(Press(SpikeAttrButton::TakeThisFile), 1);
  ASSERT_EQ(Select({later}), 0);  // refused at once: no times
  const std::string again = File("again.txt", "0.25\n");
  ASSERT_EQ(Select({again}), 1);
  File("again.txt", "");
  EXPECT_EQ(Press(SpikeAttrButton::ReadAgain), 0);
  EXPECT_EQ(DataLoaded(), 3);
  EXPECT_EQ(Spikes(GetChild(0, 0)), (std::vector<int32_t>{5000}));
  const std::string out = dir_.file("out");
  std::filesystem::create_directory(out);
  SetIniSavePath(out);
  ASSERT_EQ(SaveSpikes(-1, 0), 1) << Popups();
  EXPECT_EQ(testing_support::ReadAll(dir_.file("out/first.spk.txt")),
            "datafile=x\r\ndate=0\r\nstart=0.0\r\ntime=1.000000\r\n0.500000\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir_.file("out/again.txt")));
  SetIniSavePath("");
}

// What the program writes reads back to the same spike times: spike files,
// and burst files with two columns giving the burst starts.
TEST_F(SpikeImportTest, ProgramFilesReadBackToTheSameTimes) {
  synth::PatternConfig cfg;
  cfg.channels = 1;
  cfg.duration_s = 0.1;
  ASSERT_TRUE(synth::WriteSyntheticAbf(dir_.file("r.abf"), cfg));
  SetFileName(dir_.file("r.abf"));
  ASSERT_EQ(LoadABFFile(0), 1);
  DataLoadSuccess(1);
  // Up to about 35 minutes: later, sample x the float32 0.1 ms is written a
  // whole grid step late with six decimals.
  const std::vector<int32_t> samples = {0, 3, 7, 12345, 99999, 100001, 1000000, 12345678, 20000000};
  const int ch = AllocSpkChannel(0, static_cast<int>(samples.size()));
  ASSERT_GE(ch, 0);
  std::copy(samples.begin(), samples.end(), GetChanSpkPtr(ch));
  ASSERT_EQ(AllocBstArrays(ch, 2), 1);
  GetChanBstStartsPtr(ch)[0] = 3;
  GetChanBstEndsPtr(ch)[0] = 12345;
  GetChanBstStartsPtr(ch)[1] = 99999;
  GetChanBstEndsPtr(ch)[1] = 1000000;
  SetIniSavePath(dir_.str());
  ASSERT_EQ(SaveSpikes(-1, 1), 1) << Popups();
  const std::string spk = SpikeFilePath(ch), bst = BurstFilePath(ch);

  ASSERT_EQ(Select({spk, bst}), 1);
  EXPECT_EQ(GetSpikeAttrPanel().headerLines, 4);
  ASSERT_EQ(Press(SpikeAttrButton::TakeThisFile), 1);
  ASSERT_EQ(Press(SpikeAttrButton::ReadAgain, 2), 1);
  ASSERT_EQ(Press(SpikeAttrButton::TakeThisFile), 1);
  EXPECT_EQ(Spikes(GetChild(0, 0)), samples);
  EXPECT_EQ(Spikes(GetChild(1, 0)), (std::vector<int32_t>{3, 99999}));

  // Written back under the source names, with the source headers.
  const std::string out = dir_.file("out");
  std::filesystem::create_directory(out);
  SetIniSavePath(out);
  const std::string before = testing_support::ReadAll(spk);
  ASSERT_EQ(SaveSpikes(-1, 0), 1) << Popups();
  EXPECT_EQ(testing_support::ReadAll((std::filesystem::path(out) / std::filesystem::path(spk).filename()).string()),
            before);
  SetIniSavePath("");
}

TEST_F(SpikeImportTest, GeneratedSpikeFilesHoldTheTruth) {
  synth::PatternConfig cfg;
  cfg.duration_s = 5.0;
  synth::GeneratedTruth truth;
  const auto files = synth::WriteSyntheticSpikeFiles(dir_.str(), "gen", cfg, &truth);
  ASSERT_EQ(files.size(), truth.units.size());
  ASSERT_EQ(Select(files), 1);
  ASSERT_EQ(Press(SpikeAttrButton::TakeAll), 1);
  for (size_t u = 0; u < truth.units.size(); ++u)
    EXPECT_EQ(Spikes(GetChild(static_cast<int>(u), 0)), truth.units[u].spikes) << truth.units[u].name;
}

}  // namespace
