// The batch command: its command line, and whole runs on a generated recording
// with the demo settings, checked against the generator's truth.
#include "app/batch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/fixture.h"
#include "tools/synth_abf.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace fs = std::filesystem;
using testing_support::ReadAll;
using testing_support::TempDir;
using testing_support::WriteAll;

namespace {

// Resolves against the current directory, which the fixture moves to a temporary directory, then
// normalizes lexically, so expected paths are spelled exactly as ParseArgs stores recordings and
// the settings file.
std::string Abs(const std::string& p) { return fs::absolute(p).lexically_normal().string(); }

// Each row is a command line with its expected save mode, minimum burst sizes and absolute
// recordings: no --save gives 1, "bursts" 2, "spikes" 0 and "none" -1, and options may follow
// recordings.
TEST(BatchArgsTest, ParsesOptions) {
  // A single --min-spikes value fills all three slots, and a short list repeats its last value, so
  // "3,5" gives {3, 5, 5}; "--" ends the options, so "-odd.abf" is taken as a recording.
  struct Case {
    std::vector<std::string> args;
    int saveMode;
    std::array<int, 3> minSpikes;
    std::vector<std::string> recordings;
  } cases[] = {
      {{"a.abf"}, 1, {0, 0, 0}, {"a.abf"}},
      {{"--save", "bursts", "a.abf", "b.abf"}, 2, {0, 0, 0}, {"a.abf", "b.abf"}},
      {{"--save=spikes", "a.abf"}, 0, {0, 0, 0}, {"a.abf"}},
      {{"a.abf", "--save", "none"}, -1, {0, 0, 0}, {"a.abf"}},
      {{"--min-spikes", "3", "a.abf"}, 1, {3, 3, 3}, {"a.abf"}},
      {{"--min-spikes=3,5", "a.abf"}, 1, {3, 5, 5}, {"a.abf"}},
      {{"--min-spikes", "0,2,60000", "a.abf"}, 1, {0, 2, 60000}, {"a.abf"}},
      {{"--", "-odd.abf"}, 1, {0, 0, 0}, {"-odd.abf"}},
  };
  // Every case parses into fresh Options, and failures are tagged with the first argument to tell
  // the rows apart.
  for (const Case& c : cases) {
    batch::Options o;
    std::string error;
    ASSERT_TRUE(batch::ParseArgs(c.args, o, error)) << c.args[0] << ": " << error;
    EXPECT_EQ(o.saveMode, c.saveMode) << c.args[0];
    // An unset minSpikes compares as {0, 0, 0}, so rows without --min-spikes expect zeros; this
    // check cannot tell unset from an explicit "0,0,0".
    EXPECT_EQ(o.minSpikes.value_or(std::array<int, 3>{0, 0, 0}), c.minSpikes) << c.args[0];
    std::vector<std::string> expected;
    for (const auto& r : c.recordings) expected.push_back(Abs(r));
    EXPECT_EQ(o.recordings, expected) << c.args[0];
  }

  // Value options in both the separate and the "=" form: the settings file is made absolute, while
  // the save directory keeps the text given.
  batch::Options o;
  std::string error;
  ASSERT_TRUE(batch::ParseArgs({"--settings", "k.ini", "--save-dir", "out", "--x1", "2.5", "--x2=7",
                                "--info", "r.abf"},
                               o, error));
  EXPECT_EQ(o.settingsFile, Abs("k.ini"));
  EXPECT_EQ(o.saveDir.value_or(""), "out");
  // The -1 fallbacks make a missing value fail the comparison instead of passing by default.
  EXPECT_EQ(o.x1.value_or(-1), 2.5);
  EXPECT_EQ(o.x2.value_or(-1), 7.0);
  EXPECT_TRUE(o.info);
}

// Each line must end with status 2, a message prefixed with the program name on the error stream,
// and nothing on standard output: no recording at all, an unknown save mode or option, a value
// missing at the end, non-numbers and "nan", four sizes, a trailing comma, a negative size, a size
// above the accepted 60000, a value given to the --info flag, and an empty --settings.
TEST(BatchArgsTest, RefusesBadCommandLines) {
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"--save", "both"},
      {"--bogus", "a.abf"},
      {"--save", "all", "a.abf"},
      {"a.abf", "--x1"},
      {"--x1", "two", "a.abf"},
      {"--x2", "nan", "a.abf"},
      {"--min-spikes", "1,2,3,4", "a.abf"},
      {"--min-spikes", "3,", "a.abf"},
      {"--min-spikes", "-1", "a.abf"},
      {"--min-spikes", "70000", "a.abf"},
      {"--info=yes", "a.abf"},
      {"--settings=", "a.abf"},
  };
  for (const auto& args : bad) {
    std::ostringstream out, err;
    // The last argument turns progress output off; ProgressOnlyWhenAsked shows what true adds.
    EXPECT_EQ(batch::Run(args, out, err, false), 2) << (args.empty() ? "(none)" : args[0]);
    EXPECT_NE(err.str().find("tarvenholt-batch: "), std::string::npos);
    EXPECT_EQ(out.str(), "");
  }
  // --help exits with 0 and must name every option and the exit status section on standard output.
  std::ostringstream out, err;
  EXPECT_EQ(batch::Run({"--help"}, out, err, false), 0);
  for (const char* option : {"--settings", "--save-dir", "--x1", "--x2", "--save", "--min-spikes",
                             "--info", "--help", "Exit status"})
    EXPECT_NE(out.str().find(option), std::string::npos) << option;
}

// A 20-second recording of the demo's four nerves and the demo settings
// pointing at an output directory, in a fresh current directory.
class BatchRunTest : public ::testing::Test {
 protected:
  // Moves into the temporary directory so the relative names in the tests resolve there; the fixed
  // seed makes the generated recording and truth_ the same on every run.
  void SetUp() override {
    oldCwd_ = fs::current_path();
    fs::current_path(dir_.path());
    fs::create_directory("out");
    synth::PatternConfig cfg;
    cfg.duration_s = 20.0;
    cfg.seed = 3;
    recording_ = Abs("rec.abf");
    ASSERT_TRUE(synth::WriteSyntheticAbf(recording_, cfg, &truth_));
    settings_ = DemoSettings(Abs("out"));
    WriteAll("demo.ini", settings_);
  }
  // Restores the old directory before dir_ is destroyed, so the process is not left inside the
  // directory being removed.
  void TearDown() override { fs::current_path(oldCwd_); }

  // Fills in the demo template from the source tree, replacing every "@DATADIR@" (9 characters)
  // with dataDir; the search restarts from the beginning after each replacement.
  static std::string DemoSettings(const std::string& dataDir) {
    std::string text = ReadAll(std::string(TARV_SOURCE_DIR) + "/tools/demo/Kelvoro.ini.in");
    for (size_t at; (at = text.find("@DATADIR@")) != std::string::npos;)
      text.replace(at, 9, dataDir);
    return text;
  }

  // Clears both buffers so each check sees only this run's output.
  int Run(const std::vector<std::string>& args) {
    out_.str("");
    err_.str("");
    testing_support::ResetModules();  // each run starts as a fresh process
    return batch::Run(args, out_, err_, false);
  }

  // Sorted file names only, so results compare with the sorted lists the tests build.
  std::vector<std::string> Written(const std::string& dir = "out") const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Lines of a written file after its 4 header lines.
  static std::vector<std::string> Body(const std::string& path) {
    // Splits on CRLF only, so a last line without CRLF is dropped; a file with fewer than 4 lines
    // gives an empty body.
    std::string text = ReadAll(path);
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
      lines.push_back(text.substr(at, end - at));
    return lines.size() >= 4 ? std::vector<std::string>(lines.begin() + 4, lines.end())
                             : std::vector<std::string>();
  }

  TempDir dir_;
  fs::path oldCwd_;
  synth::GeneratedTruth truth_;
  std::string recording_;
  std::string settings_;
  std::ostringstream out_, err_;
};

// One spike file and one burst file per unit, mvn carrying both IC and VD; the list is kept in
// sorted order to match Written().
const std::vector<std::string> kAllFiles = {
    "rec.lvn.LP.bst", "rec.lvn.LP.spk.txt", "rec.mvn.IC.bst", "rec.mvn.IC.spk.txt",
    "rec.mvn.VD.bst", "rec.mvn.VD.spk.txt", "rec.pdn.PD.bst", "rec.pdn.PD.spk.txt",
    "rec.pyn.PY.bst", "rec.pyn.PY.spk.txt"};

// A full run must report 5 spike channels, write all ten files and leave the settings file as it
// was.
TEST_F(BatchRunTest, ExtractsAndSavesEveryUnitOfTheDemoSettings) {
  ASSERT_EQ(Run({"--settings", "demo.ini", "rec.abf"}), 0) << err_.str();
  EXPECT_EQ(err_.str(), "");
  EXPECT_NE(out_.str().find(recording_ + ": 5 spike channels"), std::string::npos) << out_.str();
  EXPECT_EQ(Written(), kAllFiles);
  EXPECT_EQ(ReadAll("demo.ini"), settings_);  // never rewritten

  // The recording's date, start time and 20-second duration as the generator writes them; --info
  // prints the same values.
  const std::string header = "datafile=" + recording_ +
                             "\r\ndate=20240115\r\nstart=36000.0\r\ntime=20.000000\r\n";
  struct Unit {
    const char* name;
    const char* file;
  } units[] = {{"LP", "out/rec.lvn.LP"}, {"PD", "out/rec.pdn.PD"}, {"PY", "out/rec.pyn.PY"},
               {"IC", "out/rec.mvn.IC"}, {"VD", "out/rec.mvn.VD"}};
  // Spike counts must lie within 3% of the generator's truth and burst counts within one.
  for (const Unit& u : units) {
    const synth::UnitTruth* t = truth_.FindUnit(u.name);
    ASSERT_NE(t, nullptr);
    std::string spk = std::string(u.file) + ".spk.txt";
    EXPECT_EQ(ReadAll(spk).substr(0, header.size()), header) << spk;
    double spikes = static_cast<double>(Body(spk).size());
    double bursts = static_cast<double>(Body(std::string(u.file) + ".bst").size());
    EXPECT_NEAR(spikes, static_cast<double>(t->spikes.size()), 0.03 * t->spikes.size()) << u.name;
    // The last spike never closes a burst, so a burst may be missing at the end.
    EXPECT_NEAR(bursts, static_cast<double>(t->burst_starts.size()), 1.0) << u.name;
  }
}

// Two units of mvn named alike: both are saved, the later one under its slot
// number, so the files match the spike channels counted, and the run says so.
TEST_F(BatchRunTest, UnitsOfTheSameNameAreAllSaved) {
  // Overwrites the 18-character "ChildernNames = VD" with IC, so two of mvn's units share a name
  // and the second must be saved with a ".ch8" suffix.
  std::string same = settings_;
  same.replace(same.find("ChildernNames = VD"), 18, "ChildernNames = IC");
  WriteAll("same.ini", same);
  ASSERT_EQ(Run({"--settings", "same.ini", "rec.abf"}), 0) << err_.str();
  EXPECT_EQ(err_.str(), "");
  std::vector<std::string> files = kAllFiles;
  // The VD files take the suffixed names, and the list is sorted again because the new names sort
  // elsewhere.
  std::replace(files.begin(), files.end(), std::string("rec.mvn.VD.bst"), std::string("rec.mvn.IC.ch8.bst"));
  std::replace(files.begin(), files.end(), std::string("rec.mvn.VD.spk.txt"),
               std::string("rec.mvn.IC.ch8.spk.txt"));
  std::sort(files.begin(), files.end());
  EXPECT_EQ(Written(), files);
  const std::string out = out_.str();
  EXPECT_NE(out.find(recording_ + ": 5 spike channels"), std::string::npos) << out;
  EXPECT_NE(out.find("\n  Same file name as an earlier channel: mvn.IC saved as rec.mvn.IC.ch8.spk.txt\n"),
            std::string::npos)
      << out;
  // The renamed file holds the second unit's spikes.
  const synth::UnitTruth* vd = truth_.FindUnit("VD");
  ASSERT_NE(vd, nullptr);
  // The suffixed file is checked against VD's truth, since the renamed unit is the one that was
  // VD.
  EXPECT_NEAR(static_cast<double>(Body("out/rec.mvn.IC.ch8.spk.txt").size()),
              static_cast<double>(vd->spikes.size()), 0.03 * static_cast<double>(vd->spikes.size()));
}

// --save-dir overrides the settings' directory, --save spikes leaves burst files out, and
// --x1/--x2 keep only spikes with 5 <= t < 10.
TEST_F(BatchRunTest, OptionsChooseFilesRangeAndBurstSize) {
  fs::create_directory("elsewhere");
  ASSERT_EQ(Run({"--settings", "demo.ini", "--save-dir", "elsewhere", "--save", "spikes", "--x1",
                 "5", "--x2", "10", "rec.abf"}),
            0)
      << err_.str();
  // Nothing lands in the settings' own directory.
  EXPECT_TRUE(Written().empty());
  std::vector<std::string> spk;
  for (const auto& f : kAllFiles)
    if (f.find(".spk.txt") != std::string::npos) spk.push_back(f);
  EXPECT_EQ(Written("elsewhere"), spk);
  for (const auto& f : spk) {
    std::vector<std::string> body = Body("elsewhere/" + f);
    ASSERT_FALSE(body.empty()) << f;
    for (const auto& line : body) {
      // Each body line begins with a spike time in seconds, which stod reads.
      double t = std::stod(line);
      EXPECT_TRUE(t >= 5.0 && t < 10.0) << f << ": " << line;
    }
  }
}

// A single 200 applies to all three slots, so the 5 files left are one spike file per unit.
TEST_F(BatchRunTest, MinSpikesLeavesTooSmallBurstsOut) {
  // No burst of the pattern has 200 spikes: only spike files are written.
  ASSERT_EQ(Run({"--settings", "demo.ini", "--min-spikes", "200", "rec.abf"}), 0) << err_.str();
  for (const auto& f : Written()) EXPECT_NE(f.find(".spk.txt"), std::string::npos) << f;
  EXPECT_EQ(Written().size(), 5u);
}

// The error line names the recording as typed, not its absolute path, and exactly one line is
// written; the ten files show that rec.abf was still processed.
TEST_F(BatchRunTest, FailuresGiveStatusOneAndTheRestGoesOn) {
  // A missing recording fails; the good one after it is still done.
  EXPECT_EQ(Run({"--settings", "demo.ini", "missing.abf", "rec.abf"}), 1);
  const std::string err = err_.str();
  EXPECT_EQ(err.rfind("missing.abf: Error: ", 0), 0u) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_EQ(Written(), kAllFiles);
}

// Status 2, one exact message and no output show that the run stopped before rec.abf was read.
TEST_F(BatchRunTest, MissingSaveDirIsAnError) {
  // Refused before any recording is read.
  EXPECT_EQ(Run({"--settings", "demo.ini", "--save-dir", "nowhere", "rec.abf"}), 2);
  EXPECT_EQ(err_.str(), "tarvenholt-batch: save directory nowhere does not exist\n");
  EXPECT_EQ(out_.str(), "");
}

// Settings that only name a save directory set up no channel: status 1, the notice, and no files.
TEST_F(BatchRunTest, NothingSetUpIsAFailure) {
  WriteAll("empty.ini", "[Directories]\nSaveDir = " + Abs("out") + "\n");
  EXPECT_EQ(Run({"--settings", "empty.ini", "rec.abf"}), 1);
  EXPECT_EQ(err_.str(), "rec.abf: Notice: There are no channels to extract!\n");
  EXPECT_TRUE(Written().empty());
}

// Without --settings, Kelvoro.ini is looked for in the current directory; the warning with its
// full path must come first on the error stream.
TEST_F(BatchRunTest, SettingsDefaultToTheCurrentDirectory) {
  // None there: the cause is named before each recording finds nothing to extract.
  EXPECT_EQ(Run({"--save-dir", ".", "rec.abf"}), 1);
  const std::string ini = (std::filesystem::current_path() / "Kelvoro.ini").string();
  EXPECT_EQ(err_.str().rfind("tarvenholt-batch: Warning: no settings file: " + ini +
                                 " does not exist and --settings names none, so no channel is set up "
                                 "for extraction\n",
                             0),
            0u)
      << err_.str();
  // Once that file exists, the same run succeeds with nothing but the recording on the command
  // line, and the file is not rewritten.
  WriteAll("Kelvoro.ini", settings_);
  ASSERT_EQ(Run({"rec.abf"}), 0) << err_.str();
  EXPECT_EQ(Written(), kAllFiles);
  EXPECT_EQ(ReadAll("Kelvoro.ini"), settings_);
}

TEST_F(BatchRunTest, NamedSettingsAreTheOnlyOnesRead) {
  // The current directory's settings name lvn's unit "XX"; the named file sets
  // lvn up without a child name. Nothing of the first may leak into the run.
  std::string other = settings_;
  // Both replacements are 18 characters; erasing the 20-character "ChildernNames = LP \n" leaves
  // lvn's unit without a name, which gives the double dot in "rec.lvn..spk.txt".
  other.replace(other.find("ChildernNames = LP"), 18, "ChildernNames = XX");
  WriteAll("Kelvoro.ini", other);
  std::string named = settings_;
  named.erase(named.find("ChildernNames = LP \n"), 20);
  WriteAll("named.ini", named);
  ASSERT_EQ(Run({"--settings", "named.ini", "--save", "spikes", "rec.abf"}), 0) << err_.str();
  std::vector<std::string> files = Written();
  EXPECT_NE(std::find(files.begin(), files.end(), "rec.lvn..spk.txt"), files.end());
  EXPECT_EQ(std::find(files.begin(), files.end(), "rec.lvn.XX.spk.txt"), files.end());
}

// 200000 samples at 0.1 ms each is the 20-second recording; --info writes no files.
TEST_F(BatchRunTest, InfoPrintsTheHeaderOnly) {
  ASSERT_EQ(Run({"--settings", "demo.ini", "--info", "rec.abf"}), 0) << err_.str();
  EXPECT_EQ(out_.str(), recording_ +
                            "\n"
                            "  channels: 4\n"
                            "  channel 0: lvn\n"
                            "  channel 1: pdn\n"
                            "  channel 2: pyn\n"
                            "  channel 3: mvn\n"
                            "  samples per channel: 200000\n"
                            "  time per sample: 0.1 ms\n"
                            "  start date: 20240115\n"
                            "  start time: 36000.0 s\n"
                            "  volts per bit: 0.305176 mV\n"
                            "  comment: synthetic recording\n");
  EXPECT_TRUE(Written().empty());
}

// With progress on, progress lines begin with a carriage return on the error stream; --save none
// keeps the directory empty.
TEST_F(BatchRunTest, ProgressOnlyWhenAsked) {
  std::ostringstream out, err;
  ASSERT_EQ(batch::Run({"--settings", "demo.ini", "--save", "none", "rec.abf"}, out, err, true), 0);
  EXPECT_NE(err.str().find("\rLoading " + recording_), std::string::npos);
  EXPECT_NE(err.str().find("\rFinding Spikes for lvn"), std::string::npos);
  EXPECT_TRUE(Written().empty());
}

// The reference is given both by unit name and by graph number; between cases the output directory
// is emptied so only this case's two files are counted.
TEST_F(BatchRunTest, PhaseAnalysisWritesStatisticsAndResults) {
  struct Case {
    std::string reference;
  } cases[] = {{"PD"}, {"#1"}};  // graph 1 of the all-extractions view is pdn's PD
  for (const Case& c : cases) {
    for (const auto& f : Written()) fs::remove("out/" + f);
    ASSERT_EQ(Run({"--settings", "demo.ini", "--save", "none", "--phase", c.reference,
                   "--suspicious", "skip", "--x1", "2", "--x2", "18", "rec.abf"}),
              0)
        << c.reference << err_.str();
    // Analysis files are named after the whole recording name and the range with three decimals.
    EXPECT_EQ(Written(), (std::vector<std::string>{"rec.abf.2.000-18.000.res.txt",
                                                   "rec.abf.2.000-18.000.sta.txt"}));
    std::string report = ReadAll("out/rec.abf.2.000-18.000.sta.txt");
    EXPECT_NE(report.find("Reference Channel 'PD':"), std::string::npos) << c.reference;
    for (const char* unit : {"'LP'", "'PY'", "'IC'", "'VD'"})
      EXPECT_NE(report.find(std::string("Channel ") + unit), std::string::npos) << unit;
    std::string results = ReadAll("out/rec.abf.2.000-18.000.res.txt");
    // The results file begins with the recording's bare file name, lines ending in CRLF.
    EXPECT_EQ(results.rfind("Datafile: rec.abf\r\n", 0), 0u) << results.substr(0, 80);
    EXPECT_NE(results.find("Reference chan = PD\r\n"), std::string::npos);
  }
}

// Without --x1 and --x2 the range is the whole recording, 0 to 20 s, and frequency analysis writes
// only a results file.
TEST_F(BatchRunTest, FrequencyAnalysisWritesResultsOnly) {
  ASSERT_EQ(Run({"--settings", "demo.ini", "--save", "none", "--frequency", "LP", "rec.abf"}), 0)
      << err_.str();
  EXPECT_EQ(Written(), (std::vector<std::string>{"rec.abf.0.000-20.000.res.txt"}));
}

TEST_F(BatchRunTest, SuspiciousCyclesFollowTheAnswer) {
  // A DoubleThresh near 1 makes every cycle shorter than the mean suspicious.
  std::string strict = settings_;
  // The replacement is searched from the "[Channel 1]" section onward, so only that channel's
  // DoubleThresh changes.
  size_t pd = strict.find("[Channel 1]");
  size_t at = strict.find("DoubleThresh = 0.5", pd);
  ASSERT_NE(at, std::string::npos);
  strict.replace(at, 18, "DoubleThresh = 0.9");
  WriteAll("strict.ini", strict);

  // Without --suspicious the analysis is cancelled: status 1 and nothing written.
  ASSERT_EQ(Run({"--settings", "strict.ini", "--save", "none", "--phase", "PD", "rec.abf"}), 1);
  EXPECT_NE(err_.str().find("Analysis Error: "), std::string::npos) << err_.str();
  EXPECT_NE(err_.str().find("phase analysis cancelled at a suspicious cycle"), std::string::npos);
  EXPECT_TRUE(Written().empty());

  // "skip" and "continue" both finish; the second run rewrites the same two names, so the count
  // stays at 2.
  for (const char* answer : {"skip", "continue"}) {
    ASSERT_EQ(Run({"--settings", "strict.ini", "--save", "none", "--phase", "PD", "--suspicious",
                   answer, "rec.abf"}),
              0)
        << answer << err_.str();
    EXPECT_EQ(Written().size(), 2u) << answer;
  }
}

// A reference matching no unit fails with status 1 and writes nothing.
TEST_F(BatchRunTest, UnknownReferenceFails) {
  ASSERT_EQ(Run({"--settings", "demo.ini", "--save", "none", "--phase", "XX", "rec.abf"}), 1);
  EXPECT_NE(err_.str().find("Error"), std::string::npos) << err_.str();
  EXPECT_TRUE(Written().empty());
}

// --x2 alone starts the range at 0 and --x1 alone ends it at the recording's end, giving the
// halves 0-10 and 10-20 that are joined into all.txt.
TEST_F(BatchRunTest, ConcatenatesResultsFiles) {
  ASSERT_EQ(Run({"--settings", "demo.ini", "--save", "none", "--phase", "PD", "--suspicious",
                 "skip", "--x2", "10", "rec.abf"}),
            0);
  ASSERT_EQ(Run({"--settings", "demo.ini", "--save", "none", "--phase", "PD", "--suspicious",
                 "skip", "--x1", "10", "rec.abf"}),
            0);
  ASSERT_EQ(Run({"--concatenate", "all.txt", "out/rec.abf.0.000-10.000.res.txt",
                 "out/rec.abf.10.000-20.000.res.txt"}),
            0)
      << err_.str();
  std::string joined = ReadAll("all.txt");
  EXPECT_FALSE(joined.empty());
  // --concatenate with no input files is a command-line error.
  EXPECT_EQ(Run({"--concatenate", "none.txt"}), 2);
}

#ifndef _WIN32
// Runs the built executable through the shell from the temporary directory, so the relative names
// resolve; output is discarded and only the exit status is checked.
TEST_F(BatchRunTest, ExecutableExitStatus) {
  const std::string exe = TARV_BATCH_EXE;
  struct Case {
    std::string args;
    int status;
  } cases[] = {
      {"--bogus", 2},
      {"--settings demo.ini rec.abf", 0},
      {"--settings demo.ini missing.abf", 1},
  };
  for (const Case& c : cases) {
    int raw = std::system((exe + " " + c.args + " >/dev/null 2>&1").c_str());
    // WIFEXITED must hold first, since WEXITSTATUS means nothing for a process that did not exit
    // normally.
    ASSERT_TRUE(WIFEXITED(raw)) << c.args;
    EXPECT_EQ(WEXITSTATUS(raw), c.status) << c.args;
  }
}
#endif

}  // namespace
