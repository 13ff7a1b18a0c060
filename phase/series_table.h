// One tidy table for a series of recordings: the phase analysis of each
// recording taken from the module's state, then written as one CSV file (one
// row per cycle and channel), a summary CSV (one row per recording and
// channel, the report's statistics) and a JSON description of the run.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace series {

// A recording's start as its file holds it: date, time of day, milliseconds.
struct RecordingStart {
  bool known = false;  // a valid calendar date and time of day
  int year = 0, month = 0, day = 0;
  int seconds = 0;  // after midnight
  int millis = 0;
  int64_t epochMillis = 0;  // from 1970-01-01 00:00, for ordering and offsets
};
// From the header's date (yyyymmdd), seconds after midnight and milliseconds.
RecordingStart MakeStart(int date, int seconds, int millis);
// "2024-01-15T10:00:00.250"; "" when not known.
std::string IsoText(const RecordingStart& start);

enum class Status { Analysed, Cancelled, Failed };
const char* StatusName(Status status);

// The report's statistics of one channel (record) of a recording.
struct ChannelStats {
  std::string name;
  bool reference = false;
  int bursts = 0;  // bursts used (the reference: cycles used)
  int singleSpike = 0;
  double phaseOnMean = 0, phaseOnSD = 0, phaseOffMean = 0, phaseOffSD = 0;
  double durationMean = 0, durationSD = 0;    // seconds
  double frequencyMean = 0, frequencySD = 0;  // Hz
  double spikesMean = 0, spikesSD = 0;
};

// One channel in one cycle: one of its bursts, or none.
struct Row {
  int32_t cycle = 0;
  int32_t channel = 0;   // index into RecordingResult::channels
  bool burst = false;    // false: no burst of this channel in this (used) cycle
  double phaseOn = 0, phaseOff = 0;  // against the cycle's own period
  double seconds = 0;                // burst duration
  int32_t spikes = 0;
  double frequency = 0;              // Hz
};

// Why a cycle is left out of the table's values (RecordingResult::skipped).
enum SkipReason : uint8_t { kUsed = 0, kSuspicious = 1, kClipped = 2 };
// "suspicious", "clipped"; "" for a used cycle.
const char* SkipReasonName(uint8_t reason);

struct RecordingResult {
  std::string name;  // the file's name
  std::string path;
  RecordingStart start;
  Status status = Status::Failed;
  std::string message;                // why it failed or was cancelled
  std::vector<std::string> messages;  // every message of the run about it
  std::string reference;
  int cycles = 0;
  int skippedCycles = 0;
  std::vector<double> cycleStart;  // s from the recording's start, as RefStartTime
  std::vector<double> period;      // s; meaningless where hasPeriod is 0
  std::vector<uint8_t> hasPeriod;  // 0 for the last cycle (no following start)
  std::vector<uint8_t> skipped;    // SkipReason of each cycle
  std::vector<ChannelStats> channels;  // record order: the reference first
  std::vector<Row> rows;               // by cycle, then channel, then burst
  double periodMean = 0, periodSD = 0;  // s
  int periodCount = 0;
  double cycleFrequency = 0, frequencySD = 0;  // Hz
};

// The loaded recording's name, path and start (recording header).
void CaptureRecording(RecordingResult& result);
// The start that r.path's header holds, for a recording whose load failed:
// unknown where the header cannot be read.
void CaptureHeaderStart(RecordingResult& result);
// The last phase analysis's cycles, rows and statistics; status Analysed.
void CaptureAnalysis(RecordingResult& result);

// Values per recording from a CSV file with a "recording" column.
struct Conditions {
  std::string path;
  std::vector<std::string> columns;  // the other columns, in the file's order
  std::map<std::string, std::vector<std::string>> byRecording;
  const std::vector<std::string>* Find(const std::string& recording) const;
};
// False with the reason in error: unreadable, no "recording" column, a column
// the table has itself, a recording named twice, a row too long.
bool ReadConditions(const std::string& path, Conditions& conditions, std::string& error);

// Where the files of a table go: "NAME.csv", "NAME.summary.csv", "NAME.json",
// "NAME.phase-stats.csv", "NAME.across.csv" and "NAME.q10.csv" (a table not
// named ".csv" keeps its whole name as NAME).
struct SeriesFiles {
  std::string table, summary, json;
  std::string phaseStats, across, q10;  // see phase/series_stats.h
};
SeriesFiles SeriesFileNames(const std::string& tablePath);

// What the JSON says about the run besides the recordings.
struct RunInfo {
  std::string program = "tarvenholt-batch";
  std::string settingsPath;
  std::vector<std::string> commandLine;  // empty: none (the window)
};

// The recordings in the table's order: by start, those without a known start
// last; equal starts keep the given order.
std::vector<const RecordingResult*> InStartOrder(const std::vector<RecordingResult>& recordings);
// The earliest known start (the zero of series_time); unknown when none is.
RecordingStart SeriesStart(const std::vector<RecordingResult>& recordings);

// Writes the table, the summary, the phase statistics (the Q10 table only
// where HasTemperature(conditions)) and the JSON. warnings receives one text per
// recording that has rows but no conditions, or no known start. False, with
// the file that could not be written in error, when a write failed.
bool WriteSeries(const SeriesFiles& files, const std::vector<RecordingResult>& recordings,
                 const Conditions* conditions, const RunInfo& run,
                 std::vector<std::string>& warnings, std::string& error);

// The JSON text alone (WriteSeries writes it).
std::string SeriesJson(const SeriesFiles& files, const std::vector<RecordingResult>& recordings,
                       const Conditions* conditions, const RunInfo& run);

}  // namespace series
