// The JSON description of a series run: what made the table and what became
// of every recording.
#include <string>

#include "platform/program.h"
#include "platform/csv.h"
#include "platform/paths.h"
#include "platform/sha256.h"
#include "phase/series_stats.h"
#include "phase/series_table.h"

namespace series {

namespace {

// A JSON string (valid UTF-8, control characters escaped).
std::string Quoted(const std::string& text) {
  // The text goes through csv::ValidUtf8 before escaping, so the byte loop below works on that
  // result and not on the caller's raw bytes.
  const std::string valid = csv::ValidUtf8(text);
  std::string s = "\"";
  for (char c : valid) {
    switch (c) {
      case '"': s += "\\\""; break;
      case '\\': s += "\\\\"; break;
      case '\n': s += "\\n"; break;
      case '\r': s += "\\r"; break;
      case '\t': s += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          s += paths::Format("\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
        } else {
          s += c;
        }
    }
  }
  return s + "\"";
}

// An empty text becomes a JSON null instead of "", so an absent value is marked as absent.
std::string QuotedOrNull(const std::string& text) { return text.empty() ? "null" : Quoted(text); }

// {"path": ..., "sha256": ...} of a file; the digest null when unreadable.
std::string FileObject(const std::string& path) {
  std::string hex;
  // No hash is attempted for an empty path, which gives null for both members. A file that cannot
  // be hashed keeps its path and gets a null digest.
  const bool read = !path.empty() && hashing::Sha256File(path, hex);
  return "{\"path\": " + QuotedOrNull(path) + ", \"sha256\": " + (read ? Quoted(hex) : "null") +
         "}";
}

}  // namespace

// The JSON is built by concatenation with fixed two-space indentation, and every member line but
// the last ends in ",\n". Recordings are listed in the order InStartOrder gives, not in the order
// of the vector.
std::string SeriesJson(const SeriesFiles& files, const std::vector<RecordingResult>& recordings,
                       const Conditions* conditions, const RunInfo& run) {
  std::string s = "{\n";
  s += "  \"program\": " + Quoted(run.program) + ",\n";
  s += "  \"version\": " + Quoted(kVersionText) + ",\n";
  s += "  \"settings\": " + FileObject(run.settingsPath) + ",\n";
  // RunSeriesTable never fills commandLine, so a series run from the Tools menu writes null here
  // rather than an empty array.
  if (run.commandLine.empty()) {
    s += "  \"command_line\": null,\n";
  } else {
    s += "  \"command_line\": [";
    for (size_t i = 0; i < run.commandLine.size(); ++i)
      s += (i ? ", " : "") + Quoted(run.commandLine[i]);
    s += "],\n";
  }
  // Only the bare file names of the outputs are stored, not their directories.
  s += "  \"table\": " + Quoted(paths::FileName(files.table)) + ",\n";
  s += "  \"summary\": " + Quoted(paths::FileName(files.summary)) + ",\n";
  s += "  \"phase_stats\": " + Quoted(paths::FileName(files.phaseStats)) + ",\n";
  s += "  \"across\": " + Quoted(paths::FileName(files.across)) + ",\n";
  // q10 is null exactly when HasTemperature is false, the same test under which WriteStats writes
  // no Q10 table.
  s += "  \"q10\": " +
       (HasTemperature(conditions) ? Quoted(paths::FileName(files.q10)) : std::string("null")) +
       ",\n";
  s += "  \"conditions\": " + (conditions ? FileObject(conditions->path) : std::string("null")) +
       ",\n";
  // series_start is null whenever IsoText yields an empty text.
  s += "  \"series_start\": " + QuotedOrNull(IsoText(SeriesStart(recordings))) + ",\n";
  s += "  \"recordings\": [";
  const std::vector<const RecordingResult*> order = InStartOrder(recordings);
  for (size_t i = 0; i < order.size(); ++i) {
    const RecordingResult& r = *order[i];
    s += i ? ",\n    {\n" : "\n    {\n";
    s += "      \"recording\": " + Quoted(r.name) + ",\n";
    s += "      \"path\": " + Quoted(r.path) + ",\n";
    s += "      \"recording_start\": " + QuotedOrNull(IsoText(r.start)) + ",\n";
    s += "      \"status\": " + Quoted(StatusName(r.status)) + ",\n";
    // The cycle, skipped-cycle and row counts appear only for analysed recordings. Cancelled and
    // failed ones carry just their status and messages.
    if (r.status == Status::Analysed) {
      s += "      \"reference\": " + Quoted(r.reference) + ",\n";
      s += paths::Format("      \"cycles\": %d,\n", r.cycles);
      s += paths::Format("      \"skipped_cycles\": %d,\n", r.skippedCycles);
      s += paths::Format("      \"rows\": %zu,\n", r.rows.size());
    }
    s += "      \"message\": " + QuotedOrNull(r.message) + ",\n";
    s += "      \"messages\": [";
    for (size_t m = 0; m < r.messages.size(); ++m) s += (m ? ", " : "") + Quoted(r.messages[m]);
    s += "]\n    }";
  }
  // With no recordings the array closes right after its "[", giving []. Otherwise the closing
  // bracket gets its own indented line.
  s += order.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return s;
}

}  // namespace series
