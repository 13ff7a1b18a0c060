// A table part is CSV, one record per line, tagged by its first field:
//   tarvenholt-table-part,1
//   settings,PATH              command,ARG,ARG...
//   recording,NAME,PATH,DATE,SECONDS,MILLIS,STATUS,REFERENCE,CYCLES,SKIPPED,
//             PERIOD_MEAN,PERIOD_SD,PERIOD_COUNT,FREQUENCY,FREQUENCY_SD,MESSAGE
//   message,TEXT               (each message of the run about the recording)
//   cycle,START,PERIOD,HAS_PERIOD,SKIP_REASON
//   channel,NAME,REFERENCE,BURSTS,SINGLE,12 means and SDs
//   row,CYCLE,CHANNEL,BURST,PHASE_ON,PHASE_OFF,SECONDS,SPIKES,FREQUENCY
// Numbers in the fewest digits that read back the same double, so a joined
// table is the bytes one run would have written.
#include "phase/series_part.h"

#include <charconv>
#include <system_error>

#include "platform/csv.h"
#include "platform/paths.h"

namespace series {

namespace {

// The first record must be exactly this tag and this version. ReadTablePart rejects anything else
// before it reads a single other record.
const char kMagic[] = "tarvenholt-table-part";
const char kVersion[] = "1";

// Each helper writes the comma before its value, so a record's tag is written bare and every value
// after it is separated.
void Field(std::string& line, std::string_view text) {
  line += ',';
  csv::AppendField(line, text);
}
void Number(std::string& line, double value) {
  line += ',';
  csv::AppendDouble(line, value);
}
void Integer(std::string& line, int64_t value) {
  line += ',';
  csv::AppendInt(line, value);
}

// A whole field as a number (from_chars: "." decimals whatever the locale).
template <typename T>
bool Parse(const std::string& text, T& value) {
  // This succeeds only when from_chars consumes the whole field. "12x", an empty field or a value
  // out of the type's range all fail; for uint8_t, "256" fails.
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, value);
  return r.ec == std::errc() && r.ptr == end;
}

// Reads one record's fields in order, remembering the first that failed.
class Fields {
 public:
  // A Fields object holds the row by reference, so it must not outlive the record it reads.
  explicit Fields(const std::vector<std::string>& row) : row_(row) {}
  // Past the end it returns an empty string and marks the record bad instead of failing at once. A
  // short record therefore reads through all of its fields and is rejected once, by Ok.
  const std::string& Text() {
    static const std::string none;
    if (at_ >= row_.size()) {
      ok_ = false;
      return none;
    }
    return row_[at_++];
  }
  double Double() {
    double v = 0;
    if (!Parse(Text(), v)) ok_ = false;
    return v;
  }
  template <typename T>
  T Int() {
    T v = 0;
    if (!Parse(Text(), v)) ok_ = false;
    return v;
  }
  // Every field read, none left over, none malformed.
  bool Ok() const { return ok_ && at_ == row_.size(); }

 private:
  const std::vector<std::string>& row_;
  // Reading starts at 1 because field 0 is the tag the caller has already matched.
  size_t at_ = 1;  // after the tag
  bool ok_ = true;
};

}  // namespace

// For "a.abf" this gives "a.abf.table-part.csv". The whole name, extension included, is kept.
std::string TablePartName(const std::string& recordingName) { return recordingName + ".table-part.csv"; }

bool WriteTablePart(const std::string& path, const RecordingResult& r, const RunInfo& run) {
  // Records are written in a fixed order: header, settings, command, recording, then messages,
  // cycles, channels and rows. The reader takes the later tags in any order but needs exactly one
  // recording record.
  std::string text = std::string(kMagic) + "," + kVersion + "\n";
  std::string line = "settings";
  Field(line, run.settingsPath);
  text += line + "\n";
  line = "command";
  // A run with no arguments still writes the bare "command" record.
  for (const std::string& arg : run.commandLine) Field(line, arg);
  text += line + "\n";

  line = "recording";
  Field(line, r.name);
  Field(line, r.path);
  // Year, month and day are packed into one integer, widened to int64_t before the multiplication.
  // MakeStart unpacks it on reading.
  Integer(line, static_cast<int64_t>(r.start.year) * 10000 + r.start.month * 100 + r.start.day);
  Integer(line, r.start.seconds);
  Integer(line, r.start.millis);
  Field(line, StatusName(r.status));
  Field(line, r.reference);
  Integer(line, r.cycles);
  Integer(line, r.skippedCycles);
  Number(line, r.periodMean);
  Number(line, r.periodSD);
  Integer(line, r.periodCount);
  Number(line, r.cycleFrequency);
  Number(line, r.frequencySD);
  Field(line, r.message);
  text += line + "\n";
  for (const std::string& m : r.messages) {
    line = "message";
    Field(line, m);
    text += line + "\n";
  }
  // There is one record per cycle start. Period, hasPeriod and skipped vectors shorter than
  // cycleStart are padded with 0, so the reader gets four vectors of equal length.
  for (size_t c = 0; c < r.cycleStart.size(); ++c) {
    line = "cycle";
    Number(line, r.cycleStart[c]);
    Number(line, c < r.period.size() ? r.period[c] : 0.0);
    Integer(line, c < r.hasPeriod.size() ? r.hasPeriod[c] : 0);
    Integer(line, c < r.skipped.size() ? r.skipped[c] : 0);
    text += line + "\n";
  }
  for (const ChannelStats& ch : r.channels) {
    line = "channel";
    Field(line, ch.name);
    Integer(line, ch.reference ? 1 : 0);
    Integer(line, ch.bursts);
    Integer(line, ch.singleSpike);
    // The ten statistics are written in this fixed order, and ReadTablePart reads them back in the
    // same order. The two lists must change together.
    for (double v : {ch.phaseOnMean, ch.phaseOnSD, ch.phaseOffMean, ch.phaseOffSD, ch.durationMean,
                     ch.durationSD, ch.frequencyMean, ch.frequencySD, ch.spikesMean, ch.spikesSD})
      Number(line, v);
    text += line + "\n";
  }
  for (const Row& row : r.rows) {
    line = "row";
    Integer(line, row.cycle);
    Integer(line, row.channel);
    Integer(line, row.burst ? 1 : 0);
    Number(line, row.phaseOn);
    Number(line, row.phaseOff);
    Number(line, row.seconds);
    Integer(line, row.spikes);
    Number(line, row.frequency);
    text += line + "\n";
  }
  // The whole text is built in memory first. False comes back if the file cannot be opened or the
  // commit fails.
  paths::AtomicTextWriter out;
  if (!out.Open(path)) return false;
  out.WriteBytes(text);
  return out.Commit();
}

bool ReadTablePart(const std::string& path, RecordingResult& r, RunInfo& run, std::string& error) {
  // Both outputs are reset first. After a failure they hold whatever was read up to that point,
  // not the caller's earlier values.
  r = RecordingResult{};
  run = RunInfo{};
  std::string text;
  if (!paths::ReadFile(path, text)) {
    error = "cannot read " + path;
    return false;
  }
  std::vector<std::vector<std::string>> rows;
  std::string why;
  if (!csv::Parse(text, rows, why)) {
    error = path + " is not a table part: " + why;
    return false;
  }
  if (rows.empty() || rows[0].size() != 2 || rows[0][0] != kMagic) {
    error = path + " is not a table part (written by --table-part)";
    return false;
  }
  if (rows[0][1] != kVersion) {
    error = path + " is a table part of another version (" + rows[0][1] + ")";
    return false;
  }
  bool haveRecording = false;
  // Error line numbers are i + 1 because rows[0] is the header on the first line.
  for (size_t i = 1; i < rows.size(); ++i) {
    const std::vector<std::string>& row = rows[i];
    const std::string& tag = row[0];
    Fields f(row);
    auto bad = [&](const char* what) {
      error = paths::Format("%s, line %zu: %s", path.c_str(), i + 1, what);
      return false;
    };
    if (tag == "settings") {
      run.settingsPath = f.Text();
    } else if (tag == "command") {
      // Every field after the tag is taken verbatim, and the Ok check is skipped with continue,
      // because a command has any number of arguments.
      run.commandLine.assign(row.begin() + 1, row.end());
      continue;
    } else if (tag == "recording") {
      // A second recording record is an error rather than an overwrite of the first.
      if (haveRecording) return bad("a second recording");
      haveRecording = true;
      r.name = f.Text();
      r.path = f.Text();
      const int date = f.Int<int>();
      const int seconds = f.Int<int>();
      const int millis = f.Int<int>();
      r.start = MakeStart(date, seconds, millis);
      const std::string status = f.Text();
      // The status text is matched against StatusName of each of the three values, so what
      // WriteTablePart wrote maps back. Any other text stops the read.
      if (status == StatusName(Status::Analysed)) r.status = Status::Analysed;
      else if (status == StatusName(Status::Cancelled)) r.status = Status::Cancelled;
      else if (status == StatusName(Status::Failed)) r.status = Status::Failed;
      else return bad("an unknown status");
      r.reference = f.Text();
      r.cycles = f.Int<int>();
      r.skippedCycles = f.Int<int>();
      r.periodMean = f.Double();
      r.periodSD = f.Double();
      r.periodCount = f.Int<int>();
      r.cycleFrequency = f.Double();
      r.frequencySD = f.Double();
      r.message = f.Text();
    } else if (tag == "message") {
      r.messages.push_back(f.Text());
    } else if (tag == "cycle") {
      r.cycleStart.push_back(f.Double());
      r.period.push_back(f.Double());
      // hasPeriod and skipped are parsed as uint8_t, so a value outside 0..255 fails the record.
      r.hasPeriod.push_back(f.Int<uint8_t>());
      r.skipped.push_back(f.Int<uint8_t>());
    } else if (tag == "channel") {
      ChannelStats c;
      c.name = f.Text();
      c.reference = f.Int<int>() != 0;
      c.bursts = f.Int<int>();
      c.singleSpike = f.Int<int>();
      for (double* v : {&c.phaseOnMean, &c.phaseOnSD, &c.phaseOffMean, &c.phaseOffSD, &c.durationMean,
                        &c.durationSD, &c.frequencyMean, &c.frequencySD, &c.spikesMean, &c.spikesSD})
        *v = f.Double();
      r.channels.push_back(std::move(c));
    } else if (tag == "row") {
      Row w;
      w.cycle = f.Int<int32_t>();
      w.channel = f.Int<int32_t>();
      w.burst = f.Int<int>() != 0;
      w.phaseOn = f.Double();
      w.phaseOff = f.Double();
      w.seconds = f.Double();
      w.spikes = f.Int<int32_t>();
      w.frequency = f.Double();
      // The table walks rows by cycle and reads the cycle's and channel's entries.
      if (w.cycle < 0 || w.channel < 0 || (!r.rows.empty() && w.cycle < r.rows.back().cycle))
        return bad("a row out of order");
      r.rows.push_back(w);
    } else {
      return bad("an unknown record");
    }
    // This is checked after each record, so one missing, extra or non-numeric field rejects the
    // whole part. A message record with no text fails the same way.
    if (!f.Ok()) return bad("a field missing, too many, or not a number");
  }
  if (!haveRecording) {
    error = path + " names no recording";
    return false;
  }
  // The number of cycle records must equal the count in the recording record. For example, cycles
  // 5 with four cycle lines fails.
  if (r.cycleStart.size() != static_cast<size_t>(r.cycles)) {
    error = paths::Format("%s: %zu cycles where it announces %d", path.c_str(), r.cycleStart.size(),
                          r.cycles);
    return false;
  }
  for (const Row& w : r.rows) {
    // While reading, rows were only checked for negative values. Here each row's cycle and channel
    // must name an existing cycle and channel record, since channel records may come after the
    // rows.
    if (w.cycle >= r.cycles || static_cast<size_t>(w.channel) >= r.channels.size()) {
      error = path + ": a row of a cycle or channel it does not hold";
      return false;
    }
  }
  return true;
}

}  // namespace series
