// Concatenation of results files and the version correction.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <fstream>

#include "platform/runtime.h"
#include "phase/concatenate.h"
#include "settings/settings.h"
#include "phase/phase.h"
#include "phase/phase_batch.h"
#include "tests/phase/phase_fixture.h"

namespace {

using phase_test::Crlf;
using testing_support::ReadAll;
using testing_support::TempDir;
using testing_support::WriteAll;

// Builds a results file with CRLF line ends from a header with the given Start and Extracted
// Signals lines, the column header and the given rows; the joined output keeps only the Datafile,
// Start, column header and row lines.
std::string PhaseFile(const std::string& start, const std::string& names,
                      const std::string& rows) {
  return Crlf("Datafile: x.abf\nStart: " + start + "\nTime range: X1= 0.000  X2= 10.000\n" +
              "Extracted Signals: " + names + "\nReference chan = PD\n" +
              "RefStartTime,RefFreq,RefPhaseOff,PhaseOn1,PhaseOff1\n" + rows);
}

// Installs the scripted runtime, runs in a temporary current directory that TearDown swaps back
// out, and starts frequency analysis at 0, because a frequency file switches it on.
class Concatenation : public ::testing::Test {
 protected:
  // Each test runs in its own current directory.
  void SetUp() override {
    runtime = &testing_support::InstallScriptedForTest();
    SetFrequencyAnalysis(0);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    InitIniFile();  // the menu commands start at the save directory
  }
  void TearDown() override { std::filesystem::current_path(previous_); }
  // Writes text to name in the test directory and returns the full path.
  std::string Write(const std::string& name, const std::string& text) {
    WriteAll(dir.file(name), text);
    return dir.file(name);
  }
  TempDir dir;
  rt::ScriptedRuntime* runtime = nullptr;
  // The directory that was current before SetUp, put back in TearDown.
  std::filesystem::path previous_;
};

TEST_F(Concatenation, RowsShiftedByTheStartDifference) {
  // The second file's times are shifted by the difference of the starts in whole seconds, tenths
  // dropped: 39600 - 36000 = 3600, so 1.500 becomes 3601.500. When it starts earlier, 86400 s is
  // added: 600 - 86000 + 86400 = 1000 gives 1001.500, and 36000 - 39600 + 86400 = 82800 gives
  // 82801.500.
  struct Case {
    const char* firstStart;
    const char* secondStart;
    const char* shiftedRow;  // the second file's row "1.500, 1.000,0.200,0.300,0.500"
    const char* headerStart;
    std::string notice;  // a day added is said
  } cases[] = {
      {"36000.7", "39600.0", "3601.500, 1.000,0.200,0.300,0.500", "36000", ""},  // one hour later
      {"86000.0", "600.3", "1001.500, 1.000,0.200,0.300,0.500", "86000",         // across midnight
       "Notice: File b.res.txt starts before the first file a.res.txt: 86400 s added to its "
       "times, as for a recording after midnight.\n"},
      // Named out of order: b is an hour earlier, and moves a day later.
      {"39600.0", "36000.0", "82801.500, 1.000,0.200,0.300,0.500", "39600",
       "Notice: File b.res.txt starts before the first file a.res.txt: 86400 s added to its "
       "times, as for a recording after midnight.\n"},
  };
  for (const Case& c : cases) {
    const std::string a = Write("a.res.txt", PhaseFile(c.firstStart, "Signal0=PD Signal1=LP ",
                                                       "1.000, 1.000,0.200,0.300,0.500\n"
                                                       "2.000, -, -, -, -\n"));
    const std::string b = Write("b.res.txt", PhaseFile(c.secondStart, "Signal0=PD Signal1=LP ",
                                                       "1.500, 1.000,0.200,0.300,0.500\n"
                                                       "2.500, -, -, -, -\n"));
    const std::string out = dir.file("all.txt");
    ASSERT_EQ(ConcatenateResultFiles(out, {a, b}), 1);
    // The header lists the joined names one per line and the first Start without its tenths; rows
    // of "-" are shifted too, 2.500 becoming the shifted whole second plus one, with .500.
    EXPECT_EQ(ReadAll(out),
              Crlf(std::string("Datafile: a.res.txt\nb.res.txt\nStart: ") + c.headerStart +
                   "\nRefStartTime,RefFreq,RefPhaseOff,PhaseOn1,PhaseOff1\n"
                   "1.000, 1.000,0.200,0.300,0.500\n2.000, -, -, -, -\n" +
                   c.shiftedRow + "\n" + std::to_string(std::atoi(c.shiftedRow) + 1) +
                   ".500, -, -, -, -\n"));
    // A notice is shown only when a day is added.
    EXPECT_EQ(runtime->TranscriptText(), c.notice);
    runtime->ClearTranscript();
  }
}

// Every later file is placed against the first file's start, not the one
// before it.
TEST_F(Concatenation, ThreeOrMoreFilesAreOffsetFromTheFirst) {
  // Offsets are from the first file: 86300 - 86000 = 300, while 100 and 400 lie before 86000, so
  // each gets 86400 added, giving 500 and 800, and each gets its own notice.
  struct Case {
    std::vector<const char*> starts;
    std::vector<const char*> times;  // each file's row "1.500, ..." shifted
    const char* headerStart;
    const char* notices;  // the day added is always said
  } cases[] = {
      {{"36000.7", "37000.0", "39600.5"}, {"1.500", "1001.500", "3601.500"}, "36000", ""},
      // 86000, 86300, then 100 and 400 after midnight: 86500 and 86800.
      {{"86000.0", "86300.0", "100.0", "400.0"},
       {"1.500", "301.500", "501.500", "801.500"},
       "86000",
       "Notice: File c.res.txt starts before the first file a.res.txt: 86400 s added to its "
       "times, as for a recording after midnight.\n"
       "Notice: File d.res.txt starts before the first file a.res.txt: 86400 s added to its "
       "times, as for a recording after midnight.\n"},
  };
  const std::string row = ", 1.000,0.200,0.300,0.500\n";
  for (const Case& c : cases) {
    std::vector<std::string> files;
    std::string names = "Datafile: ";
    std::string rows;
    for (size_t i = 0; i < c.starts.size(); ++i) {
      // Files are named a, b, c, d in the order given.
      const std::string name = std::string(1, static_cast<char>('a' + i)) + ".res.txt";
      files.push_back(Write(name, PhaseFile(c.starts[i], "Signal0=PD Signal1=LP ", "1.500" + row)));
      // The Datafile line holds the first name, and each later name goes on its own line.
      names += (i > 0 ? "\n" : "") + name;
      rows += c.times[i] + row;
    }
    const std::string out = dir.file("all.txt");
    ASSERT_EQ(ConcatenateResultFiles(out, files), 1);
    EXPECT_EQ(ReadAll(out), Crlf(names + "\nStart: " + c.headerStart +
                                 "\nRefStartTime,RefFreq,RefPhaseOff,PhaseOn1,PhaseOff1\n" + rows));
    EXPECT_EQ(runtime->TranscriptText(), c.notices);
    runtime->ClearTranscript();
  }
}

TEST_F(Concatenation, FilesInTheOrderOfTheirStarts) {
  // Order is by start with tenths counted; equal starts keep the given order, and files without
  // Start go last. Past midnight, sorted starts 600, 2400, 84000, 85800 leave the longest gap from
  // 2400 to 84000, so the series runs 84000, 85800, 600, 2400: files 3, 1, 0, 2.
  struct Case {
    std::vector<std::string> starts;  // of files f0, f1, ... ("" no Start line)
    std::vector<int> order;
  } cases[] = {
      {{"36000.0", "32400.0", "39600.0"}, {1, 0, 2}},
      {{"100.7", "100.2", "100.7"}, {1, 0, 2}},  // tenths count; equal starts keep their order
      // Past midnight: the series begins after its longest pause (84000 - 2400).
      {{"600.0", "85800.0", "2400.0", "84000.0"}, {3, 1, 0, 2}},
      {{"", "50.0", "40.0"}, {2, 1, 0}},  // no start: last
      {{"43200.0"}, {0}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> files;
    for (size_t i = 0; i < c.starts.size(); ++i) {
      // Appended piece by piece: a chain of + here trips a compiler false alarm.
      std::string name = "f";
      name += std::to_string(i);
      name += ".res.txt";
      // An empty start writes a header with no Start line.
      files.push_back(Write(name, c.starts[i].empty()
                                      ? Crlf("Datafile: x.abf\nTime range: X1= 0.000  X2= 1.000\n")
                                      : PhaseFile(c.starts[i], "Signal0=PD ", "1.000,1\n")));
    }
    std::vector<std::string> expected;
    for (int i : c.order) expected.push_back(files[static_cast<size_t>(i)]);
    EXPECT_EQ(OrderResultFilesByStart(files), expected) << c.starts[0];
  }
}

TEST_F(Concatenation, AStopKeepsOnlyTheFilesJoined) {
  // c's names, PD and PY, differ from a's, PD and LP; the batch answering false refuses c, returns
  // 0 and keeps a and b, with b shifted by 110 - 100 = 10 s to 12.000.
  const std::string a = Write("a.res.txt", PhaseFile("100", "Signal0=PD Signal1=LP ", "1.000,x\n"));
  const std::string b = Write("b.res.txt", PhaseFile("110", "Signal0=PD Signal1=LP ", "2.000,y\n"));
  const std::string c = Write("c.res.txt", PhaseFile("120", "Signal0=PD Signal1=PY ", "3.000,z\n"));
  const std::string out = dir.file("all.txt");
  const std::string joined = Crlf(
      "Datafile: a.res.txt\nb.res.txt\nStart: 100\n"
      "RefStartTime,RefFreq,RefPhaseOff,PhaseOn1,PhaseOff1\n1.000,x\n12.000,y\n");

  // The callback gets each mismatch with the question, the file asked about, the first file, both
  // name lists and the answer given.
  std::vector<MismatchAnswered> heard;
  EXPECT_EQ(BatchConcatenate(out, {a, b, c}, false,
                             [&](const MismatchAnswered& m) { heard.push_back(m); }),
            0);
  EXPECT_EQ(ReadAll(out), joined);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].question, "Extracted Channel names do not match. Do you want to proceed?");
  EXPECT_EQ(heard[0].file, c);
  EXPECT_EQ(heard[0].first, a);
  EXPECT_EQ(heard[0].names, (std::vector<std::string>{"PD", "PY"}));
  EXPECT_EQ(heard[0].firstNames, (std::vector<std::string>{"PD", "LP"}));
  EXPECT_FALSE(heard[0].proceed);

  // A file that cannot be read ends the list likewise; none joined, nothing written.
  runtime->ClearTranscript();
  // An unreadable file in the middle returns -1, while a and b, already written, stay in the
  // output.
  EXPECT_EQ(ConcatenateResultFiles(out, {a, b, dir.file("gone.res.txt"), c}), -1);
  EXPECT_EQ(ReadAll(out), joined);
  EXPECT_EQ(ConcatenateResultFiles(out, {dir.file("gone.res.txt"), a}), -1);
  EXPECT_EQ(ReadAll(out), "");
}

TEST_F(Concatenation, NameMismatchLastAnswerDecides) {
  // The same names in another order still count as a mismatch.
  const std::string a = Write("a.res.txt", PhaseFile("100", "Signal0=PD Signal1=LP Signal2=PY ", "1.000,x\n"));
  const std::string b = Write("b.res.txt", PhaseFile("100", "Signal0=LP Signal1=PD Signal2=PY ", "2.000,y\n"));
  const std::string out = dir.file("all.txt");
  const std::string warning =
      "Warning: Extracted Channel names do not match. Do you want to proceed?\n";
  struct Case {
    // The question is asked twice and only the second answer decides: yes then no gives 0, no then
    // yes gives 1.
    int first, second, result;
  } cases[] = {{1, 0, 0}, {0, 1, 1}};
  for (const Case& c : cases) {
    runtime->ClearTranscript();
    runtime->QueueConfirm(c.first);
    runtime->QueueConfirm(c.second);
    EXPECT_EQ(ConcatenateResultFiles(out, {a, b}), c.result);
    // Both questions show as warnings, whatever the first answer was.
    EXPECT_EQ(runtime->TranscriptText(), warning + warning);
    const std::string text = ReadAll(out);
    // a's row is written whichever way b is decided.
    EXPECT_NE(text.find("\r\n1.000,x\r\n"), std::string::npos);
    EXPECT_EQ(text.find("2.000,y") != std::string::npos, c.result == 1);
    // The list of files names only those joined.
    EXPECT_EQ(text.find("b.res.txt") != std::string::npos, c.result == 1);
  }
  // The batch answers without asking.
  runtime->ClearTranscript();
  // The third argument answers the mismatch, false refusing with 0 and true joining with 1, and
  // nothing is shown.
  EXPECT_EQ(BatchConcatenate(out, {a, b}, false), 0);
  EXPECT_EQ(BatchConcatenate(out, {a, b}, true), 1);
  EXPECT_EQ(runtime->TranscriptText(), "");
}

TEST_F(Concatenation, FrequencyFilesCompareNoNames) {
  // A header saying it displays frequency analysis has no Extracted Signals line, so b joins
  // despite its name XX, and frequency analysis is left switched on.
  const std::string freq = Crlf(
      "Datafile: x.abf\nStart: 100.0\nTime range: X1= 0.000  X2= 10.000\n"
      "This displays frequency analysis\nReference chan = PD\nRefStartTime,RefFreq\n1.000,1.000\n");
  const std::string a = Write("a.res.txt", freq);
  const std::string b = Write("b.res.txt", PhaseFile("110", "Signal0=XX ", "1.000,1\n"));
  const std::string out = dir.file("all.txt");
  EXPECT_EQ(ConcatenateResultFiles(out, {a, b}), 1);
  EXPECT_EQ(GetFrequencyAnalysis(), 1);
  // b starts 10 s later, so its row 1.000 becomes 11.000.
  EXPECT_EQ(ReadAll(out), Crlf("Datafile: a.res.txt\nb.res.txt\nStart: 100\nRefStartTime,RefFreq\n"
                               "1.000,1.000\n11.000,1\n"));
}

// Each failure returns -1 with its own message: a file lacking a Start line, a file that cannot be
// opened, or an output in a directory that does not exist, followed by the system's reason.
TEST_F(Concatenation, FailuresStopWithTheirMessages) {
  const std::string good = Write("good.res.txt", PhaseFile("100", "Signal0=PD ", "1.000,1\n"));
  const std::string noStart =
      Write("nostart.res.txt", Crlf("Datafile: x.abf\nTime range: X1= 0.000  X2= 1.000\n"));
  const std::string missing = dir.file("missing.res.txt");
  const std::string out = dir.file("all.txt");
  struct Case {
    std::vector<std::string> files;
    std::string output;
    std::string message;
  } cases[] = {
      {{good, noStart}, out,
       "Error!!!: Header of file " + noStart + " doesnot contain Start time. Cant proceed....\n"},
      {{good, missing}, out, "Error!!!: File " + missing + " cannot be opened. Cant proceed....\n"},
      {{good}, dir.file("no-dir/all.txt"),
       "Error!!!: Error opening concatenated file.\n" + dir.file("no-dir/all.txt") +
           ": No such file or directory\n"},
  };
  for (const Case& c : cases) {
    runtime->ClearTranscript();
    EXPECT_EQ(ConcatenateResultFiles(c.output, c.files), -1);
    EXPECT_EQ(runtime->TranscriptText(), c.message);
  }
  // What was written before the failure stays.
  EXPECT_NE(ReadAll(out).find("1.000,1\r\n"), std::string::npos);

  // An output that is one of the selected files is refused before it is emptied.
  const std::string before = ReadAll(good);
  runtime->ClearTranscript();
  EXPECT_EQ(ConcatenateResultFiles(good, {out, good}), -1);
  EXPECT_EQ(runtime->TranscriptText(),
            "Error!!!: File " + good + " is one of the files to be concatenated. Cant proceed....\n");
  EXPECT_EQ(ReadAll(good), before);
}

TEST_F(Concatenation, LongLinesAreKeptWhole) {
  // A row of over 3000 characters is copied whole into the output.
  const std::string longRow = "1.000" + std::string(3000, ',');
  const std::string a = Write("a.res.txt", PhaseFile("100", "Signal0=PD ", longRow + "\n"));
  const std::string out = dir.file("all.txt");
  ASSERT_EQ(ConcatenateResultFiles(out, {a}), 1);
  EXPECT_NE(ReadAll(out).find("\r\n" + longRow + "\r\n"), std::string::npos);
}

TEST_F(Concatenation, MenuCommandAsksForFilesAndOutput) {
  std::filesystem::create_directories(dir.file("saves"));
  SetIniSavePath(dir.file("saves"));
  const std::string a = Write("a.res.txt", PhaseFile("100", "Signal0=PD ", "1.000,1\n"));
  // One file is queued for the multi-select dialog, then the output name as a new file.
  runtime->QueueFiles({a});
  runtime->QueueFile(dir.file("all.txt"), rt::kNewFileSelected);
  ConcatenateFiles();
  EXPECT_EQ(runtime->TranscriptText(), "Select files to be concatenated: *.res.txt\n"
                                       "Select name for concatenated file: *.txt\n");
  EXPECT_NE(ReadAll(dir.file("all.txt")).find("1.000,1"), std::string::npos);
  // The files are chosen where the analysis saves them; the output beside them.
  ASSERT_EQ(runtime->Transcript().size(), 2u);
  EXPECT_EQ(runtime->Transcript()[0].directory, dir.file("saves"));
  EXPECT_EQ(runtime->Transcript()[1].directory, paths::DirName(a));
  // A save directory that is gone: an existing folder, never the root.
  SetIniSavePath(dir.file("gone"));
  runtime->ClearTranscript();
  runtime->QueueFiles({});
  VersionCorrection();
  ASSERT_EQ(runtime->Transcript().size(), 1u);
  // The directory the file dialog opened at.
  const std::string opened = runtime->Transcript()[0].directory;
  EXPECT_TRUE(std::filesystem::is_directory(opened)) << opened;
  EXPECT_NE(std::filesystem::path(opened), std::filesystem::path(opened).root_path()) << opened;
}

TEST(ReadChanNames, NamesEndAtBlanks) {
  // Each name follows an '=' and ends at the next blank; a name with no blank after it is not
  // counted, and the count returned equals the names collected.
  struct Case {
    const char* line;
    std::vector<std::string> names;
  } cases[] = {
      {"Extracted Signals: Signal0=PD Signal1=LP ", {"PD", "LP"}},
      {"Extracted Signals: Signal0=PD Signal1=LP", {"PD"}},  // the last has no blank
      {"no names here", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> names;
    EXPECT_EQ(ReadChanNames(c.line, names), static_cast<int>(c.names.size()));
    EXPECT_EQ(names, c.names) << c.line;
  }
}

// Adds recording files for the version correction, which writes a Start line into results files
// lacking one, taking it from the recording named at the front of the results file's name.
class VersionCorrect : public Concatenation {
 protected:
  // A recording file whose int32 values sit at the given byte offsets.
  std::string Recording(const std::string& name, std::vector<std::pair<int, int32_t>> values) {
    // 64 zero bytes, each value stored little-endian at its offset: byte k holds bits 8k to 8k+7.
    std::string bytes(64, '\0');
    for (auto [offset, v] : values) {
      for (int k = 0; k < 4; ++k) bytes[offset + k] = static_cast<char>((v >> (8 * k)) & 0xFF);
    }
    return Write(name, bytes);
  }
  // A results file with no Start line, the kind the correction rewrites.
  const std::string old_ = Crlf("Datafile: x\nTime range: X1= 0.000  X2= 1.000\nrow\n");
};

TEST_F(VersionCorrect, InsertsStartFromTheRecording) {
  // For .abf the int32 at offset 24 becomes the Start; for .scp the three values at 44, 48 and 52
  // give 37230, and openAbf and openScp return the same numbers.
  const std::string abf = Recording("exp.abf", {{24, 43210}});
  const std::string scp = Recording("run.scp", {{44, 10}, {48, 20}, {52, 30}});
  const std::string a = Write("exp.abf.0.000-1.000.res.txt", old_);
  const std::string s = Write("run.scp.0.000-1.000.res.txt", old_);
  runtime->QueueFiles({a, s});
  VersionCorrection();
  EXPECT_EQ(runtime->TranscriptText(), "Select files to be concatenated: *.res.txt\n");
  // Start goes straight after the first line, and the rest is unchanged.
  EXPECT_EQ(ReadAll(a), Crlf("Datafile: x\nStart: 43210\nTime range: X1= 0.000  X2= 1.000\nrow\n"));
  EXPECT_EQ(ReadAll(s), Crlf("Datafile: x\nStart: 37230\nTime range: X1= 0.000  X2= 1.000\nrow\n"));
  // No temp is left in the program directory after the rewrite.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(rt::GetDir()) / "temp"));
  EXPECT_EQ(openAbf(abf), 43210);
  EXPECT_EQ(openScp(scp), 37230);
}

// Runs side by side share the current directory: a "temp" there (another
// run's, or anything else of that name) neither blocks the correction nor is
// touched, and nothing is left beside the results file.
TEST_F(VersionCorrect, AnotherTempInTheCurrentDirectoryIsLeftAlone) {
  Recording("exp.abf", {{24, 5}});
  const std::string a = Write("exp.abf.0.000-1.000.res.txt", old_);
  // A temp directory made beforehand in the current directory must survive the correction.
  std::filesystem::create_directory(std::filesystem::path(rt::GetDir()) / "temp");
  runtime->QueueFiles({a});
  VersionCorrection();
  EXPECT_EQ(runtime->TranscriptText(), "Select files to be concatenated: *.res.txt\n");
  EXPECT_EQ(ReadAll(a), Crlf("Datafile: x\nStart: 5\nTime range: X1= 0.000  X2= 1.000\nrow\n"));
  EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(rt::GetDir()) / "temp"));
  std::vector<std::string> names;
  // Only the recording, the results file and temp remain, so no working file is left beside them.
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"exp.abf", "exp.abf.0.000-1.000.res.txt", "temp"}));
}

TEST_F(VersionCorrect, FurtherLinesAreCopiedAsTheyWere) {
  Recording("c.abf", {{24, 7}});
  // Lines after the first are copied byte for byte, with or without a final CRLF; a one-line file
  // with no line end gets a CRLF after it and one after the Start line.
  struct Case {
    std::string before, after;
  } cases[] = {
      {"Datafile: x\r\nrow1\r\nrow2", "Datafile: x\r\nStart: 7\r\nrow1\r\nrow2"},
      {"Datafile: x\r\nrow1\r\n", "Datafile: x\r\nStart: 7\r\nrow1\r\n"},
      {"Datafile: x", "Datafile: x\r\nStart: 7\r\n"},
  };
  for (const Case& c : cases) {
    const std::string res = Write("c.abf.0.000-1.000.res.txt", c.before);
    runtime->QueueFiles({res});
    VersionCorrection();
    EXPECT_EQ(ReadAll(res), c.after) << c.before;
  }
}

TEST_F(VersionCorrect, MissingRecordingLeavesTheFileAndUnknownNamesStop) {
  Recording("b.abf", {{24, 5}});
  const std::string missing = Write("gone.abf.0.000-1.000.res.txt", old_);
  const std::string neither = Write("plain.res.txt", old_);
  const std::string later = Write("b.abf.0.000-1.000.res.txt", old_);
  // The first recording is missing, so an error is shown and that file is kept. The second name
  // has neither abf nor scp, which ends the command, so the third is never corrected.
  runtime->QueueFiles({missing, neither, later});
  VersionCorrection();
  EXPECT_EQ(runtime->TranscriptText(), "Select files to be concatenated: *.res.txt\n"
                                       "Error!!!: File " + dir.file("gone.abf") + " does not exist.\n");
  EXPECT_EQ(ReadAll(missing), old_);
  EXPECT_EQ(ReadAll(neither), old_);
  EXPECT_EQ(ReadAll(later), old_);  // the command ended at the file without "scp" or "abf"
}

}  // namespace
