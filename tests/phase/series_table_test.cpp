// The series table: rows and statistics taken from a hand-checked phase
// analysis, the order and time axis of a series, conditions, and the files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/sha256.h"
#include "phase/series_part.h"
#include "phase/series_table.h"
#include "tests/phase/phase_fixture.h"

namespace {

using phase_test::At;
using phase_test::PhaseFixture;
using testing_support::ReadAll;
using testing_support::WriteAll;

// The tests below read fields by position in this order: 2 is cycle, 3 cycle_start, 5 period, 6
// channel, 7 to 11 the burst values from phase_on to spike_frequency, 12 skipped and 13
// skip_reason.
const char* const kHeader =
    "recording,recording_start,cycle,cycle_start,series_time,period,channel,phase_on,"
    "phase_off,burst_duration,spikes,spike_frequency,skipped,skip_reason";

// Splits on '\n' alone, so every line must end with one. "a\nb\n" gives {"a", "b"} and leaves at
// equal to the size. Text after the last line end is dropped and reported as a failure, and empty
// text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(text.substr(at, end - at));
  EXPECT_EQ(at, text.size()) << "the last line has no line end";
  return lines;
}

// Splits at every comma and ignores quotes, so "a,,b" gives {"a", "", "b"} and a quoted field
// holding a comma comes apart. Tests that check such fields compare the line's tail instead. A
// line without a comma gives one field.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  size_t at = 0;
  for (size_t comma; (comma = line.find(',', at)) != std::string::npos; at = comma + 1)
    fields.push_back(line.substr(at, comma - at));
  fields.push_back(line.substr(at));
  return fields;
}

// Adds a start date and milliseconds to the fixture's recording, and a Write helper that keeps the
// series files' names and warnings for the checks.
class SeriesTableTest : public PhaseFixture {
 protected:
  // With the fixture's start time of 36000 s, this date and these milliseconds give the
  // recording_start 2024-01-15T10:00:00.250 seen in the expected rows.
  void SetUp() override {
    PhaseFixture::SetUp();
    SetStartDate(20240115);
    SetStartMillis(250);
  }

  // Takes the recording into r, runs the analysis with the given reference slot (which must return
  // 1), then takes the results into r. The two capture calls bracket the run in that order.
  series::RecordingResult Analyse(int reference) {
    series::RecordingResult r;
    series::CaptureRecording(r);
    EXPECT_EQ(RunQuiet(reference), 1);
    series::CaptureAnalysis(r);
    return r;
  }

  // Writes all series files beside a series.csv in the temporary directory and returns the table's
  // lines. Warnings are cleared first so that each call sees only its own; files and warnings stay
  // in members for later checks.
  std::vector<std::string> Write(const std::vector<series::RecordingResult>& recordings,
                                 const series::Conditions* conditions = nullptr) {
    files = series::SeriesFileNames(dir.file("series.csv"));
    warnings.clear();
    std::string error;
    series::RunInfo run;
    run.settingsPath = dir.file("Kelvoro.ini");
    // The last argument holds a space and quotes, so the command line has to be escaped wherever
    // it is written.
    run.commandLine = {"tarvenholt-batch", "--phase", "PD", "--table", "series.csv", "a \"b\""};
    EXPECT_TRUE(series::WriteSeries(files, recordings, conditions, run, warnings, error)) << error;
    return Lines(ReadAll(files.table));
  }

  series::SeriesFiles files;
  std::vector<std::string> warnings;
};

// PD's five cycles with LP's bursts (one before the first cycle, two in cycle
// 1, none in cycle 2, one after the last cycle's end) and PY's single burst:
// every value worked out from the bursts, at 1 ms per sample.
TEST_F(SeriesTableTest, RowsOfTheHandCheckedRecording) {
  MakeDemo();
  const std::vector<std::string> lines = Write({Analyse(pd)});
  // As the only recording, this one also starts the series, so each cycle's series_time below
  // equals its cycle_start.
  const std::string p = "exp07.abf,2024-01-15T10:00:00.250,";
  // Cycle starts and periods are samples times the 32-bit 0.001 s.
  const std::string c0 = "0,1.0000000474974513,1.0000000474974513,1.0000000474974513,";
  const std::string c1 = "1,2.0000000949949026,2.0000000949949026,1.1000000522471964,";
  const std::string c2 = "2,3.100000147242099,3.100000147242099,0.9000000427477062,";
  const std::string c3 = "3,4.000000189989805,4.000000189989805,1.0000000474974513,";
  const std::string c4 = "4,5.0000002374872565,5.0000002374872565,,";
  // Worked example for cycle 1 (2000 to 3100, period 1100). LP's burst from 2500 to 2700 gives
  // phases 500/1100 and 700/1100. The burst from 2900 to 2950 with 2 spikes gives 0.05 s and (2 -
  // 1) / 0.05 = 20 Hz. PD's single spike in cycle 3 gives 0 for phases, duration and frequency.
  // LP's bursts at 500 and 6500 get no row.
  const std::vector<std::string> expected = {
      kHeader,
      p + c0 + "Ch0.PD,0,0.2,0.2,3,10,0,",
      p + c0 + "Ch0.LP,0.3,0.5,0.2,3,10,0,",
      p + c0 + "Ch0.PY,,,,,,0,",
      p + c1 + "Ch0.PD,0,0.2727272727272727,0.3,4,10,0,",
      p + c1 + "Ch0.LP,0.45454545454545453,0.6363636363636364,0.2,3,10,0,",
      p + c1 + "Ch0.LP,0.8181818181818182,0.8636363636363636,0.05,2,20,0,",
      p + c1 + "Ch0.PY,,,,,,0,",
      p + c2 + "Ch0.PD,0,0.2222222222222222,0.2,2,5,0,",
      p + c2 + "Ch0.LP,,,,,,0,",
      p + c2 + "Ch0.PY,0.4444444444444444,0.6666666666666666,0.2,3,10,0,",
      p + c3 + "Ch0.PD,0,0,0,1,0,0,",
      p + c3 + "Ch0.LP,0.4,0.6,0.2,3,10,0,",
      p + c3 + "Ch0.PY,,,,,,0,",
      // The last cycle has no following start: no period, no phases.
      p + c4 + "Ch0.PD,,,0.2,3,10,0,",
      p + c4 + "Ch0.LP,,,0.2,3,10,0,",
      p + c4 + "Ch0.PY,,,,,,0,",
  };
  EXPECT_EQ(lines, expected);
  // The demo has no silent unit and a valid start, so no warning is expected.
  EXPECT_TRUE(warnings.empty());
}

TEST_F(SeriesTableTest, SummaryHoldsTheReportsStatistics) {
  MakeDemo();
  Write({Analyse(pd)});
  // A header, then one line for each unit of the single recording: PD, LP and PY.
  const std::vector<std::string> lines = Lines(ReadAll(files.summary));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0],
            "recording,recording_start,reference,channel,period_mean,period_sd,period_count,"
            "cycle_frequency,cycle_frequency_sd,phase_on_mean,phase_on_sd,phase_off_mean,"
            "phase_off_sd,burst_duration_mean,burst_duration_sd,spikes_mean,spikes_sd,"
            "spike_frequency_mean,spike_frequency_sd,bursts,single_spike_bursts");
  // Periods 1000, 1100, 900, 1000 samples: mean 1 s, SD sqrt(5000) ms.
  const double sd = std::sqrt(5000.0) / 1000;
  // The summary's phases are mean latencies over the mean period. LP's onsets average 500 samples
  // and its offsets 670, giving 0.5 and 0.67 against 1000. Its durations of 200, 200, 50, 200 and
  // 200 average 0.17 s.
  struct Channel {
    const char* name;
    double phaseOn, phaseOff, duration, spikes;
    int bursts, single;
  } channels[] = {
      // PD: durations 200, 300, 200, 0, 200; spikes 3, 4, 2, 1, 3.
      {"Ch0.PD", 0.0, 0.18, 0.18, 2.6, 5, 1},
      // LP: onsets 300, 500, 900, 400, 400 against the mean period 1000.
      {"Ch0.LP", 0.5, 0.67, 0.17, 2.8, 5, 0},
      {"Ch0.PY", 0.4, 0.6, 0.2, 3.0, 1, 0},
  };
  for (size_t i = 0; i < 3; ++i) {
    const std::vector<std::string> f = Fields(lines[i + 1]);
    ASSERT_EQ(f.size(), 21u) << lines[i + 1];
    EXPECT_EQ(f[0], "exp07.abf");
    EXPECT_EQ(f[1], "2024-01-15T10:00:00.250");
    EXPECT_EQ(f[2], "Ch0.PD");
    EXPECT_EQ(f[3], channels[i].name);
    EXPECT_NEAR(std::stod(f[4]), 1.0, 1e-12);
    // sqrt(5000) comes from squared deviations 0, 100², 100² and 0, which sum to 20000, divided by
    // the four periods rather than by three.
    EXPECT_NEAR(std::stod(f[5]), sd, 1e-12);
    // Four periods: the last cycle has none.
    EXPECT_EQ(f[6], "4");
    EXPECT_NEAR(std::stod(f[7]), 1.0, 1e-12);
    // The cycle frequency SD is 1 - mean / (mean + SD) in ms. With an SD of about 70.7 ms that is
    // 1 - 1000 / 1070.7, about 0.066.
    EXPECT_NEAR(std::stod(f[8]), 1.0 - 1000.0 / (1000.0 + 1000 * sd), 1e-12);
    EXPECT_NEAR(std::stod(f[9]), channels[i].phaseOn, 1e-12) << channels[i].name;
    // Offsets and durations get a looser bound because burst durations are computed with the
    // single-precision sample interval.
    EXPECT_NEAR(std::stod(f[11]), channels[i].phaseOff, 1e-7) << channels[i].name;
    EXPECT_NEAR(std::stod(f[13]), channels[i].duration, 1e-7) << channels[i].name;
    EXPECT_NEAR(std::stod(f[15]), channels[i].spikes, 1e-12) << channels[i].name;
    // PD counts five bursts, including the last cycle's and the single spike at 4000. LP also
    // counts five, leaving out the bursts at 500 and 6500.
    EXPECT_EQ(std::stoi(f[19]), channels[i].bursts) << channels[i].name;
    EXPECT_EQ(std::stoi(f[20]), channels[i].single) << channels[i].name;
  }
}

// A unit set up but silent in this recording: named in a warning, and in the
// table and summary with its rows empty and no bursts, so that every
// recording of a series has the same units.
TEST_F(SeriesTableTest, ASilentUnitKeepsItsRowsEmpty) {
  // Naming raw channel 0 makes every unit appear as lvn.<unit>.
  SetChanName(0, "lvn");
  const int ref = AddChannel("PD", At({1000, 2000, 3000}));
  AddChannel("LP", At({1400, 2400}));
  // A unit with neither spikes nor bursts.
  AddChannel("VD", {});
  // Cleared so that the comparison below sees only what the analysis prints.
  runtime->ClearTranscript();
  const series::RecordingResult r = Analyse(ref);
  EXPECT_EQ(runtime->TranscriptText(),
            "Warning: lvn.VD has no burst in exp07.abf: it is left out of the phase analysis (empty in "
            "a series table).\n");
  const std::vector<std::string> lines = Write({r});
  // A header plus three cycles of three units each; VD is kept although it never bursts.
  ASSERT_EQ(lines.size(), 1u + 3 * 3);
  for (int j = 0; j < 3; ++j) {
    const std::vector<std::string> f = Fields(lines[static_cast<size_t>(1 + 3 * j + 2)]);
    EXPECT_EQ(f[2], std::to_string(j));
    EXPECT_EQ(f[6], "lvn.VD");
    // Phase on, phase off, duration, spikes and spike frequency are all empty.
    for (size_t k = 7; k <= 11; ++k) EXPECT_EQ(f[k], "") << k;
  }
  const std::vector<std::string> summary = Lines(ReadAll(files.summary));
  ASSERT_EQ(summary.size(), 4u);
  const std::vector<std::string> f = Fields(summary[3]);
  EXPECT_EQ(f[3], "lvn.VD");
  // Fields 9 to 18 hold the phase, duration, spike and spike frequency statistics. They are all
  // empty, and the burst count is 0.
  for (size_t k = 9; k <= 18; ++k) EXPECT_EQ(f[k], "") << k;
  EXPECT_EQ(f[19], "0");
}

TEST_F(SeriesTableTest, SkippedCycleHasEmptyValues) {
  // The cycle at 4000 lasts 2500 samples, twice the others: skipped.
  const int ref = AddChannel("PD", At({1000, 2000, 3000, 4000, 6500, 7500, 8500}));
  // LP bursts 400 samples after each PD onset except the last, including 4400 inside the long
  // cycle.
  AddChannel("LP", At({1400, 2400, 3400, 4400, 6900, 7900}));
  // Skip answers the long-cycle question without a listener. It is set back to Ask straight after,
  // since only this analysis needs it.
  SetSuspiciousAnswer(SuspiciousAnswer::Skip);
  series::RecordingResult r = Analyse(ref);
  SetSuspiciousAnswer(SuspiciousAnswer::Ask);
  // Seven reference bursts give seven cycles; only the long one at 4000 is skipped.
  EXPECT_EQ(r.cycles, 7);
  EXPECT_EQ(r.skippedCycles, 1);
  const std::vector<std::string> lines = Write({r});
  // A header plus a PD and an LP row for each of the seven cycles.
  ASSERT_EQ(lines.size(), 1u + 14u);
  // Cycle 3, the one at 4000, has its rows at 1 + 2 × 3 = 7 and 8.
  const std::vector<std::string> pd = Fields(lines[7]), lp = Fields(lines[8]);
  EXPECT_EQ(pd[2], "3");
  EXPECT_EQ(lp[2], "3");
  for (const auto* f : {&pd, &lp}) {
    EXPECT_EQ((*f)[3], "4.000000189989805");  // the start stays
    // The period and every burst value are emptied, even for LP's burst at 4400, which lies inside
    // the cycle.
    for (size_t i : {5u, 7u, 8u, 9u, 10u, 11u}) EXPECT_EQ((*f)[i], "") << i;
    EXPECT_EQ((*f)[12], "1");
    EXPECT_EQ((*f)[13], "suspicious");
  }
  // Cycle 4, at 6500, is used again.
  EXPECT_EQ(Fields(lines[9])[12], "0");
  EXPECT_EQ(Fields(lines[9])[13], "");
  // LP at 6900 against PD at 6500, over a period of 1000, gives 0.4.
  EXPECT_EQ(Fields(lines[10])[7], "0.4");  // LP of the next cycle is back
}

// Units are named by nerve and unit; a second unit of the same names on one
// nerve gets its slot, as its spike files do, so no two share table rows.
TEST_F(SeriesTableTest, UnitsOfOneNameAreToldApart) {
  // Units on raw channel 0 are then named lvn.<unit>, and two spike channels below are both called
  // PY.
  SetChanName(0, "lvn");
  const int ref = AddChannel("PD", At({1000, 2000, 3000}));
  AddChannel("PY", At({1400, 2400}));
  // The second PY's slot becomes the suffix that sets its name apart.
  const int second = AddChannel("PY", At({1600, 2600}));
  AddChannel("LP", {});
  const series::RecordingResult r = Analyse(ref);
  std::vector<std::string> names;
  for (const series::ChannelStats& c : r.channels) names.push_back(c.name);
  EXPECT_EQ(names, (std::vector<std::string>{"lvn.PD", "lvn.PY", "lvn.PY.ch" + std::to_string(second),
                                             "lvn.LP"}));
  EXPECT_EQ(r.reference, "lvn.PD");
  const std::vector<std::string> lines = Write({r});
  // A header plus three cycles of four units, the silent LP included.
  ASSERT_EQ(lines.size(), 1u + 3 * 4);
  // Within a cycle, rows follow the order the channels were added: PD, then both PYs.
  EXPECT_EQ(Fields(lines[2])[6], "lvn.PY");
  EXPECT_EQ(Fields(lines[3])[6], "lvn.PY.ch" + std::to_string(second));
  // The results and statistics files keep the units' own names.
  EXPECT_EQ(GetPhaseResult(1).name, "PY");
}

// A reference burst that the recording's start or end may have cut (closer to
// the edge than the longest interval between its spikes) biases its cycle: the
// table skips that cycle as "clipped" and the summary leaves it out, while
// the analysis behind the results and statistics files keeps it.
TEST_F(SeriesTableTest, ACycleCutByTheRecordingsEdgeIsSkippedAsClipped) {
  // Each case gives the reference bursts, the cycles expected to be clipped, and the recording's
  // length in samples (10000 unless given).
  struct Case {
    const char* what;
    std::vector<phase_test::Burst> reference;
    std::vector<int> clipped;
    int samples = 10000;
  } cases[] = {
      {"first burst at the start", {{5, 205, 3}, {1000, 1200, 3}, {2000, 2200, 3}, {3100, 3300, 3}, {4000, 4200, 3}},
       {0}},
      {"last burst at the end", {{1000, 1200, 3}, {2000, 2200, 3}, {3100, 3300, 3}, {4000, 4200, 3}, {4850, 4990, 3}},
       {4}, 5000},
      {"the first burst farther from the start than its intervals", {{150, 350, 3}, {1000, 1200, 3}, {2000, 2200, 3}, {3100, 3300, 3}, {4000, 4200, 3}},
       {}},
  };
  // The spikes of 5 to 205 lie 100 apart, and the burst starts 5 samples in, closer than 100, so
  // cycle 0 is clipped. 150 to 350 starts 150 in, so nothing is clipped. 4850 to 4990 has spikes
  // 70 apart and ends 10 samples before 5000, so its cycle is clipped.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case builds its channels afresh, so the table is reset and raw channel 0 allocated
    // again.
    InitializeChannels();
    ASSERT_EQ(AllocRawChannels(1, 10), 1);
    // The length and the time axis end follow the case: 5000 samples are 5 s at 1 ms per sample.
    SetSamplesPerChan(c.samples);
    SetX2(c.samples / 1000.0);
    const int ref = AddChannel("PD", c.reference);
    // A second unit, whose rows in a clipped cycle must be emptied as well.
    AddChannel("LP", At({300, 1300, 2400, 3400, 4300}));
    const series::RecordingResult r = Analyse(ref);
    std::vector<int> clipped;
    // The clipped cycles by index, for comparison with the case's list.
    for (int j = 0; j < r.cycles; ++j)
      if (r.skipped[static_cast<size_t>(j)] == series::kClipped) clipped.push_back(j);
    EXPECT_EQ(clipped, c.clipped);
    EXPECT_EQ(r.skippedCycles, static_cast<int>(c.clipped.size()));
    // The analysis itself counts every cycle.
    EXPECT_EQ(GetPhaseResult(0).burstsUsed, 5);
    // The summary: the other cycles' values alone.
    std::vector<double> periods, lpOnsets;
    // The periods the summary should use: those of cycles that are not skipped and have a period.
    for (int j = 0; j < r.cycles; ++j) {
      const size_t u = static_cast<size_t>(j);
      if (r.skipped[u]) continue;
      if (r.hasPeriod[u]) periods.push_back(r.period[u]);
    }
    EXPECT_EQ(r.periodCount, static_cast<int>(periods.size()));
    // The reference's burst count leaves out each clipped cycle's burst.
    EXPECT_EQ(r.channels[0].bursts, 5 - static_cast<int>(c.clipped.size()));
    double sum = 0;
    for (double p : periods) sum += p;
    EXPECT_NEAR(r.periodMean, sum / static_cast<double>(periods.size()), 1e-6);
    const std::vector<std::string> lines = Write({r});
    for (size_t i = 1; i < lines.size(); ++i) {
      const std::vector<std::string> f = Fields(lines[i]);
      // A row belongs to a clipped cycle when its cycle field is in the case's list.
      const bool cut = std::find(c.clipped.begin(), c.clipped.end(), std::stoi(f[2])) != c.clipped.end();
      EXPECT_EQ(f[12], cut ? "1" : "0") << lines[i];
      EXPECT_EQ(f[13], cut ? "clipped" : "") << lines[i];
      if (cut) {
        for (size_t k = 7; k <= 11; ++k) EXPECT_EQ(f[k], "") << lines[i];
      }
    }
  }
}

// MakeStart takes a yyyymmdd date, seconds into the day and milliseconds; 36000 s is 10:00:00.
// IsoText gives empty text for a day that does not exist, a date of 0, seconds outside 0 to 86399,
// or 1000 milliseconds.
TEST(SeriesStartTest, DatesAndTimesOfDay) {
  struct Case {
    int date, seconds, millis;
    const char* iso;  // "" not known
  } cases[] = {
      {20240115, 36000, 250, "2024-01-15T10:00:00.250"},
      {20240229, 86399, 999, "2024-02-29T23:59:59.999"},
      {20230229, 0, 0, ""},   // no leap day that year
      {20241301, 0, 0, ""},
      {0, 0, 0, ""},          // text recordings carry no date
      {20240115, 86400, 0, ""},
      {20240115, -1, 0, ""},
      {20240115, 0, 1000, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(series::IsoText(series::MakeStart(c.date, c.seconds, c.millis)), c.iso) << c.date;
  // Across a month's, a year's and a leap day's end.
  struct Span {
    int dateA, dateB;
    long long days;
  } spans[] = {{20240131, 20240201, 1}, {20231231, 20240101, 1}, {20240228, 20240301, 2},
               {19700101, 20240115, 19737}};
  // From 1970-01-01 to 2024-01-15: 54 years of 365 days is 19710, plus 13 leap days from 1972 to
  // 2020, plus 14 days of January, giving 19737.
  for (const Span& s : spans)
    EXPECT_EQ(series::MakeStart(s.dateB, 0, 0).epochMillis - series::MakeStart(s.dateA, 0, 0).epochMillis,
              s.days * 86400000LL)
        << s.dateA;
}

// A recording made by hand: one channel, cycles 0.5 s apart.
series::RecordingResult Recording(const std::string& name, int date, int seconds, int millis,
                                  int cycles) {
  series::RecordingResult r;
  r.name = name;
  r.path = "/data/" + name;
  r.start = series::MakeStart(date, seconds, millis);
  r.status = series::Status::Analysed;
  r.reference = "PD";
  r.cycles = cycles;
  series::ChannelStats pd;
  pd.name = "PD";
  pd.reference = true;
  r.channels = {pd};
  for (int j = 0; j < cycles; ++j) {
    r.cycleStart.push_back(0.5 * j);
    r.period.push_back(0.5);
    // Only the last cycle lacks a period, so its row shows no period and no phases in the table.
    r.hasPeriod.push_back(j + 1 < cycles);
    r.skipped.push_back(0);
    series::Row row;
    row.cycle = j;
    row.burst = true;
    row.seconds = 0.125;
    row.spikes = 4;
    // The frequency is stored as given and appears unchanged, as 24, in the table.
    row.frequency = 24;
    r.rows.push_back(row);
  }
  return r;
}

TEST_F(SeriesTableTest, SeriesIsOrderedByStartAcrossMidnight) {
  // Named out of order; b starts 1.75 s after a, on the next day; c has no
  // date; f failed after it was loaded (its start is known, it has no rows).
  std::vector<series::RecordingResult> recordings = {
      Recording("b.abf", 20240116, 1, 250, 2), Recording("c.txt", 0, 0, 0, 1),
      Recording("a.abf", 20240115, 86399, 500, 2)};
  // A failed recording with zero cycles: it has no table rows but still appears in the JSON.
  series::RecordingResult failed = Recording("f.abf", 20240116, 3600, 0, 0);
  failed.status = series::Status::Failed;
  failed.message = "recording could not be loaded: Error: File read error - data section";
  failed.messages = {"Error: File read error - data section"};
  recordings.push_back(failed);
  const std::vector<std::string> lines = Write(recordings);
  // b's series_time adds its 1.75 s lag to each cycle start, so 0.5 gives 2.25. c.txt comes last
  // with an empty start and series_time, and f gives no row.
  const std::vector<std::string> expected = {
      kHeader,
      "a.abf,2024-01-15T23:59:59.500,0,0,0,0.5,PD,0,0,0.125,4,24,0,",
      "a.abf,2024-01-15T23:59:59.500,1,0.5,0.5,,PD,,,0.125,4,24,0,",
      "b.abf,2024-01-16T00:00:01.250,0,0,1.75,0.5,PD,0,0,0.125,4,24,0,",
      "b.abf,2024-01-16T00:00:01.250,1,0.5,2.25,,PD,,,0.125,4,24,0,",
      "c.txt,,0,0,,,PD,,,0.125,4,24,0,",
  };
  EXPECT_EQ(lines, expected);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0],
            "c.txt: Warning: the recording holds no valid start date and time; its "
            "recording_start and series_time are empty");

  // The JSON: the run, and every recording in the table's order, the failed
  // one with its reason and no rows.
  WriteAll(dir.file("Kelvoro.ini"), "[Directories]\r\n");
  // Built from a run whose settings file was just written, so its sha256 can be checked against
  // the same bytes.
  const std::string json = series::SeriesJson(files, recordings, nullptr, [&] {
    series::RunInfo run;
    run.settingsPath = dir.file("Kelvoro.ini");
    run.commandLine = {"tarvenholt-batch", "a \"b\""};
    return run;
  }());
  for (const std::string& piece :
       {std::string("\"version\": \"2.1\""),
        "\"settings\": {\"path\": \"" + testing_support::JsonEscaped(dir.file("Kelvoro.ini")) +
            "\", \"sha256\": \"" +
            hashing::Sha256Hex("[Directories]\r\n") + "\"}",
        std::string("\"command_line\": [\"tarvenholt-batch\", \"a \\\"b\\\"\"]"),
        std::string("\"table\": \"series.csv\""), std::string("\"summary\": \"series.summary.csv\""),
        std::string("\"conditions\": null"),
        std::string("\"series_start\": \"2024-01-15T23:59:59.500\""),
        std::string("\"recording\": \"f.abf\",\n      \"path\": \"/data/f.abf\",\n"
                    "      \"recording_start\": \"2024-01-16T01:00:00.000\",\n"
                    "      \"status\": \"failed\",\n      \"message\": \"recording could not be "
                    "loaded: Error: File read error - data section\",\n      \"messages\": "
                    "[\"Error: File read error - data section\"]")})
    EXPECT_NE(json.find(piece), std::string::npos) << piece << "\n" << json;
  // In the table's order, then the failed one by its start, c without one last.
  const size_t f = json.find("\"f.abf\""), a = json.find("\"a.abf\""), b = json.find("\"b.abf\""),
               c = json.find("\"c.txt\"");
  // a, b and f are ordered by start (f at 01:00 on the 16th); c, which has no start, comes last.
  EXPECT_TRUE(a < b && b < f && f < c) << json;
  EXPECT_NE(json.find("\"status\": \"analysed\",\n      \"reference\": \"PD\",\n      \"cycles\": 2,\n"
                      "      \"skipped_cycles\": 0,\n      \"rows\": 2,"),
            std::string::npos);
}

// A part holds every value exactly and every text as it was: the table and
// summary written from it are the bytes written from the recording itself.
// A damaged part is refused with the line at fault.
TEST_F(SeriesTableTest, ATablePartReadsBackEveryValueOrIsRefused) {
  // Values that a short or lossy format would lose: a name with a comma and quotes, a non-UTF-8
  // byte, 0.1 + 0.2 and 2/3 needing 17 digits, 1e-300, a single-precision 1/3, the largest double
  // below 0.5, and messages holding a line break or nothing.
  series::RecordingResult r = Recording("odd, \"name\".abf", 20240229, 86399, 999, 3);
  r.channels[0].name = "lvn.PD \xff";
  r.channels[0].phaseOffMean = 0.1 + 0.2;
  r.channels[0].durationSD = 1e-300;
  r.rows[1].phaseOff = 2.0 / 3.0;
  r.rows[2].frequency = static_cast<double>(1.0f / 3.0f);
  r.skipped[1] = series::kClipped;
  r.messages = {"Analysis Error: line\nbreak", ""};
  r.periodMean = 0.49999999999999994;
  series::RunInfo run;
  run.settingsPath = "/data/Kelvoro, 2.ini";
  run.commandLine = {"tarvenholt-batch", "--table-part", "a b"};
  const std::string part = dir.file("part.csv");
  ASSERT_TRUE(series::WriteTablePart(part, r, run));
  series::RecordingResult back;
  series::RunInfo backRun;
  std::string error;
  ASSERT_TRUE(series::ReadTablePart(part, back, backRun, error)) << error;
  EXPECT_EQ(backRun.settingsPath, run.settingsPath);
  EXPECT_EQ(backRun.commandLine, run.commandLine);
  EXPECT_EQ(back.messages, r.messages);
  // The files written from the original and from the read-back part must match byte for byte,
  // table and summary alike.
  const std::vector<std::string> original = Write({r});
  const std::string summary = ReadAll(files.summary);
  EXPECT_EQ(Write({back}), original);
  EXPECT_EQ(ReadAll(files.summary), summary);

  // Each damage replaces the first occurrence of from in the intact text. Only the start of the
  // error is fixed: the part's path followed by the given words.
  const std::string text = ReadAll(part);
  struct Damage {
    const char* what;
    std::string from, to;  // the first from in the part becomes to
    const char* error;     // after the path
  } damages[] = {
      {"another file", "tarvenholt-table-part,1", "recording,temperature", " is not a table part"},
      {"a newer version", "tarvenholt-table-part,1", "tarvenholt-table-part,2", " is a table part of another version"},
      {"a number that is not", "\nrow,1,0,", "\nrow,1,x,", ", line "},
      {"a field missing", "\ncycle,0.5,", "\ncycle,", ", line "},
      {"a row of a channel it lacks", "\nrow,2,0,", "\nrow,2,7,", ": a row of a cycle or channel"},
      {"a cycle missing", "\ncycle,1,", "\nnote,1,", ", line "},
  };
  for (const Damage& d : damages) {
    std::string damaged = text;
    const size_t at = damaged.find(d.from);
    // A piece that cannot be found stops the case, since nothing would be damaged.
    ASSERT_NE(at, std::string::npos) << d.what;
    damaged.replace(at, d.from.size(), d.to);
    WriteAll(part, damaged);
    EXPECT_FALSE(series::ReadTablePart(part, back, backRun, error)) << d.what;
    EXPECT_EQ(error.substr(0, part.size() + std::string(d.error).size()), part + d.error) << d.what << ": " << error;
  }
}

// The recordings named in each line's first field, each once, in order.
std::vector<std::string> RecordingsInOrder(const std::vector<std::string>& lines) {
  std::vector<std::string> names;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string name = Fields(lines[i])[0];
    // A name is added only when it differs from the previous line's, so a recording whose lines
    // were split apart would appear twice.
    if (names.empty() || names.back() != name) names.push_back(name);
  }
  return names;
}

// Recordings of one start keep the order they were given in; more than a
// handful, where an unstable sort would mix them.
TEST_F(SeriesTableTest, EqualStartsKeepTheOrderGiven) {
  std::vector<series::RecordingResult> recordings;
  std::vector<std::string> expected[3];
  for (int i = 0; i < 40; ++i) {
    const std::string name = std::string(i < 10 ? "r0" : "r") + std::to_string(i) + ".abf";
    // (i × 7) % 3 runs 0, 1, 2, 0 … as i rises, so r00 starts at 0, r01 at 1 min, r02 at 2 min,
    // and r03 at 0 again.
    const int group = (i * 7) % 3;  // starts at 2, 1 and 0 minutes, mixed
    recordings.push_back(Recording(name, 20240115, 60 * group, 0, 2));
    expected[group].push_back(name);
  }
  std::vector<std::string> order;
  // Expected: the earliest start first, each group in the order given.
  for (const auto& group : expected) order.insert(order.end(), group.begin(), group.end());

  EXPECT_EQ(RecordingsInOrder(Write(recordings)), order);
  EXPECT_EQ(RecordingsInOrder(Lines(ReadAll(files.summary))), order);
  const std::string json = ReadAll(files.json);
  std::vector<std::string> inJson;
  const std::string key = "\"recording\": \"";
  // Every recording key in the JSON, in order of appearance.
  for (size_t at = json.find(key); at != std::string::npos; at = json.find(key, at + 1)) {
    const size_t from = at + key.size();
    inJson.push_back(json.substr(from, json.find('"', from) - from));
  }
  EXPECT_EQ(inJson, order);
}

// A strict reader of JSON text: true when the whole text is one valid value;
// every string it holds, decoded, into strings.
class StrictJson {
 public:
  // The text is kept by value; at_ is the read position.
  explicit StrictJson(const std::string& text) : t_(text) {}
  // True only when one value parses and nothing but whitespace follows it.
  bool Valid() {
    const bool ok = Value();
    Space();
    return ok && at_ == t_.size();
  }
  std::vector<std::string> strings;

 private:
  // Skips the four JSON whitespace characters.
  void Space() {
    while (at_ < t_.size() && (t_[at_] == ' ' || t_[at_] == '\n' || t_[at_] == '\r' || t_[at_] == '\t')) ++at_;
  }
  // Skips whitespace first, then takes c if it comes next.
  bool Eat(char c) {
    Space();
    if (at_ < t_.size() && t_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  // Matches a keyword exactly at the current position, without skipping whitespace first.
  bool Word(const char* w) {
    const std::string word(w);
    if (t_.compare(at_, word.size(), word) != 0) return false;
    at_ += word.size();
    return true;
  }
  bool String() {
    if (!Eat('"')) return false;
    std::string s;
    while (at_ < t_.size() && t_[at_] != '"') {
      const char c = t_[at_++];
      // A raw control character, such as a line break or tab from a message, must have been
      // escaped.
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        s += c;
        continue;
      }
      if (at_ >= t_.size()) return false;
      const char e = t_[at_++];
      const std::string simple = "\"\\/bfnrt", meant = "\"\\/\b\f\n\r\t";
      // Simple escapes map by position: the k-th character of simple stands for the k-th of meant.
      if (const size_t k = simple.find(e); k != std::string::npos) {
        s += meant[k];
      } else if (e == 'u' && at_ + 4 <= t_.size() &&
                 t_.find_first_not_of("0123456789abcdefABCDEF", at_) >= at_ + 4) {
        s += static_cast<char>(std::stoi(t_.substr(at_, 4), nullptr, 16));  // control characters only here
        at_ += 4;
      } else {
        return false;
      }
    }
    // A string that is never closed fails.
    if (at_ >= t_.size()) return false;
    ++at_;
    // Every string, keys included, is collected decoded.
    strings.push_back(s);
    return true;
  }
  bool Value() {
    Space();
    if (at_ >= t_.size()) return false;
    const char c = t_[at_];
    if (c == '"') return String();
    // Objects need string keys, and a trailing comma fails because another member must follow it.
    if (c == '{') {
      ++at_;
      if (Eat('}')) return true;
      do {
        if (!String() || !Eat(':') || !Value()) return false;
      } while (Eat(','));
      return Eat('}');
    }
    if (c == '[') {
      ++at_;
      if (Eat(']')) return true;
      do {
        if (!Value()) return false;
      } while (Eat(','));
      return Eat(']');
    }
    if (Word("null") || Word("true") || Word("false")) return true;
    // A number is any non-empty run of sign, digit, point and exponent characters.
    const size_t end = t_.find_first_not_of("-+.eE0123456789", at_);
    if (end == at_) return false;
    at_ = end == std::string::npos ? t_.size() : end;
    return true;
  }
  const std::string t_;
  size_t at_ = 0;
};

// Backslashes and quotes in paths and messages, as a Windows run writes them.
TEST_F(SeriesTableTest, WindowsPathsAndMessagesGiveValidJson) {
  series::RecordingResult ok = Recording("exp07.abf", 20240115, 0, 0, 2);
  // Backslashes and quotes that the JSON must escape; the network path starts with two
  // backslashes.
  ok.path = "c:\\data\\day \"1\"\\exp07.abf";
  series::RecordingResult failed = Recording("exp08.abf", 20240115, 60, 0, 0);
  failed.status = series::Status::Failed;
  failed.path = "\\\\lab-nas\\rec\\exp08.abf";
  failed.message = "recording could not be loaded: Error: file open error - loadPath\n\\\\lab-nas\\rec\\exp08.abf";
  failed.messages = {"Error: \"c:\\temp\" is full\t(\\)"};
  Write({ok, failed});
  StrictJson json(ReadAll(files.json));
  ASSERT_TRUE(json.Valid()) << ReadAll(files.json);
  // Each text must come back decoded among the JSON's strings, so escaping has to reverse exactly.
  for (const std::string& text : {ok.path, failed.path, failed.message, failed.messages[0]})
    EXPECT_NE(std::find(json.strings.begin(), json.strings.end(), text), json.strings.end()) << text;
}

TEST_F(SeriesTableTest, ConditionsTravelWithTheirRecording) {
  // A UTF-8 byte order mark and CRLF line ends. a's row names it with a directory, yet it still
  // matches a.abf.
  WriteAll(dir.file("conditions.csv"),
           "\xEF\xBB\xBFrecording,temperature,drug\r\n"
           "/elsewhere/a.abf,10,none\r\n"
           "b.abf,12.5,\"proctolin, 1 uM\"\r\n");
  series::Conditions conditions;
  std::string error;
  ASSERT_TRUE(series::ReadConditions(dir.file("conditions.csv"), conditions, error)) << error;
  std::vector<series::RecordingResult> recordings = {Recording("a.abf", 20240115, 0, 0, 1),
                                                     Recording("b.abf", 20240115, 60, 0, 1),
                                                     Recording("d.abf", 20240115, 120, 0, 1)};
  const std::vector<std::string> lines = Write(recordings, &conditions);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], std::string(kHeader) + ",temperature,drug");
  // The last 8 characters: a's temperature and drug.
  EXPECT_EQ(lines[1].substr(lines[1].size() - 8), ",10,none");
  // The drug, which holds a comma, is written quoted again.
  EXPECT_EQ(lines[2].substr(lines[2].size() - 23), ",12.5,\"proctolin, 1 uM\"");
  EXPECT_EQ(lines[3].substr(lines[3].size() - 5), ",0,,,");  // skipped 0, no reason, two empty fields
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "d.abf: Warning: not in the conditions file " + dir.file("conditions.csv") +
                             "; its condition fields are empty");
  const std::vector<std::string> summary = Lines(ReadAll(files.summary));
  EXPECT_EQ(summary[0].substr(summary[0].size() - 17), ",temperature,drug");
  EXPECT_EQ(summary[2].substr(summary[2].size() - 23), ",12.5,\"proctolin, 1 uM\"");
  EXPECT_NE(ReadAll(files.json).find("\"conditions\": {\"path\": \"" +
                                     testing_support::JsonEscaped(dir.file("conditions.csv")) +
                                     "\", \"sha256\": \""),
            std::string::npos);
}

TEST_F(SeriesTableTest, ConditionsFilesThatCannotBeUsed) {
  // Each text must be refused with the given words after "conditions file" and the path.
  struct Case {
    const char* text;
    const char* why;  // after "conditions file PATH"
  } cases[] = {
      {"", " is empty"},
      {"name,temperature\na.abf,10\n", " has no 'recording' column"},
      {"recording,temperature,temperature\n", ": column 'temperature' twice"},
      // Different bytes, one name once the bytes that are not UTF-8 are replaced;
      // a valid accented name beside them is no such byte.
      {"recording,L\xe4nge,L\xfcnge,L\xc3\xa4nge\n",
       ": columns 2 and 3 are both named 'L\xef\xbf\xbdnge' once their bytes that are not UTF-8 are "
       "replaced (\\xE4 and \\xFC)"},
      {"recording,t\xe4\xc3\xa4,t\xfc\xc3\xa4\n",
       ": columns 2 and 3 are both named 't\xef\xbf\xbd\xc3\xa4' once their bytes that are not UTF-8 are "
       "replaced (\\xE4 and \\xFC)"},
      {"recording,channel\n", ": column 'channel' is a column of the table itself"},
      {"recording,bursts\n", ": column 'bursts' is a column of the summary itself"},
      {"recording,drug,latency_on_r2\n",
       ": column 'latency_on_r2' is a column of the phase statistics itself"},
      {"recording,t\na.abf,1\na.abf,2\n", ": recording a.abf is named twice"},
      {"recording,t\na.abf,1,2\n", ": row 2 has 3 fields, the header 2"},
      {"recording,t\n,1\n", ": row 2 names no recording"},
      {"recording,t\n\"a.abf,1\n", ": line 2: a quoted field is not closed"},
  };
  // Rows count the header as row 1, and columns count from 1 with the recording column first.
  for (const Case& c : cases) {
    WriteAll(dir.file("c.csv"), c.text);
    series::Conditions conditions;
    std::string error;
    EXPECT_FALSE(series::ReadConditions(dir.file("c.csv"), conditions, error)) << c.text;
    EXPECT_EQ(error, "conditions file " + dir.file("c.csv") + c.why);
  }
  series::Conditions conditions;
  std::string error;
  // A file that cannot be read gets its own message, worded differently from those above.
  EXPECT_FALSE(series::ReadConditions(dir.file("missing.csv"), conditions, error));
  EXPECT_EQ(error, "cannot read conditions file " + dir.file("missing.csv"));
}

// The summary and JSON names replace a .csv ending, or are appended when there is none. A name
// that is only ".csv" counts as having no ending.
TEST(SeriesFilesTest, NamesBesideTheTable) {
  struct Case {
    const char* table;
    const char* summary;
    const char* json;
  } cases[] = {{"/d/series.csv", "/d/series.summary.csv", "/d/series.json"},
               {"/d/temp", "/d/temp.summary.csv", "/d/temp.json"},
               {".csv", ".csv.summary.csv", ".csv.json"}};
  for (const Case& c : cases) {
    const series::SeriesFiles f = series::SeriesFileNames(c.table);
    EXPECT_EQ(f.table, c.table);
    EXPECT_EQ(f.summary, c.summary);
    EXPECT_EQ(f.json, c.json);
  }
}

}  // namespace
