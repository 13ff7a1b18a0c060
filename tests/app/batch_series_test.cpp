// The batch command over a series: the table, its summary and JSON with the
// conditions, read back by Python's csv module and pandas; and messages that
// say which recording or file they are about.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/batch.h"
#include "platform/paths.h"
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

// Splits text at each '\n' with getline, so a final newline adds no empty last line and empty text
// gives an empty vector; a '\r' stays on the end of its line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Splits at every comma and ignores CSV quoting, so a quoted field such as "TTX, 1 uM" becomes two
// fields; an empty line gives one empty field. That is why the rows' condition fields are compared
// as line endings rather than field by field.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  size_t at = 0;
  for (size_t comma; (comma = line.find(',', at)) != std::string::npos; at = comma + 1)
    fields.push_back(line.substr(at, comma - at));
  fields.push_back(line.substr(at));
  return fields;
}

// Recordings of the demo's four nerves named by their temperature, started on
// two days in an order of their own, and the demo settings, in a fresh
// current directory.
class BatchSeriesTest : public ::testing::Test {
 protected:
  // Relative names in every test resolve inside the temporary directory from here on, and out
  // exists before any run. The demo settings are a template: each @DATADIR@ is replaced by the
  // absolute out path. The text is also kept in settings_ so tests can write stricter variants of
  // it.
  void SetUp() override {
    oldCwd_ = fs::current_path();
    fs::current_path(dir_.path());
    fs::create_directory("out");
    std::string text = ReadAll(std::string(TARV_SOURCE_DIR) + "/tools/demo/Kelvoro.ini.in");
    // Each pass searches again from the start and replaces the 9 characters of "@DATADIR@", until
    // none is left.
    for (size_t at; (at = text.find("@DATADIR@")) != std::string::npos;)
      text.replace(at, 9, fs::absolute("out").string());
    settings_ = text;
    WriteAll("demo.ini", text);
  }
  // Restores the old directory so later tests do not start inside this test's temporary directory.
  void TearDown() override { fs::current_path(oldCwd_); }

  // date is a yyyymmdd number, seconds count from midnight and millis add to them. The 12 s
  // default gives the result names ending in 0.000-12.000 that later tests read. An ASSERT failure
  // here returns only from this helper, so the calling test keeps running.
  static void Make(const std::string& name, unsigned seed, int date, int seconds, int millis,
                   double duration = 12.0) {
    synth::PatternConfig cfg;
    cfg.duration_s = duration;
    cfg.seed = seed;
    cfg.start_date = date;
    cfg.start_time_s = seconds;
    cfg.start_millisecs = static_cast<int16_t>(millis);
    ASSERT_TRUE(synth::WriteSyntheticAbf(fs::absolute(name).string(), cfg, nullptr)) << name;
  }

  // 20 °C at 23:59:30.5, 10 °C at 20:00, 15 °C just after midnight.
  static void MakeSeries() {
    // Created, and later passed to the command, in an order that is neither by name nor by start,
    // so the expected output shows which order the program uses: 86370 s is 23:59:30, and 500 ms
    // is added.
    Make("t20.abf", 21, 20240115, 86370, 500);
    // 72000 s is 20:00:00 on the first day; the earliest start of the three.
    Make("t10.abf", 22, 20240115, 72000, 0);
    // 60 s plus 250 ms on the next day, 00:01:00.250: the latest start, although its time of day
    // is the smallest.
    Make("t15.abf", 23, 20240116, 60, 250);
  }

#ifndef _WIN32
  // python3 with pandas where one has it, else any python3; "" when none.
  static std::string Python() {
    // Each candidate is tried through the shell by importing pandas, with its output discarded;
    // the first that succeeds is returned.
    for (const char* candidate : {"python3", "/usr/bin/python3"}) {
      const std::string probe = std::string(candidate) + " -c 'import pandas' >/dev/null 2>&1";
      if (std::system(probe.c_str()) == 0) return candidate;
    }
    // The fallback checks only that python3 runs at all, without pandas.
    return std::system("python3 -c '' >/dev/null 2>&1") == 0 ? "python3" : "";
  }

  // A check script of tests/app on the table series.csv in out/: its
  // report, and whether it ended with status 0.
  static std::string RunCheck(const std::string& python, const std::string& script, bool& passed) {
    // The script gets the absolute out directory and the table name as arguments; 2>&1 puts its
    // errors into the report too.
    const std::string command = python + " " + TARV_SOURCE_DIR + "/tests/app/" + script + " " +
                                fs::absolute("out").string() + " series.csv 2>&1";
    std::string report;
    passed = false;
    // The report is read in 4096-byte blocks until end of file. pclose gives the wait status, so
    // the check passes only on a normal exit with status 0; a script killed by a signal fails.
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return "cannot run " + command;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) report.append(buffer, n);
    const int raw = pclose(pipe);
    passed = WIFEXITED(raw) && WEXITSTATUS(raw) == 0;
    return report;
  }
#endif

  // Both captured streams are emptied first, so each check sees only the output of this run.
  int Run(const std::vector<std::string>& args) {
    out_.str("");
    err_.str("");
    testing_support::ResetModules();  // each run starts as a fresh process
    return batch::Run(args, out_, err_, false);
  }

  TempDir dir_;
  fs::path oldCwd_;
  // The demo settings with the output path filled in, kept for tests that change one value.
  std::string settings_;
  std::ostringstream out_, err_;
};

// Four recordings, one of them absent from disk: the three others are analysed anyway and the run
// ends with status 1. Standard output lists the table, summary and JSON paths, and standard error
// names the failed recording and the recording that has no conditions.
TEST_F(BatchSeriesTest, OneTableInTheOrderOfTheStartsWithTheConditions) {
  MakeSeries();
  // The drug value holds a comma, so it must be quoted in both the conditions file and the table;
  // t15.abf is deliberately missing from the file.
  WriteAll("conditions.csv", "recording,temperature,drug\nt10.abf,10,none\nt20.abf,20,\"TTX, 1 uM\"\n");
  EXPECT_EQ(Run({"--settings", "demo.ini", "--save-dir", "out", "--save", "none", "--phase", "PD",
                 "--suspicious", "skip", "--table", "series.csv", "--conditions",
                 "conditions.csv", "t20.abf", "t10.abf", "t15.abf", "missing.abf"}),
            1);  // missing.abf failed
  // The expected text starts with "\n", so the table path must begin its own line, followed by the
  // summary and the JSON paths on consecutive lines.
  const std::string written = out_.str();
  EXPECT_NE(written.find("\n" + paths::Join("out", "series.csv") + "\n" +
                         paths::Join("out", "series.summary.csv") + "\n" +
                         paths::Join("out", "series.json") + "\n"),
            std::string::npos)
      << written;
  const std::string err = err_.str();
  EXPECT_NE(err.find("missing.abf: Error: "), std::string::npos) << err;
  EXPECT_NE(err.find("t15.abf: Warning: not in the conditions file " + fs::absolute("conditions.csv").string() +
                     "; its condition fields are empty\n"),
            std::string::npos)
      << err;

  const std::vector<std::string> table = Lines(ReadAll("out/series.csv"));
  ASSERT_GT(table.size(), 10u);
  // The condition columns come after the fixed columns, in the conditions file's order, without
  // its recording column.
  EXPECT_EQ(table[0],
            "recording,recording_start,cycle,cycle_start,series_time,period,channel,phase_on,"
            "phase_off,burst_duration,spikes,spike_frequency,skipped,skip_reason,temperature,drug");
  // The recordings' first appearances, and the start each row carries.
  std::vector<std::string> order;
  std::map<std::string, int> rows;
  const std::map<std::string, std::string> starts = {{"t10.abf", "2024-01-15T20:00:00.000"},
                                                     {"t20.abf", "2024-01-15T23:59:30.500"},
                                                     {"t15.abf", "2024-01-16T00:01:00.250"}};
  // series_time - cycle_start: the start against 20:00 of the first day.
  const std::map<std::string, double> offsets = {
      {"t10.abf", 0.0}, {"t20.abf", 14370.5}, {"t15.abf", 14460.25}};
  const std::map<std::string, std::string> conditions = {
      {"t10.abf", ",10,none"}, {"t20.abf", ",20,\"TTX, 1 uM\""}, {"t15.abf", ",,"}};
  // A name is pushed each time it differs from the previous row's, so a recording whose rows were
  // not contiguous would appear twice and fail the order check below.
  for (size_t i = 1; i < table.size(); ++i) {
    const std::vector<std::string> f = Fields(table[i]);
    ASSERT_GE(f.size(), 15u) << table[i];
    const std::string& name = f[0];
    if (order.empty() || order.back() != name) order.push_back(name);
    ++rows[name];
    EXPECT_EQ(f[1], starts.at(name)) << table[i];
    // series_time minus cycle_start is the recording's start measured from 20:00:00 on the first
    // day. For t20.abf that is 86370.5 − 72000 = 14370.5. For t15.abf, which starts on the next
    // day, it is 86400 + 60.25 − 72000 = 14460.25.
    EXPECT_NEAR(std::stod(f[4]) - std::stod(f[3]), offsets.at(name), 1e-9) << table[i];
    const std::string& tail = conditions.at(name);
    // The row's end is compared, because Fields would split the quoted drug value. For t15.abf the
    // tail ",," stands for two empty condition fields.
    EXPECT_EQ(table[i].substr(table[i].size() - tail.size()), tail) << table[i];
  }
  EXPECT_EQ(order, (std::vector<std::string>{"t10.abf", "t20.abf", "t15.abf"}));

  // The JSON tells each recording's fate; rows only for those analysed.
  const std::string json = ReadAll("out/series.json");
  // Each search runs over the whole JSON text, so the exact layout matters, including newlines and
  // six-space indents. The status snippet is not tied to one entry; it only has to appear
  // somewhere.
  for (const auto& [name, count] : rows) {
    EXPECT_NE(json.find("\"recording\": \"" + name + "\""), std::string::npos) << name;
    EXPECT_NE(json.find("\"status\": \"analysed\",\n      \"reference\": \"pdn.PD\""), std::string::npos);
    EXPECT_NE(json.find("\"rows\": " + std::to_string(count) + ","), std::string::npos) << name;
  }
  // The failed recording keeps its absolute path, JSON-escaped so that backslashes in Windows
  // paths match. Its recording_start is null, and its message begins with the load error.
  EXPECT_NE(json.find("\"recording\": \"missing.abf\",\n      \"path\": \"" +
                      testing_support::JsonEscaped(fs::absolute("missing.abf").string()) +
                      "\",\n      \"recording_start\": null,\n      \"status\": \"failed\",\n"
                      "      \"message\": \"recording could not be loaded: Error: "),
            std::string::npos)
      << json;
  // The command line is recorded with the program's name first, then the arguments as given.
  EXPECT_NE(json.find("\"command_line\": [\"tarvenholt-batch\", \"--settings\", \"demo.ini\","),
            std::string::npos);
  // The settings are identified by their absolute path and a sha256 digest.
  EXPECT_NE(json.find("\"settings\": {\"path\": \"" +
                      testing_support::JsonEscaped(fs::absolute("demo.ini").string()) +
                      "\", \"sha256\": \""),
            std::string::npos);
  // One header line plus one line per analysed recording and channel: 3 recordings × 5 channels.
  // missing.abf adds none.
  EXPECT_EQ(Lines(ReadAll("out/series.summary.csv")).size(), 1u + 3u * 5u);
}

// Python's csv module and pandas read the table and summary of a run (with a
// skipped cycle) and find every value of the results and statistics files.
TEST_F(BatchSeriesTest, PythonReadsTheTableAndFindsTheResultsFiles) {
#ifdef _WIN32
  GTEST_SKIP() << "the check runs python3 through a POSIX shell";
#else
  // Without any python3 the test is skipped, not failed.
  const std::string python = Python();
  if (python.empty()) GTEST_SKIP() << "python3 is not installed";
  MakeSeries();
  // A DoubleThresh near 1 makes PD's shorter cycles suspicious: skipped.
  std::string strict = settings_;
  // The search starts at the [Channel 1] header, so only that channel's threshold changes. If
  // either text is missing, find yields npos, and the assertion stops the test before replace is
  // reached.
  const size_t at = strict.find("DoubleThresh = 0.5", strict.find("[Channel 1]"));
  ASSERT_NE(at, std::string::npos);
  // 18 is the length of "DoubleThresh = 0.5".
  strict.replace(at, 18, "DoubleThresh = 0.97");
  WriteAll("strict.ini", strict);
  // The conditions are listed in a third order, different from both the arguments and the starts.
  WriteAll("conditions.csv", "recording,temperature\nt10.abf,10\nt15.abf,15\nt20.abf,20\n");
  // No --save none here, so the results and statistics files that the check script looks for are
  // written too.
  ASSERT_EQ(Run({"--settings", "strict.ini", "--save-dir", "out", "--phase", "PD", "--suspicious",
                 "skip", "--table", "series.csv", "--conditions", "conditions.csv", "t20.abf",
                 "t10.abf", "t15.abf"}),
            0)
      << err_.str();
  bool passed = false;
  const std::string report = RunCheck(python, "check_series_table.py", passed);
  ASSERT_TRUE(passed) << report;
  // The report must count skipped cycles, and the count must not be exactly 0, so the stricter
  // threshold took effect.
  EXPECT_NE(report.find("skipped cycles: "), std::string::npos) << report;
  EXPECT_EQ(report.find("skipped cycles: 0\n"), std::string::npos) << report;
  // Printed so the script's report shows up in the test log.
  std::cout << report;
#endif
}

// The phase statistics computed again from the written table's rows by a
// separate program (Python's statistics module): every column of the
// per-recording, across and Q10 tables: two preparations, one at two
// temperatures with two recordings at one of them (pooled), and a recording
// missing from the conditions file.
TEST_F(BatchSeriesTest, PythonRecomputesThePhaseStatisticsFromTheTable) {
#ifdef _WIN32
  GTEST_SKIP() << "the check runs python3 through a POSIX shell";
#else
  const std::string python = Python();
  if (python.empty()) GTEST_SKIP() << "python3 is not installed";
  MakeSeries();
  // A second recording of preparation A at 20 °C, to be pooled with t20.abf; other.abf is left out
  // of the conditions file.
  Make("t20b.abf", 24, 20240116, 3600, 0);
  Make("other.abf", 25, 20240116, 7200, 0);
  WriteAll("conditions.csv",
           "recording,preparation,temperature,drug\nt10.abf,A,10,none\nt20.abf,A,20,none\n"
           "t20b.abf,A,20,none\nt15.abf,B,15,none\n");
  // A recording missing from the conditions file is only warned about, so the run still ends with
  // status 0.
  ASSERT_EQ(Run({"--settings", "demo.ini", "--save-dir", "out", "--save", "none", "--phase", "PD",
                 "--suspicious", "skip", "--table", "series.csv", "--conditions", "conditions.csv",
                 "t20.abf", "t10.abf", "t15.abf", "t20b.abf", "other.abf"}),
            0)
      << err_.str();
  // The three statistics files are listed right after the JSON, in this order.
  EXPECT_NE(out_.str().find(paths::Join("out", "series.json") + "\n" +
                            paths::Join("out", "series.phase-stats.csv") + "\n" +
                            paths::Join("out", "series.across.csv") + "\n" +
                            paths::Join("out", "series.q10.csv") + "\n"),
            std::string::npos)
      << out_.str();
  bool passed = false;
  const std::string report = RunCheck(python, "check_series_stats.py", passed);
  ASSERT_TRUE(passed) << report;
  // Five recordings of five channels; four condition groups; A, B and other.abf.
  EXPECT_NE(report.find("phase-stats rows: 25\nacross rows: 20\nq10 rows: 3\n"), std::string::npos)
      << report;
#endif
}

TEST_F(BatchSeriesTest, ConcatenationSaysWhatItDoes) {
  MakeSeries();
  // This run leaves the three results files that the concatenation runs below read.
  ASSERT_EQ(Run({"--settings", "demo.ini", "--save-dir", "out", "--save", "none", "--phase", "PD",
                 "--suspicious", "skip", "t10.abf", "t15.abf", "t20.abf"}),
            0)
      << err_.str();
  const std::string t10 = "out/t10.abf.0.000-12.000.res.txt", t15 = "out/t15.abf.0.000-12.000.res.txt",
                    t20 = "out/t20.abf.0.000-12.000.res.txt";
  // Named by temperature: t10 and t15 start before t20 of the list's head, so
  // each moves a day later, and says so.
  ASSERT_EQ(Run({"--concatenate", "by-name.txt", t20, t10, t15}), 0) << err_.str();
  EXPECT_EQ(err_.str(),
            "Notice: File t10.abf.0.000-12.000.res.txt starts before the first file "
            "t20.abf.0.000-12.000.res.txt: 86400 s added to its times, as for a recording after "
            "midnight.\n"
            "Notice: File t15.abf.0.000-12.000.res.txt starts before the first file "
            "t20.abf.0.000-12.000.res.txt: 86400 s added to its times, as for a recording after "
            "midnight.\n");
  // By start: 20:00, 23:59:30, then past midnight (which the rule is for).
  ASSERT_EQ(Run({"--concatenate", "by-start.txt", "--sort-by-start", t20, t15, t10}), 0)
      << err_.str();
  EXPECT_EQ(err_.str(),
            "Notice: File t15.abf.0.000-12.000.res.txt starts before the first file "
            "t10.abf.0.000-12.000.res.txt: 86400 s added to its times, as for a recording after "
            "midnight.\n");
  // rfind(text, 0) == 0 tests that the file begins with the text. The header lists the files in
  // their sorted order with CRLF line ends, and Start is taken from the first file.
  EXPECT_EQ(ReadAll("by-start.txt")
                .rfind("Datafile: t10.abf.0.000-12.000.res.txt\r\nt20.abf.0.000-12.000.res.txt\r\n"
                       "t15.abf.0.000-12.000.res.txt\r\nStart: 72000\r\n",
                       0),
            0u);
  // --sort-by-start without --concatenate is a usage error, status 2.
  EXPECT_EQ(Run({"--sort-by-start", "t10.abf"}), 2);
}

TEST_F(BatchSeriesTest, ANameMismatchIsToldWithBothFiles) {
  // Writes a minimal results file in which only the extracted signal names differ between the
  // three files.
  auto file = [](const std::string& name, const std::string& signals) {
    WriteAll(name, "Datafile: x.abf\r\nStart: 100.0\r\nTime range: X1= 0.000  X2= 1.000\r\n"
                   "Extracted Signals: " + signals + "\r\nReference chan = PD\r\n"
                   "RefStartTime,RefFreq,RefPhaseOff,PhaseOn1,PhaseOff1\r\n1.000, 1.000,0.2,0.3,0.4\r\n");
  };
  file("a.res.txt", "Signal0=PD Signal1=LP ");
  file("b.res.txt", "Signal0=PD Signal1=LP ");
  file("c.res.txt", "Signal0=PD Signal1=PY ");
  // %s is filled with the answer the program shows, "no" or "yes".
  const std::string line =
      "Warning: Extracted Channel names do not match. Do you want to proceed? [%s] c.res.txt "
      "(PD PY) against the first file a.res.txt (PD LP)\n";
  struct Case {
    std::vector<std::string> answer;
    int status;
    const char* shown;
    const char* datafiles;
  } cases[] = {
      {{}, 1, "no", "Datafile: a.res.txt\r\nb.res.txt\r\nStart: 100\r\n"},
      {{"--yes"}, 0, "yes", "Datafile: a.res.txt\r\nb.res.txt\r\nc.res.txt\r\nStart: 100\r\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--concatenate", "all.txt"};
    args.insert(args.end(), c.answer.begin(), c.answer.end());
    for (const char* f : {"a.res.txt", "b.res.txt", "c.res.txt"}) args.push_back(f);
    EXPECT_EQ(Run(args), c.status);
    char expected[256];
    // line is used as the format; it holds a single %s, and the result fits easily in 256 bytes.
    std::snprintf(expected, sizeof expected, line.c_str(), c.shown);
    EXPECT_EQ(err_.str(), expected);
    EXPECT_EQ(ReadAll("all.txt").rfind(c.datafiles, 0), 0u) << ReadAll("all.txt");
  }
}

TEST_F(BatchSeriesTest, TheSummaryLineSaysWhatWasWritten) {
  Make("rec.abf", 3, 20240115, 36000, 0);
  // A folder where a file belongs: that file cannot be written.
  struct Case {
    const char* blocked;
    const char* tail;
    const char* message;
  } cases[] = {
      {nullptr, ", saved in out\n", ""},
      {"rec.pyn.PY.bst", ", 9 of 10 files saved in out, not all: rec.pyn.PY.bst could not be written\n",
       "rec.abf: Error: Can't open spike file for writing "},
      // The first spike file: the save ends there.
      {"rec.lvn.LP.spk.txt",
       ", not saved: rec.lvn.LP.spk.txt could not be written, the rest was not tried\n",
       "rec.abf: Error: Can't open spike file for writing "},
  };
  for (const Case& c : cases) {
    // out is rebuilt for each case, so neither earlier outputs nor an earlier blocking folder
    // carry over.
    fs::remove_all("out");
    fs::create_directory("out");
    if (c.blocked) fs::create_directory(fs::path("out") / c.blocked);
    // Any file that cannot be written makes the run end with status 1.
    EXPECT_EQ(Run({"--settings", "demo.ini", "--save-dir", "out", "rec.abf"}), c.blocked ? 1 : 0);
    // The summary line begins with the recording's absolute path and its count of spike channels.
    const std::string head = fs::absolute("rec.abf").string() + ": 5 spike channels, ";
    ASSERT_EQ(out_.str().rfind(head, 0), 0u) << out_.str();
    const std::string line = out_.str();
    EXPECT_EQ(line.substr(line.size() - std::string(c.tail).size()), c.tail) << line;
    // The file's path as the program joins it, and the system's reason.
    const std::string message =
        c.blocked ? c.message + paths::Join("out", c.blocked) + ": " +
                        testing_support::ReasonIsADirectory() + "\n"
                  : std::string();
    EXPECT_EQ(err_.str(), message);
  }
}

TEST_F(BatchSeriesTest, EveryMessageNamesItsRecording) {
  Make("rec_01.abf", 3, 20240115, 36000, 0);
  Make("rec_09.abf", 4, 20240115, 36600, 0);
  // rec_09 loses most of its data section.
  fs::resize_file("rec_09.abf", 7000);
  std::string strict = settings_;
  const size_t at = strict.find("DoubleThresh = 0.5", strict.find("[Channel 1]"));
  strict.replace(at, 18, "DoubleThresh = 0.9");
  WriteAll("strict.ini", strict);
  // Without --suspicious, a suspicious cycle in rec_01 cancels its phase analysis, as the expected
  // message shows; rec_09 fails to load, so the status is 1.
  EXPECT_EQ(Run({"--settings", "strict.ini", "--save-dir", "out", "--save", "none", "--phase",
                 "PD", "rec_01.abf", "rec_09.abf"}),
            1);
  const std::vector<std::string> lines = Lines(err_.str());
  ASSERT_GE(lines.size(), 3u) << err_.str();
  // Every line of standard error must begin with one recording's name followed by ": ".
  for (const std::string& line : lines)
    EXPECT_TRUE(line.rfind("rec_01.abf: ", 0) == 0 || line.rfind("rec_09.abf: ", 0) == 0) << line;
  EXPECT_NE(err_.str().find("rec_01.abf: Analysis Error: "), std::string::npos);
  EXPECT_NE(err_.str().find("rec_01.abf: phase analysis cancelled at a suspicious cycle\n"),
            std::string::npos);
  EXPECT_NE(err_.str().find("rec_09.abf: Error: "), std::string::npos);
}

TEST_F(BatchSeriesTest, TraceLinesOnlyWhenAsked) {
  Make("rec.abf", 3, 20240115, 36000, 0);
  // regex_match needs the whole line, so a trace line is exactly two numbers with six decimals,
  // each followed by a space.
  const std::regex trace("[0-9]+\\.[0-9]{6} [0-9]+\\.[0-9]{6} ");
  for (bool asked : {false, true}) {
    std::vector<std::string> args = {"--settings", "demo.ini", "--save-dir", "out", "--save",
                                     "none", "--phase", "PD", "--suspicious", "skip", "rec.abf"};
    // --trace is placed ahead of all other options.
    if (asked) args.insert(args.begin(), "--trace");
    // The trace goes to the run's out_ stream; nothing may reach the real standard output.
    testing::internal::CaptureStdout();
    ASSERT_EQ(Run(args), 0) << err_.str();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    int count = 0;
    // Each matching line adds 1, since true converts to 1.
    for (const std::string& line : Lines(out_.str())) count += std::regex_match(line, trace);
    // One line per used reference cycle: the report's "Bursts Detected".
    const std::string report = ReadAll("out/rec.abf.0.000-12.000.sta.txt");
    const size_t at = report.find("Bursts Detected: ");
    ASSERT_NE(at, std::string::npos);
    // 17 is the length of "Bursts Detected: "; stoi reads the count that follows.
    EXPECT_EQ(count, asked ? std::stoi(report.substr(at + 17)) : 0) << out_.str();
  }
}

TEST_F(BatchSeriesTest, ASaveDirectoryThatCannotTakeFilesIsRefusedFirst) {
  Make("rec.abf", 3, 20240115, 36000, 0);
  WriteAll("plain-file", "x");
  fs::create_directory("other");
  fs::copy_file("rec.abf", "other/rec.abf");
  // lexically_normal makes "./rec.abf" come out the same as "rec.abf", as the messages print it.
  auto whole = [](const char* name) { return fs::absolute(name).lexically_normal().string(); };
  struct Case {
    std::vector<std::string> args;  // before the recordings
    std::vector<std::string> recordings;
    std::string why;
  } cases[] = {
      {{"--save-dir", "nowhere"}, {"rec.abf"}, "save directory nowhere does not exist"},
      {{"--save-dir", "plain-file"}, {"rec.abf"}, "save directory plain-file is not a directory"},
      // The table is written last: its folder is checked first.
      {{"--table", "nowhere/series.csv"}, {"rec.abf"},
       "folder of the table " + paths::Join(fs::absolute("out").string(), "nowhere") + " does not exist"},
      {{"--table", whole("plain-file") + "/series.csv"}, {"rec.abf"},
       "folder of the table " + whole("plain-file") + " is not a directory"},
      // Outputs are named by the recording's file name.
      {{}, {"rec.abf", "other/rec.abf"},
       whole("rec.abf") + " and " + whole("other/rec.abf") +
           " have one file name: their files would replace each other's (give them save directories of "
           "their own)"},
      {{}, {"rec.abf", "./rec.abf"}, whole("rec.abf") + " is named twice"},
      {{"--settings", "missing.ini"}, {"rec.abf"}, "cannot read settings file " + whole("missing.ini")},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--settings", "demo.ini", "--phase", "PD"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), c.recordings.begin(), c.recordings.end());
    // Every refusal gives status 2, a single line on standard error prefixed with the program's
    // name, no standard output, and nothing in out.
    EXPECT_EQ(Run(args), 2) << c.why;
    EXPECT_EQ(err_.str(), "tarvenholt-batch: " + c.why + "\n");
    EXPECT_EQ(out_.str(), "");
    EXPECT_TRUE(fs::is_empty("out"));
  }
#ifdef __linux__
  // Not even root may create files in /proc.
  if (fs::is_directory("/proc/self")) {
    // Checked only where /proc exists.
    EXPECT_EQ(Run({"--settings", "demo.ini", "--save-dir", "/proc", "rec.abf"}), 2);
    EXPECT_EQ(err_.str(), "tarvenholt-batch: save directory /proc cannot be written\n");
  }
#endif
  // Only reading needs no save directory.
  EXPECT_EQ(Run({"--settings", "demo.ini", "--save-dir", "nowhere", "--info", "rec.abf"}), 0);
  EXPECT_TRUE(fs::is_empty("out"));
}

TEST_F(BatchSeriesTest, TableOptionsThatDoNotFit) {
  Make("rec.abf", 3, 20240115, 36000, 0);
  WriteAll("bad.csv", "name,temperature\nrec.abf,10\n");
  struct Case {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--table", "t.csv", "rec.abf"}, "tarvenholt-batch: --table needs --phase\n"},
      {{"--phase", "PD", "--conditions", "c.csv", "rec.abf"},
       "tarvenholt-batch: --conditions needs --table or --join-tables\n"},
      {{"--table-part", "rec.abf"}, "tarvenholt-batch: --table-part needs --phase\n"},
      {{"--join-tables", "t.csv", "--phase", "PD", "rec.abf"},
       "tarvenholt-batch: --join-tables joins table parts; it does not go with --phase"},
      {{"--join-tables", "t.csv"}, "tarvenholt-batch: no table part to join\n"},
      {{"--phase", "PD", "--table", "t.csv", "--export", "0", "rec.abf"},
       "tarvenholt-batch: --table does not go with --export or --decimate\n"},
      {{"--phase", "PD", "--table", "t.csv", "--conditions", "bad.csv", "rec.abf"},
       "tarvenholt-batch: conditions file " + fs::absolute("bad.csv").string() +
           " has no 'recording' column\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--settings", "demo.ini", "--save-dir", "out"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(Run(args), 2);
    // Only a prefix is compared, so some expected messages omit their ending; if the actual error
    // is shorter, substr returns less text and the comparison fails.
    EXPECT_EQ(err_.str().substr(0, c.error.size()), c.error);
    EXPECT_TRUE(fs::is_empty("out"));
  }
}

// Each recording run on its own with --table-part (as GNU parallel or a job
// array runs them), the parts joined in any order: the table and summary are
// the bytes one command over all recordings writes, the JSON differs only in
// its command line; a failed recording is in it too.
TEST_F(BatchSeriesTest, TablePartsJoinIntoTheTableOfOneRun) {
  MakeSeries();
  WriteAll("conditions.csv", "recording,temperature\nt10.abf,10\nt20.abf,20\nt15.abf,15\n");
  const std::vector<std::string> common = {"--settings", "demo.ini", "--save", "none", "--phase",
                                           "PD", "--suspicious", "skip"};
  const std::vector<std::string> names = {"t20.abf", "t10.abf", "t15.abf", "missing.abf"};
  fs::create_directories("one");
  std::vector<std::string> args = common;
  for (const char* a : {"--save-dir", "one", "--table", "series.csv", "--conditions", "conditions.csv"})
    args.push_back(a);
  args.insert(args.end(), names.begin(), names.end());
  // The single run over all four recordings, whose outputs in one are the reference; missing.abf
  // makes its status 1.
  ASSERT_EQ(Run(args), 1) << err_.str();

  fs::create_directories("parts");
  for (const std::string& name : names) {
    args = common;
    for (const char* a : {"--save-dir", "parts", "--table-part"}) args.push_back(a);
    args.push_back(name);
    // A failed recording still writes its part, with status 1, so its failure reaches the joined
    // JSON.
    EXPECT_EQ(Run(args), name == "missing.abf" ? 1 : 0) << name << err_.str();
    EXPECT_NE(out_.str().find(paths::Join("parts", name + ".table-part.csv")), std::string::npos)
        << out_.str();
  }
  fs::create_directories("joined");
  // The parts are given in a shuffled order; the joined outputs must still equal the single run's,
  // byte for byte. No --settings is passed here.
  EXPECT_EQ(Run({"--save-dir", "joined", "--join-tables", "series.csv", "--conditions", "conditions.csv",
                 "parts/t15.abf.table-part.csv", "parts/missing.abf.table-part.csv",
                 "parts/t10.abf.table-part.csv", "parts/t20.abf.table-part.csv"}),
            1);  // missing.abf failed
  EXPECT_NE(err_.str().find("missing.abf: recording could not be loaded"), std::string::npos) << err_.str();
  EXPECT_NE(out_.str().find("3 of 4 recordings analysed\n"), std::string::npos) << out_.str();
  EXPECT_EQ(ReadAll("joined/series.csv"), ReadAll("one/series.csv"));
  EXPECT_EQ(ReadAll("joined/series.summary.csv"), ReadAll("one/series.summary.csv"));
  for (const char* stats : {"series.phase-stats.csv", "series.across.csv", "series.q10.csv"})
    EXPECT_EQ(ReadAll(std::string("joined/") + stats), ReadAll(std::string("one/") + stats)) << stats;
  // The command lines necessarily differ, so the array is removed from both JSON texts before
  // comparing; the pattern ends at the first ']'.
  const std::regex commandLine("\"command_line\": \\[[^\\]]*\\]");
  EXPECT_EQ(std::regex_replace(ReadAll("joined/series.json"), commandLine, ""),
            std::regex_replace(ReadAll("one/series.json"), commandLine, ""));

  // Refused before anything is written: a file that is not a part, a part
  // named twice.
  WriteAll("parts/other.csv", "recording,temperature\n");
  struct Case {
    std::vector<std::string> parts;
    std::string error;
  } refusals[] = {
      {{"parts/t10.abf.table-part.csv", "parts/other.csv"},
       "tarvenholt-batch: " + fs::absolute("parts/other.csv").string() + " is not a table part"},
      {{"parts/t10.abf.table-part.csv", "parts/t10.abf.table-part.csv"},
       "tarvenholt-batch: " + fs::absolute("t10.abf").string() + " is named twice"},
      {{"parts/nothing.table-part.csv"},
       "tarvenholt-batch: cannot read " + fs::absolute("parts/nothing.table-part.csv").string()},
  };
  fs::create_directories("refused");
  for (const Case& c : refusals) {
    args = {"--save-dir", "refused", "--join-tables", "t.csv"};
    args.insert(args.end(), c.parts.begin(), c.parts.end());
    EXPECT_EQ(Run(args), 2) << c.error;
    EXPECT_EQ(err_.str().substr(0, c.error.size()), c.error);
    // Every refusal happens before anything is written, so refused stays empty.
    EXPECT_TRUE(fs::is_empty("refused"));
  }
}

// A recording that fails after its header was read still has its start in
// the JSON; one that cannot be read at all has none.
TEST_F(BatchSeriesTest, AFailedRecordingKeepsTheStartItsHeaderHolds) {
  Make("cut.abf", 5, 20240115, 36000, 250);
  // 4096 bytes keep the header, so its start survives even though the recording fails.
  fs::resize_file("cut.abf", 4096);  // the data section cut short
  WriteAll("junk.abf", "not a recording");
  fs::create_directories("out");
  EXPECT_EQ(Run({"--settings", "demo.ini", "--save-dir", "out", "--save", "none", "--phase", "PD",
                 "--table", "t.csv", "cut.abf", "junk.abf"}),
            1);
  const std::string json = ReadAll("out/t.json");
  // 36000 s and 250 ms give 10:00:00.250 on the first day.
  EXPECT_NE(json.find("\"recording\": \"cut.abf\",\n      \"path\": \"" +
                      testing_support::JsonEscaped(fs::absolute("cut.abf").string()) +
                      "\",\n      \"recording_start\": \"2024-01-15T10:00:00.250\",\n      \"status\": \"failed\""),
            std::string::npos)
      << json;
  // Only junk.abf has no readable header, so only its entry can match a null start.
  EXPECT_NE(json.find("\"recording_start\": null,\n      \"status\": \"failed\""), std::string::npos) << json;
}

}  // namespace
