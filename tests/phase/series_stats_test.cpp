// The phase statistics of a series on recordings made by hand, where each
// answer is known: phase and latency constancy, the circular mean, values
// that cannot be computed, pooling across preparations, and Q10.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "platform/csv.h"
#include "phase/series_stats.h"
#include "phase/series_table.h"
#include "tests/support/fixture.h"

namespace {

using testing_support::ReadAll;
using testing_support::TempDir;
using testing_support::WriteAll;

struct Burst {
  double on, off, seconds;
};
// A channel's bursts in a cycle of the given period.
using Bursts = std::function<std::vector<Burst>(size_t cycle, double period)>;
struct Channel {
  std::string name;
  Bursts bursts;
};

// Cycles of the given periods and skip reasons, then a last one without a
// period; the first channel is the reference. Rows as the analysis gives them.
series::RecordingResult Recording(const std::string& name, const std::vector<double>& periods,
                                  const std::vector<Channel>& channels,
                                  const std::vector<uint8_t>& skipped = {}) {
  series::RecordingResult r;
  r.name = name;
  r.path = "/data/" + name;
  r.status = series::Status::Analysed;
  r.reference = channels.front().name;
  r.cycles = static_cast<int>(periods.size()) + 1;
  double start = 0;
  for (size_t j = 0; j <= periods.size(); ++j) {
    const bool last = j == periods.size();
    r.cycleStart.push_back(start);
    r.period.push_back(last ? 0.0 : periods[j]);
    r.hasPeriod.push_back(!last);
    r.skipped.push_back(j < skipped.size() ? skipped[j] : uint8_t{series::kUsed});
    if (!last) start += periods[j];
  }
  for (size_t i = 0; i < channels.size(); ++i) {
    series::ChannelStats c;
    c.name = channels[i].name;
    c.reference = i == 0;
    r.channels.push_back(c);
  }
  for (size_t j = 0; j < r.period.size(); ++j) {
    for (size_t i = 0; i < channels.size(); ++i) {
      series::Row row;
      row.cycle = static_cast<int32_t>(j);
      row.channel = static_cast<int32_t>(i);
      const std::vector<Burst> bursts = channels[i].bursts(j, r.period[j]);
      if (bursts.empty()) r.rows.push_back(row);
      for (const Burst& b : bursts) {
        row.burst = true;
        row.phaseOn = b.on;
        row.phaseOff = b.off;
        row.seconds = b.seconds;
        row.spikes = 3;
        row.frequency = 20;
        r.rows.push_back(row);
      }
    }
  }
  return r;
}

Bursts Phases(double on, double off) {
  return [=](size_t, double p) { return std::vector<Burst>{{on, off, (off - on) * p}}; };
}

// A CSV file's rows as column name to text.
using CsvRow = std::map<std::string, std::string>;
std::vector<CsvRow> ReadRows(const std::string& path) {
  std::vector<std::vector<std::string>> rows;
  std::string error;
  EXPECT_TRUE(csv::Parse(ReadAll(path), rows, error)) << path << ": " << error;
  std::vector<CsvRow> out;
  for (size_t i = 1; i < rows.size(); ++i) {
    CsvRow row;
    for (size_t k = 0; k < rows[0].size() && k < rows[i].size(); ++k) row[rows[0][k]] = rows[i][k];
    out.push_back(row);
  }
  return out;
}

const CsvRow& Find(const std::vector<CsvRow>& rows, const std::string& recording,
                   const std::string& channel) {
  for (const CsvRow& r : rows)
    if (r.at("recording") == recording && r.at("channel") == channel) return r;
  ADD_FAILURE() << recording << " " << channel << " not found";
  static const CsvRow none;
  return none;
}

double Number(const CsvRow& row, const std::string& column) {
  const auto it = row.find(column);
  if (it == row.end() || it->second.empty()) {
    ADD_FAILURE() << column << " is empty or missing";
    return NAN;
  }
  return std::stod(it->second);
}

double Mean(const std::vector<double>& x) {
  double s = 0;
  for (double v : x) s += v;
  return s / static_cast<double>(x.size());
}

double SD(const std::vector<double>& x) {
  double s = 0;
  for (double v : x) s += (v - Mean(x)) * (v - Mean(x));
  return std::sqrt(s / static_cast<double>(x.size() - 1));
}

class SeriesStatsTest : public testing::Test {
 protected:
  void Write(const std::vector<series::RecordingResult>& recordings, const std::string& conditionsText = "") {
    files = series::SeriesFileNames(dir.file("series.csv"));
    warnings.clear();
    std::string error;
    series::Conditions conditions;
    if (!conditionsText.empty()) {
      WriteAll(dir.file("conditions.csv"), conditionsText);
      ASSERT_TRUE(series::ReadConditions(dir.file("conditions.csv"), conditions, error)) << error;
    }
    ASSERT_TRUE(series::WriteSeries(files, recordings, conditionsText.empty() ? nullptr : &conditions,
                                    series::RunInfo{}, warnings, error))
        << error;
  }

  TempDir dir;
  series::SeriesFiles files;
  std::vector<std::string> warnings;
};

TEST_F(SeriesStatsTest, PhaseAndLatencyConstancyAndTheCircularMean) {
  // Nine used periods from 0.8 to 1.6 s, a suspicious and a clipped cycle
  // whose wild values must not count, then the last cycle without a period.
  const std::vector<double> used = {0.8, 0.9, 1.0, 1.1, 1.2, 1.3, 1.4, 1.5, 1.6};
  std::vector<double> periods = used;
  periods.push_back(5.0);
  periods.push_back(0.1);
  std::vector<uint8_t> skipped(used.size(), series::kUsed);
  skipped.push_back(series::kSuspicious);
  skipped.push_back(series::kClipped);
  const auto wild = [&](size_t j) { return j >= used.size(); };
  const series::RecordingResult r = Recording(
      "r.abf", periods,
      {{"pdn.PD", Phases(0, 0.25)},
       // Phase constant: no burst in cycle 3, a second burst in cycle 5 that
       // the first row of the cycle leaves out.
       {"lvn.LP",
        [&](size_t j, double p) {
          if (j == 3) return std::vector<Burst>{};
          if (wild(j)) return std::vector<Burst>{{0.9, 0.95, 0.05 * p}};
          std::vector<Burst> b = {{0.4, 0.65, 0.25 * p}};
          if (j == 5) b.push_back({0.8, 0.9, 0.1 * p});
          return b;
        }},
       // Latency constant: on 0.3 s, off 0.5 s after the reference's onset.
       {"pyn.PY", [&](size_t j, double p) {
          return std::vector<Burst>{{wild(j) ? 0.01 : 0.3 / p, wild(j) ? 0.02 : 0.5 / p, 0.2}};
        }},
       // Onsets at 0.95 and 0.05 in turn, over eight cycles.
       {"mvn.IC", [&](size_t j, double p) {
          if (j >= 8) return std::vector<Burst>{};
          const double on = j % 2 ? 0.05 : 0.95;
          return std::vector<Burst>{{on, on + 0.1, 0.1 * p}};
        }}},
      skipped);
  Write({r});
  const std::vector<CsvRow> rows = ReadRows(files.phaseStats);
  ASSERT_EQ(rows.size(), 4u);

  const CsvRow& pd = Find(rows, "r.abf", "pdn.PD");
  EXPECT_EQ(pd.at("n"), "9");
  EXPECT_NEAR(Number(pd, "period_mean"), 1.2, 1e-12);
  EXPECT_NEAR(Number(pd, "period_sd"), std::sqrt(0.6 / 8), 1e-12);  // N - 1
  EXPECT_NEAR(Number(pd, "period_cv"), std::sqrt(0.6 / 8) / 1.2, 1e-12);
  std::vector<double> frequency;
  for (double p : used) frequency.push_back(1 / p);
  EXPECT_NEAR(Number(pd, "frequency_mean"), Mean(frequency), 1e-12);
  EXPECT_NEAR(Number(pd, "duty_mean"), 0.25, 1e-12);
  EXPECT_NEAR(Number(pd, "duty_sd"), 0, 1e-12);
  // Onsets at latency 0 lie on the line 0 + 0 P, with nothing for r2 to explain.
  EXPECT_EQ(pd.at("latency_on_a"), "0");
  EXPECT_EQ(pd.at("latency_on_b"), "0");
  EXPECT_EQ(pd.at("latency_on_r2"), "");

  const CsvRow& lp = Find(rows, "r.abf", "lvn.LP");
  EXPECT_EQ(lp.at("n"), "8");
  std::vector<double> lpPeriods = used;
  lpPeriods.erase(lpPeriods.begin() + 3);
  EXPECT_NEAR(Number(lp, "period_mean"), Mean(lpPeriods), 1e-12);
  EXPECT_NEAR(Number(lp, "period_sd"), SD(lpPeriods), 1e-12);
  EXPECT_NEAR(Number(lp, "phase_on_mean"), 0.4, 1e-12);
  EXPECT_NEAR(Number(lp, "phase_on_sd"), 0, 1e-12);
  EXPECT_NEAR(Number(lp, "phase_off_mean"), 0.65, 1e-12);
  EXPECT_NEAR(Number(lp, "phase_on_circ_mean"), 0.4, 1e-12);
  EXPECT_NEAR(Number(lp, "phase_on_r"), 1, 1e-12);
  EXPECT_NEAR(Number(lp, "duty_mean"), 0.25, 1e-7);  // durations written in single precision
  EXPECT_NEAR(Number(lp, "latency_on_mean"), 0.4 * Mean(lpPeriods), 1e-12);
  EXPECT_NEAR(Number(lp, "latency_on_sd"), 0.4 * SD(lpPeriods), 1e-12);
  for (const char* side : {"on", "off"}) {
    SCOPED_TRACE(side);
    const std::string l = std::string("latency_") + side;
    EXPECT_NEAR(Number(lp, l + "_a"), 0, 1e-12);
    EXPECT_NEAR(Number(lp, l + "_b"), side[1] == 'n' ? 0.4 : 0.65, 1e-12);
    EXPECT_NEAR(Number(lp, l + "_r2"), 1, 1e-12);
  }

  const CsvRow& py = Find(rows, "r.abf", "pyn.PY");
  EXPECT_EQ(py.at("n"), "9");
  std::vector<double> pyPhase;
  for (double p : used) pyPhase.push_back(0.3 / p);
  // The mean of each cycle's phase, not the mean latency over the mean period.
  EXPECT_NEAR(Number(py, "phase_on_mean"), Mean(pyPhase), 1e-12);
  EXPECT_GT(Number(py, "phase_on_mean"), 0.3 / 1.2 + 0.01);
  EXPECT_NEAR(Number(py, "phase_on_sd"), SD(pyPhase), 1e-12);
  EXPECT_NEAR(Number(py, "latency_on_mean"), 0.3, 1e-12);
  EXPECT_NEAR(Number(py, "latency_on_a"), 0.3, 1e-12);
  EXPECT_NEAR(Number(py, "latency_on_b"), 0, 1e-12);
  EXPECT_NEAR(Number(py, "latency_off_a"), 0.5, 1e-12);
  EXPECT_NEAR(Number(py, "latency_off_b"), 0, 1e-12);

  const CsvRow& ic = Find(rows, "r.abf", "mvn.IC");
  EXPECT_EQ(ic.at("n"), "8");
  EXPECT_NEAR(Number(ic, "phase_on_mean"), 0.5, 1e-12);
  // A whole turn from 0 is 0 itself.
  const double circ = Number(ic, "phase_on_circ_mean");
  EXPECT_GE(circ, 0);
  EXPECT_LT(circ, 1);
  EXPECT_NEAR(std::min(circ, 1 - circ), 0, 1e-12);
  EXPECT_NEAR(Number(ic, "phase_on_r"), std::cos(0.1 * std::numbers::pi), 1e-12);
  EXPECT_NEAR(Number(ic, "phase_off_circ_mean"), 0.1, 1e-12);
}

TEST_F(SeriesStatsTest, EmptyWhereAValueCannotBeComputed) {
  const series::RecordingResult r = Recording(
      "same.abf", {1.0, 1.0, 1.0},
      {{"pdn.PD", Phases(0, 0.2)},
       {"lvn.LP", [](size_t j, double p) {
          return j == 1 ? std::vector<Burst>{{0.5, 0.7, 0.2 * p}} : std::vector<Burst>{};
        }},
       {"pyn.PY", [](size_t, double) { return std::vector<Burst>{}; }}});
  Write({r});
  const std::vector<CsvRow> rows = ReadRows(files.phaseStats);
  ASSERT_EQ(rows.size(), 3u);
  // Periods that do not vary: an SD of 0, no line.
  const CsvRow& pd = Find(rows, "same.abf", "pdn.PD");
  EXPECT_EQ(pd.at("period_sd"), "0");
  EXPECT_EQ(pd.at("period_cv"), "0");
  for (const char* c : {"latency_on_a", "latency_on_b", "latency_on_r2"}) EXPECT_EQ(pd.at(c), "") << c;
  // One value: a mean, no SD or CV; its own direction.
  const CsvRow& lp = Find(rows, "same.abf", "lvn.LP");
  EXPECT_EQ(lp.at("n"), "1");
  EXPECT_EQ(lp.at("phase_on_mean"), "0.5");
  EXPECT_NEAR(Number(lp, "phase_on_circ_mean"), 0.5, 1e-12);
  EXPECT_NEAR(Number(lp, "phase_on_r"), 1, 1e-12);
  for (const char* c : {"period_sd", "period_cv", "phase_on_sd", "duty_sd", "latency_off_sd",
                        "latency_off_a", "latency_off_r2"})
    EXPECT_EQ(lp.at(c), "") << c;
  // No burst at all: a row with n 0 and nothing else.
  const CsvRow& py = Find(rows, "same.abf", "pyn.PY");
  EXPECT_EQ(py.at("n"), "0");
  for (const auto& [column, text] : py) {
    if (column != "recording" && column != "channel" && column != "n") {
      EXPECT_EQ(text, "") << column;
    }
  }
}

TEST_F(SeriesStatsTest, AcrossPoolsEachPreparationsRecordingsPerConditionGroup) {
  const auto withLP = [](const std::string& name, const std::vector<double>& periods, bool bursts) {
    return Recording(name, periods,
                     {{"pdn.PD", Phases(0, 0.2)},
                      {"lvn.LP", bursts ? Phases(0.5, 0.8) : Bursts([](size_t, double) {
                         return std::vector<Burst>{};
                       })}});
  };
  // Preparation A's two recordings without the drug pool to periods 1, 1, 2,
  // 2, 2, 2 (mean 5/3, where the mean of the recordings' means is 1.5); B's
  // LP never bursts; x.abf is missing from the file: its own preparation in
  // the group of empty conditions.
  Write({withLP("a1.abf", {1, 1}, true), withLP("a2.abf", {2, 2, 2, 2}, true),
         withLP("b1.abf", {3, 3}, false), withLP("a3.abf", {4, 4}, true),
         withLP("x.abf", {5, 5}, true)},
        "recording,preparation,drug\na1.abf,A,none\na2.abf,A,none\nb1.abf,B,none\na3.abf,A,TTX\n");
  const std::vector<std::string> lines = [&] {
    std::vector<std::vector<std::string>> rows;
    std::string error;
    EXPECT_TRUE(csv::Parse(ReadAll(files.across), rows, error));
    std::vector<std::string> firsts;
    for (const auto& row : rows) firsts.push_back(row[0] + "|" + row[1] + "|" + row[2]);
    return firsts;
  }();
  EXPECT_EQ(lines, (std::vector<std::string>{"drug|channel|preparations", "none|pdn.PD|2",
                                             "none|lvn.LP|1", "TTX|pdn.PD|1", "TTX|lvn.LP|1",
                                             "|pdn.PD|1", "|lvn.LP|1"}));
  const std::vector<CsvRow> rows = ReadRows(files.across);
  ASSERT_EQ(rows.size(), 6u);
  const CsvRow& pd = rows[0];
  EXPECT_NEAR(Number(pd, "period_mean"), (5.0 / 3 + 3) / 2, 1e-12);
  EXPECT_NEAR(Number(pd, "period_sd"), (3 - 5.0 / 3) / std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(Number(pd, "period_cv"), (3 - 5.0 / 3) / std::sqrt(2.0) / ((5.0 / 3 + 3) / 2), 1e-12);
  EXPECT_NEAR(Number(pd, "frequency_mean"), ((4 * 0.5 + 2) / 6 + 1.0 / 3) / 2, 1e-12);
  EXPECT_NEAR(Number(pd, "duty_mean"), 0.2, 1e-12);
  EXPECT_NEAR(Number(rows[1], "latency_on_mean"), 0.5 * 5.0 / 3, 1e-12);
  for (const char* c : {"period_sd", "phase_on_sd", "latency_on_cv"}) EXPECT_EQ(rows[1].at(c), "") << c;
  EXPECT_NEAR(Number(rows[3], "phase_off_mean"), 0.8, 1e-12);
  EXPECT_EQ(rows[5].at("period_mean"), "5");

  // The phase statistics carry every condition column, the preparation too.
  const std::vector<CsvRow> stats = ReadRows(files.phaseStats);
  EXPECT_EQ(Find(stats, "a3.abf", "lvn.LP").at("preparation"), "A");
  EXPECT_EQ(Find(stats, "x.abf", "lvn.LP").at("drug"), "");
  EXPECT_EQ(Find(stats, "b1.abf", "lvn.LP").at("n"), "0");
}

TEST_F(SeriesStatsTest, Q10PerPreparationWhereTheConditionsHoldATemperature) {
  const auto at = [](const std::string& name, double period) {
    return Recording(name, {period, period}, {{"pdn.PD", Phases(0, 0.2)}});
  };
  // A's frequency doubles every 10 degrees; B has one temperature; C none.
  const std::vector<series::RecordingResult> recordings = {
      at("a10.abf", 2), at("a20.abf", 1), at("a30.abf", 0.5), at("b1.abf", 1),
      at("b2.abf", 1.5), at("c.abf", 1)};
  Write(recordings,
        "recording,preparation,temperature\na10.abf,A,10\na20.abf,A, 20\na30.abf,A,30.0\n"
        "b1.abf,B,15\nb2.abf,B,15\nc.abf,C,\n");
  const auto temperatureWarnings = [&] {
    return std::count_if(warnings.begin(), warnings.end(), [](const std::string& w) {
      return w.find("temperature column") != std::string::npos;
    });
  };
  EXPECT_EQ(temperatureWarnings(), 0);
  const std::vector<CsvRow> rows = ReadRows(files.q10);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].at("preparation"), "A");
  EXPECT_EQ(rows[0].at("temperatures"), "3");
  EXPECT_NEAR(Number(rows[0], "q10"), 2, 1e-12);
  EXPECT_EQ(rows[1].at("temperatures"), "1");
  EXPECT_EQ(rows[1].at("q10"), "");
  EXPECT_EQ(rows[2].at("temperatures"), "0");
  EXPECT_NE(ReadAll(files.json).find("\"q10\": \"series.q10.csv\""), std::string::npos);

  // Without a numeric temperature column no Q10 table; a column that is not
  // numeric says so.
  const struct {
    const char* conditions;
    bool warned;
  } without[] = {{"recording,drug\na10.abf,none\n", false},
                 {"recording,temperature\na10.abf,warm\na20.abf,20\n", true},
                 {"recording,temperature\na10.abf,\n", true},
                 {"", false}};
  for (const auto& c : without) {
    SCOPED_TRACE(c.conditions);
    std::filesystem::remove(files.q10);
    Write(recordings, c.conditions);
    EXPECT_FALSE(std::filesystem::exists(files.q10));
    EXPECT_EQ(temperatureWarnings(), c.warned ? 1 : 0);
    EXPECT_NE(ReadAll(files.json).find("\"q10\": null"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(files.phaseStats));
  }
}

}  // namespace
