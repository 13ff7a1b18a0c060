// The series table's conditions file on arbitrary bytes: read, and where it
// is accepted, written into a table and a summary of its recordings (and one
// recording it does not name), which must read back with its header and
// values in every row.
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "phase/series_table.h"
#include "platform/csv.h"
#include "platform/paths.h"

namespace {

// An analysed recording of one channel and one cycle with one burst.
series::RecordingResult Analysed(const std::string& name) {
  series::RecordingResult r;
  r.name = name;
  r.status = series::Status::Analysed;
  r.reference = "ref";
  r.cycles = 1;
  r.cycleStart = {0.5};
  r.period = {1.0};
  r.hasPeriod = {1};
  r.skipped = {0};
  series::ChannelStats c;
  c.name = "ref";
  c.reference = true;
  c.bursts = 1;
  r.channels = {c};
  series::Row row;
  row.burst = true;
  row.seconds = 0.25;
  row.spikes = 3;
  r.rows = {row};
  r.periodCount = 1;
  return r;
}

// The file's rows: own columns, then the conditions as written.
void CheckWritten(const std::string& path, size_t own, const series::Conditions& conditions,
                  const std::vector<series::RecordingResult>& recordings) {
  std::string text, why;
  std::vector<std::vector<std::string>> rows;
  if (!paths::ReadFile(path, text) || !csv::Parse(text, rows, why)) std::abort();
  if (rows.size() != 1 + recordings.size()) std::abort();
  const size_t n = conditions.columns.size();
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].size() != own + n) std::abort();
  for (size_t k = 0; k < n; ++k)
    if (rows[0][own + k] != csv::ValidUtf8(conditions.columns[k])) std::abort();
  for (size_t i = 1; i < rows.size(); ++i) {
    // Rows in the given order: no recording has a start.
    const std::vector<std::string>* values = conditions.Find(recordings[i - 1].name);
    if (rows[i][0] != csv::ValidUtf8(recordings[i - 1].name)) std::abort();
    for (size_t k = 0; k < n; ++k) {
      const std::string expected = values ? csv::ValidUtf8((*values)[k]) : std::string();
      if (rows[i][own + k] != expected) std::abort();
    }
  }
}

}  // namespace

int FuzzConditions(const uint8_t* data, size_t size) {
  fuzz::Start();
  const std::string path = fuzz::ScratchFile("conditions.csv");
  fuzz::WriteBytes(path, data, size);
  series::Conditions conditions;
  std::string error;
  if (!series::ReadConditions(path, conditions, error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  std::vector<series::RecordingResult> recordings;
  for (const auto& [name, values] : conditions.byRecording) {
    if (conditions.Find(name) != &values || values.size() != conditions.columns.size()) std::abort();
    if (recordings.size() < 16) recordings.push_back(Analysed(name));
  }
  recordings.push_back(Analysed("not-named.abf"));
  if (conditions.Find("not-named.abf") != nullptr) recordings.pop_back();

  const series::SeriesFiles files = series::SeriesFileNames(fuzz::ScratchFile("series.csv"));
  std::vector<std::string> warnings;
  if (!series::WriteSeries(files, recordings, &conditions, series::RunInfo{}, warnings, error)) std::abort();
  CheckWritten(files.table, 14, conditions, recordings);
  CheckWritten(files.summary, 21, conditions, recordings);
  return 0;
}
