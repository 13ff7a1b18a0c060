// The series table and its summary, from the phase module's state.
#include "phase/series_table.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/csv.h"
#include "platform/paths.h"
#include "files/abf_file.h"
#include "files/header_start.h"
#include "phase/phase.h"
#include "phase/series_stats.h"

namespace series {

namespace {

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // Moves January and February to the end of the previous year, so each year runs from March and
  // its leap day falls last; traced for the epoch day (y 1970, m 1, d 1): y becomes 1969, era 4,
  // yoe 369, doy 306, doe 135080, and 4 × 146097 + 135080 − 719468 = 0.
  y -= m <= 2;
  // Integer division truncates toward zero, so negative years are shifted by 399 first to make
  // this a floor division into 400-year eras.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // The month index counts from March (m − 3 for March to December, m + 9 for January and
  // February), and (153·index + 2)/5 gives the days before that month in the 31/30 pattern, e.g.
  // 306 for January.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  // Day within the 400-year era: 365 per year, plus a leap day every fourth year, minus one every
  // hundredth; the 400th-year leap day is carried by the era term.
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Gregorian rule: a year divisible by 100 is leap only when it is also divisible by 400, so 1900
// is not leap and 2000 is.
bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must lie in 1..12 because it indexes the table; MakeStart checks the month before it calls
// this, and && short-circuits.
int DaysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// The table's own columns: a conditions column may not take one of their names.
const char* const kTableColumns[] = {
    "recording", "recording_start", "cycle",  "cycle_start",     "series_time",
    "period",    "channel",         "phase_on", "phase_off",     "burst_duration",
    "spikes",    "spike_frequency", "skipped",   "skip_reason"};
// Used both for the summary header and, in ReadConditions, for rejecting conditions columns that
// would repeat one of these names.
const char* const kSummaryColumns[] = {
    "recording",           "recording_start",     "reference",         "channel",
    "period_mean",         "period_sd",           "period_count",      "cycle_frequency",
    "cycle_frequency_sd",  "phase_on_mean",       "phase_on_sd",       "phase_off_mean",
    "phase_off_sd",        "burst_duration_mean", "burst_duration_sd", "spikes_mean",
    "spikes_sd",           "spike_frequency_mean", "spike_frequency_sd", "bursts",
    "single_spike_bursts"};

// Buffers lines and hands them to the file in large pieces.
class ChunkedFile {
 public:
  // Open must come before any Line or EndLine, and Commit ends the file; the writer is used for
  // nothing else.
  bool Open(const std::string& path) { return out_.Open(path); }
  std::string& Line() { return buffer_; }
  void EndLine() {
    buffer_ += '\n';
    // Lines build up in one string and go to the writer once it holds 1 MiB (1 << 20 bytes), so
    // memory stays near that size however many rows there are.
    if (buffer_.size() >= (1u << 20)) Flush();
  }
  // Flushes the tail that stayed below the threshold before committing, so the file has every line
  // written to it.
  bool Commit() {
    Flush();
    return out_.Commit();
  }

 private:
  void Flush() {
    out_.WriteBytes(buffer_);
    buffer_.clear();
  }
  paths::AtomicTextWriter out_;
  std::string buffer_;
};

// The fixed names are written as they are; conditions names are escaped and turned into valid
// UTF-8. ReadConditions keeps the 'recording' column out of conditions->columns, so it is not
// repeated here.
void AppendHeader(std::string& line, const char* const* names, size_t count,
                  const Conditions* conditions) {
  for (size_t i = 0; i < count; ++i) {
    if (i) line += ',';
    line += names[i];
  }
  if (!conditions) return;
  for (const std::string& c : conditions->columns) {
    line += ',';
    csv::AppendField(line, csv::ValidUtf8(c));
  }
}

// ",value,value..." of a recording's conditions (empty fields when it has none).
std::string ConditionsFields(const Conditions* conditions, const std::string& recording) {
  std::string fields;
  if (!conditions) return fields;
  // A recording missing from the conditions still gets one empty field per column, so later
  // columns stay aligned; values follow the order of conditions->columns.
  const std::vector<std::string>* values = conditions->Find(recording);
  for (size_t i = 0; i < conditions->columns.size(); ++i) {
    fields += ',';
    if (values && i < values->size()) csv::AppendField(fields, csv::ValidUtf8((*values)[i]));
  }
  return fields;
}

// The value as the analysis held it: the reference's in double precision,
// the other channels' burst lengths and frequencies in single precision.
void AppendHeld(std::string& line, double value, bool single) {
  if (single) {
    csv::AppendFloat(line, static_cast<float>(value));
  } else {
    csv::AppendDouble(line, value);
  }
}

// Always adds two fields, each with its leading comma, and leaves both empty when there is nothing
// to average.
void AppendMeanSD(std::string& line, bool any, double mean, double sd) {
  line += ',';
  if (any) csv::AppendDouble(line, mean);
  line += ',';
  if (any) csv::AppendDouble(line, sd);
}

// Writes one line per Row of each analysed recording, in the given order, with the recording
// fields first, then the cycle fields, the channel fields and the conditions fields.
bool WriteTable(const std::string& path, const std::vector<const RecordingResult*>& order,
                const RecordingStart& origin, const Conditions* conditions) {
  ChunkedFile file;
  if (!file.Open(path)) return false;
  AppendHeader(file.Line(), kTableColumns, std::size(kTableColumns), conditions);
  file.EndLine();
  for (const RecordingResult* r : order) {
    if (r->status != Status::Analysed) continue;
    std::string head;
    csv::AppendField(head, csv::ValidUtf8(r->name));
    head += ',';
    head += IsoText(r->start);
    head += ',';
    const std::string tail = ConditionsFields(conditions, r->name);
    // series_time needs both this recording's start and the series origin; e.g. a start 90.5 s
    // after the origin and a cycle at 2.0 s give 92.5.
    const bool timed = r->start.known && origin.known;
    const double offset =
        timed ? static_cast<double>(r->start.epochMillis - origin.epochMillis) / 1000.0 : 0.0;
    // Channel names are escaped once per recording and then indexed by row.channel.
    std::vector<std::string> names;
    for (const ChannelStats& c : r->channels) {
      std::string name;
      csv::AppendField(name, csv::ValidUtf8(c.name));
      names.push_back(std::move(name));
    }
    // The cycle's own fields, shared by its rows.
    std::string cycleFields;
    // -1 matches no cycle, so the first row builds the cycle fields; CaptureAnalysis emits rows
    // grouped by cycle, so they are rebuilt once per cycle.
    int32_t cycleOf = -1;
    for (const Row& row : r->rows) {
      const size_t c = static_cast<size_t>(row.cycle);
      const bool skipped = r->skipped[c] != 0;
      // A skipped cycle, or one with no period (the last cycle, or a zero-sample period), gets an
      // empty period and empty phases.
      const bool period = r->hasPeriod[c] != 0 && !skipped;
      if (row.cycle != cycleOf) {
        cycleOf = row.cycle;
        cycleFields.clear();
        csv::AppendInt(cycleFields, row.cycle);
        cycleFields += ',';
        csv::AppendDouble(cycleFields, r->cycleStart[c]);
        cycleFields += ',';
        if (timed) csv::AppendDouble(cycleFields, offset + r->cycleStart[c]);
        cycleFields += ',';
        if (period) csv::AppendDouble(cycleFields, r->period[c]);
        cycleFields += ',';
      }
      std::string& line = file.Line();
      line += head;
      line += cycleFields;
      const ChannelStats& channel = r->channels[static_cast<size_t>(row.channel)];
      line += names[static_cast<size_t>(row.channel)];
      line += ',';
      // Phases are written only when the cycle has a period; burst length, spikes and frequency
      // need only a burst.
      if (row.burst && period) csv::AppendDouble(line, row.phaseOn);
      line += ',';
      if (row.burst && period) csv::AppendDouble(line, row.phaseOff);
      line += ',';
      // The reference channel is written in double precision and the other channels through a
      // float.
      if (row.burst) AppendHeld(line, row.seconds, !channel.reference);
      line += ',';
      if (row.burst) csv::AppendInt(line, row.spikes);
      line += ',';
      if (row.burst) AppendHeld(line, row.frequency, !channel.reference);
      // The skipped flag is 1 or 0, followed by the reason name, which is empty for a used cycle.
      line += skipped ? ",1," : ",0,";
      line += SkipReasonName(r->skipped[c]);
      line += tail;
      file.EndLine();
    }
  }
  return file.Commit();
}

// Writes one line per channel of each analysed recording, silent channels included; the
// recording's period and cycle-frequency fields repeat on every channel line.
bool WriteSummary(const std::string& path, const std::vector<const RecordingResult*>& order,
                  const Conditions* conditions) {
  ChunkedFile file;
  if (!file.Open(path)) return false;
  AppendHeader(file.Line(), kSummaryColumns, std::size(kSummaryColumns), conditions);
  file.EndLine();
  for (const RecordingResult* r : order) {
    if (r->status != Status::Analysed) continue;
    const std::string tail = ConditionsFields(conditions, r->name);
    for (const ChannelStats& c : r->channels) {
      std::string& line = file.Line();
      csv::AppendField(line, csv::ValidUtf8(r->name));
      line += ',';
      line += IsoText(r->start);
      line += ',';
      csv::AppendField(line, csv::ValidUtf8(r->reference));
      line += ',';
      csv::AppendField(line, csv::ValidUtf8(c.name));
      // Without a counted period, the period and frequency means and SDs are empty, but
      // period_count is still written as 0.
      const bool periods = r->periodCount > 0;
      AppendMeanSD(line, periods, r->periodMean, r->periodSD);
      line += ',';
      csv::AppendInt(line, r->periodCount);
      AppendMeanSD(line, periods, r->cycleFrequency, r->frequencySD);
      // A channel with no bursts used, such as a silent one, gets every burst mean and SD empty.
      const bool bursts = c.bursts > 0;
      AppendMeanSD(line, bursts, c.phaseOnMean, c.phaseOnSD);
      AppendMeanSD(line, bursts, c.phaseOffMean, c.phaseOffSD);
      AppendMeanSD(line, bursts, c.durationMean, c.durationSD);
      AppendMeanSD(line, bursts, c.spikesMean, c.spikesSD);
      AppendMeanSD(line, bursts, c.frequencyMean, c.frequencySD);
      line += ',';
      csv::AppendInt(line, c.bursts);
      line += c.singleSpike ? ",1" : ",0";
      line += tail;
      file.EndLine();
    }
  }
  return file.Commit();
}

// The JSON text is built in full by the caller and written with a single call.
bool WriteJson(const std::string& path, const std::string& text) {
  paths::AtomicTextWriter out;
  if (!out.Open(path)) return false;
  out.WriteBytes(text);
  return out.Commit();
}

}  // namespace

// date packs year × 10000 + month × 100 + day; seconds counts from midnight.
RecordingStart MakeStart(int date, int seconds, int millis) {
  RecordingStart s;
  s.year = date / 10000;
  s.month = date / 100 % 100;
  s.day = date % 100;
  s.seconds = seconds;
  s.millis = millis;
  // A start is known only when every part is in range; an unknown one leaves epochMillis unset and
  // prints as empty text.
  s.known = s.year >= 1 && s.year <= 9999 && s.month >= 1 && s.month <= 12 && s.day >= 1 &&
            s.day <= DaysInMonth(s.year, s.month) && seconds >= 0 && seconds < 86400 &&
            millis >= 0 && millis < 1000;
  if (s.known)
    s.epochMillis = (DaysFromCivil(s.year, s.month, s.day) * 86400 + seconds) * 1000 + millis;
  return s;
}

// The second of the day splits into hours, minutes and seconds (3661 gives 01:01:01); no time zone
// is written.
std::string IsoText(const RecordingStart& s) {
  if (!s.known) return std::string();
  return paths::Format("%04d-%02d-%02dT%02d:%02d:%02d.%03d", s.year, s.month, s.day,
                       s.seconds / 3600, s.seconds / 60 % 60, s.seconds % 60, s.millis);
}

// kUsed and any other value give the empty name, so a used cycle's skip_reason is empty.
const char* SkipReasonName(uint8_t reason) {
  switch (reason) {
    case kSuspicious: return "suspicious";
    case kClipped: return "clipped";
    default: return "";
  }
}

// The trailing return covers a value outside the listed enumerators.
const char* StatusName(Status status) {
  switch (status) {
    case Status::Analysed: return "analysed";
    case Status::Cancelled: return "cancelled";
    case Status::Failed: return "failed";
  }
  return "failed";
}

// The name is the file name alone, which is the key that Conditions::Find and ReadConditions use.
void CaptureRecording(RecordingResult& result) {
  result.path = GetCurLoadName();
  result.name = paths::FileName(result.path);
  result.start = MakeStart(GetStartDate(), GetStartTime(), GetStartMillis());
}

// Replaces the start only when the header is read; otherwise the start set earlier stays.
void CaptureHeaderStart(RecordingResult& result) {
  HeaderStart start;
  if (!result.path.empty() && ReadHeaderStart(result.path, start))
    result.start = MakeStart(start.date, start.seconds, start.millis);
}

// Fills r from the phase analysis, restated without the clipped cycles when there are any; every
// per-cycle array is sized to the k cycles, and rows are rebuilt from the burst entries.
void CaptureAnalysis(RecordingResult& r) {
  // A cycle whose reference burst the recording's edge cut biases its phases:
  // the table leaves it out (the results and statistics files keep it).
  const std::vector<int> clipped = GetClippedCycles();
  std::optional<PhaseAnalysis> restated;
  if (!clipped.empty()) restated = GetPhaseAnalysisSkipping(clipped);
  const PhaseAnalysis& a = restated ? *restated : GetPhaseAnalysis();
  const float tps = a.timePerSample;
  // timePerSample is in milliseconds, so dt is seconds per sample; e.g. 0.1 ms gives 0.0001 s.
  const double dt = static_cast<double>(tps / 1000);
  const int k = a.numOfBursts;
  const int n = static_cast<int>(a.records.size());
  r.status = Status::Analysed;
  r.message.clear();
  r.cycles = k;
  r.skippedCycles = 0;
  r.cycleStart.assign(static_cast<size_t>(k), 0.0);
  r.period.assign(static_cast<size_t>(k), 0.0);
  r.hasPeriod.assign(static_cast<size_t>(k), 0);
  r.skipped.assign(static_cast<size_t>(k), kUsed);
  std::vector<double> periodSamples(static_cast<size_t>(k), 0.0);
  for (int c : clipped) r.skipped[static_cast<size_t>(c)] = kClipped;
  r.periodCount = 0;
  for (int j = 0; j < k; ++j) {
    const size_t u = static_cast<size_t>(j);
    r.cycleStart[u] = a.cycleStarts[u] * dt;
    if (a.skipFlags[u] && r.skipped[u] == kUsed) r.skipped[u] = kSuspicious;
    r.skippedCycles += r.skipped[u] != kUsed;
    // The last cycle has no following start, so its period and hasPeriod stay zero.
    if (j + 1 < k) {
      // The period is kept in samples for the phase division; e.g. starts 1000 and 3000 give 2000
      // samples, which is 0.2 s at a dt of 0.0001.
      periodSamples[u] = a.cycleStarts[u + 1] - a.cycleStarts[u];
      r.period[u] = periodSamples[u] * dt;
      // Two bursts at one sample leave no period to take phases against.
      r.hasPeriod[u] = periodSamples[u] != 0.0;
      // Counts the used cycles that have a following cycle.
      if (r.skipped[u] == kUsed) ++r.periodCount;
    }
  }
  // The analysis holds these in samples; multiplying by milliseconds per sample and dividing by
  // 1000 gives seconds.
  r.periodMean = a.meanPeriod * tps / 1000;
  r.periodSD = a.periodSD * tps / 1000;
  r.cycleFrequency = a.cycleFrequency;
  r.frequencySD = a.frequencySD;

  r.channels.clear();
  for (int i = 0; i < n; ++i) {
    const PhaseResult& p = a.records[static_cast<size_t>(i)];
    ChannelStats c;
    c.name = GetPhaseRecordUnit(i);
    // The first record is the reference channel, which the table writes in double precision.
    c.reference = i == 0;
    c.bursts = p.burstsUsed;
    c.singleSpike = p.singleSpike;
    c.phaseOnMean = p.phaseOnMean;
    c.phaseOnSD = p.phaseOnSD;
    c.phaseOffMean = p.phaseOffMean;
    c.phaseOffSD = p.phaseOffSD;
    c.durationMean = p.durationMean;
    c.durationSD = p.durationSD;
    c.frequencyMean = p.frequencyMean;
    c.frequencySD = p.frequencySD;
    c.spikesMean = p.spikesMean;
    c.spikesSD = p.spikesSD;
    r.channels.push_back(std::move(c));
  }
  r.reference = n > 0 ? GetPhaseRecordUnit(0) : std::string();
  // Units set up but without a burst: in every cycle, with nothing in it.
  const std::vector<std::string>& silent = GetSilentUnits();
  for (const std::string& name : silent) {
    ChannelStats c;
    c.name = name;
    r.channels.push_back(std::move(c));
  }

  // Walk every channel's entries (in cycle order) alongside the cycles.
  r.rows.clear();
  // Estimates at least one row per cycle for each channel, plus some slack; cycles with several
  // bursts can add more.
  r.rows.reserve(static_cast<size_t>(k) * (static_cast<size_t>(std::max(n, 1)) + silent.size()) + 16);
  // One cursor per channel into its entries. Because entries are in cycle order, each cursor only
  // moves forward, and each entry is visited once across all cycles.
  std::vector<size_t> next(static_cast<size_t>(std::max(n, 0)), 0);
  for (int j = 0; j < k; ++j) {
    const size_t u = static_cast<size_t>(j);
    for (int i = 0; i < n; ++i) {
      const std::vector<BurstEntry>& entries = a.records[static_cast<size_t>(i)].entries;
      size_t& e = next[static_cast<size_t>(i)];
      bool any = false;
      // Takes in every entry up to cycle j; an entry of a skipped cycle is taken but gives no row,
      // which leaves the empty row below.
      while (e < entries.size() && entries[e].cycle <= j) {
        const BurstEntry& b = entries[e++];
        if (b.cycle < j || r.skipped[u]) continue;
        Row row;
        row.cycle = j;
        row.channel = i;
        row.burst = true;
        if (r.hasPeriod[u]) {
          // Phase as a fraction of the cycle's period; e.g. a burst starting 500 samples after the
          // cycle start, with a 2000-sample period, has phase 0.25.
          row.phaseOn = b.on / periodSamples[u];
          row.phaseOff = b.off / periodSamples[u];
        }
        row.seconds = b.seconds;
        row.spikes = b.spikes;
        row.frequency = b.frequency;
        r.rows.push_back(row);
        any = true;
      }
      // Every channel gets at least one row per cycle, so the table has a row for each cycle and
      // channel even without a burst.
      if (!any) {
        Row row;
        row.cycle = j;
        row.channel = i;
        r.rows.push_back(row);
      }
    }
    for (size_t q = 0; q < silent.size(); ++q) {
      Row row;
      row.cycle = j;
      row.channel = n + static_cast<int32_t>(q);
      r.rows.push_back(row);
    }
  }
}

const std::vector<std::string>* Conditions::Find(const std::string& recording) const {
  auto it = byRecording.find(recording);
  return it == byRecording.end() ? nullptr : &it->second;
}

// The bytes of text that are not UTF-8, as \xNN, for a message.
static std::string HexBytesNotUtf8(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    // A well-formed sequence of two to four bytes starting here stays as it is.
    size_t n = 2;
    while (n <= 4 && i + n <= text.size() && csv::ValidUtf8(text.substr(i, n)) != text.substr(i, n)) ++n;
    if (n <= 4 && i + n <= text.size()) {
      i += n;
      continue;
    }
    out += paths::Format("%s\\x%02X", out.empty() ? "" : " ", static_cast<unsigned char>(text[i]));
    ++i;
  }
  return out.empty() ? "none" : out;
}

bool ReadConditions(const std::string& path, Conditions& conditions, std::string& error) {
  // Cleared first, so nothing from an earlier file carries over.
  conditions = Conditions{};
  conditions.path = path;
  std::string text;
  if (!paths::ReadFile(path, text)) {
    error = "cannot read conditions file " + path;
    return false;
  }
  std::vector<std::vector<std::string>> rows;
  std::string why;
  if (!csv::Parse(text, rows, why)) {
    error = "conditions file " + path + ": " + why;
    return false;
  }
  if (rows.empty()) {
    error = "conditions file " + path + " is empty";
    return false;
  }
  const std::vector<std::string>& header = rows[0];
  // Names are compared as they will be written: bytes that are not UTF-8 are
  // replaced there, and two names that differ only in such bytes would become
  // one column in the table.
  std::vector<std::string> written;
  for (const std::string& h : header) written.push_back(csv::ValidUtf8(h));
  // header.size() marks that no 'recording' column was found yet.
  size_t key = header.size();
  for (size_t i = 0; i < header.size(); ++i) {
    // Each name is compared with every earlier one, and the first clash ends the read: exact
    // repeats are reported plainly, and names that only clash after replacement are reported with
    // their differing bytes.
    for (size_t k = 0; k < i; ++k) {
      if (written[k] != written[i]) continue;
      if (header[k] == header[i]) {
        error = "conditions file " + path + ": column '" + written[i] + "' twice";
      } else {
        error = "conditions file " + path + ": columns " + std::to_string(k + 1) + " and " +
                std::to_string(i + 1) + " are both named '" + written[i] +
                "' once their bytes that are not UTF-8 are replaced (" + HexBytesNotUtf8(header[k]) +
                " and " + HexBytesNotUtf8(header[i]) + ")";
      }
      return false;
    }
    // The key column passes the table-column check below and is kept out of columns, so it never
    // appears twice in the output.
    if (header[i] == "recording") {
      key = i;
      continue;
    }
    for (const char* own : kTableColumns) {
      if (header[i] == own) {
        error = "conditions file " + path + ": column '" + header[i] +
                "' is a column of the table itself";
        return false;
      }
    }
    for (const char* own : kSummaryColumns) {
      if (header[i] == own) {
        error = "conditions file " + path + ": column '" + header[i] +
                "' is a column of the summary itself";
        return false;
      }
    }
    if (IsStatsColumn(header[i])) {
      error = "conditions file " + path + ": column '" + header[i] +
              "' is a column of the phase statistics itself";
      return false;
    }
    // Columns keep their raw names; AppendHeader turns them into valid UTF-8 when it writes them.
    conditions.columns.push_back(header[i]);
  }
  if (key == header.size()) {
    error = "conditions file " + path + " has no 'recording' column";
    return false;
  }
  for (size_t r = 1; r < rows.size(); ++r) {
    std::vector<std::string>& row = rows[r];
    // Longer rows are rejected; shorter ones are padded with empty fields by the resize below.
    if (row.size() > header.size()) {
      error = paths::Format("conditions file %s: row %zu has %zu fields, the header %zu",
                            path.c_str(), r + 1, row.size(), header.size());
      return false;
    }
    row.resize(header.size());
    // A path names the recording by its file name, as the table does.
    const std::string name = paths::FileName(row[key]);
    if (name.empty()) {
      error = paths::Format("conditions file %s: row %zu names no recording", path.c_str(), r + 1);
      return false;
    }
    std::vector<std::string> values;
    for (size_t i = 0; i < row.size(); ++i)
      if (i != key) values.push_back(std::move(row[i]));
    // emplace fails when the file name is already taken, including two different paths that end in
    // the same file name.
    if (!conditions.byRecording.emplace(name, std::move(values)).second) {
      error = "conditions file " + path + ": recording " + name + " is named twice";
      return false;
    }
  }
  return true;
}

// Strips a trailing ".csv" (case-sensitive, and only when something comes before it), so "out.csv"
// gives "out.summary.csv", while "out" gives "out.summary.csv" too.
SeriesFiles SeriesFileNames(const std::string& tablePath) {
  std::string stem = tablePath;
  const std::string ending = ".csv";
  if (stem.size() > ending.size() && stem.compare(stem.size() - ending.size(), ending.size(), ending) == 0)
    stem.resize(stem.size() - ending.size());
  SeriesFiles files{tablePath,          stem + ".summary.csv", stem + ".json",
                    stem + ".phase-stats.csv", stem + ".across.csv", stem + ".q10.csv"};
  return files;
}

std::vector<const RecordingResult*> InStartOrder(const std::vector<RecordingResult>& recordings) {
  std::vector<const RecordingResult*> order;
  for (const RecordingResult& r : recordings) order.push_back(&r);
  // Known starts come first, in time order; unknown starts compare equal, so stable_sort keeps
  // them in their input order after the known ones.
  std::stable_sort(order.begin(), order.end(), [](const RecordingResult* a, const RecordingResult* b) {
    if (a->start.known != b->start.known) return a->start.known;
    return a->start.known && a->start.epochMillis < b->start.epochMillis;
  });
  return order;
}

// The earliest known start over all recordings, analysed or not; the result is unknown when none
// is known.
RecordingStart SeriesStart(const std::vector<RecordingResult>& recordings) {
  RecordingStart origin;
  for (const RecordingResult& r : recordings)
    if (r.start.known && (!origin.known || r.start.epochMillis < origin.epochMillis)) origin = r.start;
  return origin;
}

bool WriteSeries(const SeriesFiles& files, const std::vector<RecordingResult>& recordings,
                 const Conditions* conditions, const RunInfo& run,
                 std::vector<std::string>& warnings, std::string& error) {
  // Warnings are collected before any file is written; only analysed recordings are checked.
  const std::vector<const RecordingResult*> order = InStartOrder(recordings);
  for (const RecordingResult* r : order) {
    if (r->status != Status::Analysed) continue;
    if (conditions && !conditions->Find(r->name))
      warnings.push_back(r->name + ": Warning: not in the conditions file " + conditions->path +
                         "; its condition fields are empty");
    if (!r->start.known)
      warnings.push_back(r->name +
                         ": Warning: the recording holds no valid start date and time; its "
                         "recording_start and series_time are empty");
  }
  // The files are written in a fixed order and stop at the first failure, with error naming the
  // file that failed.
  if (!WriteTable(files.table, order, SeriesStart(recordings), conditions)) {
    error = files.table;
    return false;
  }
  if (!WriteSummary(files.summary, order, conditions)) {
    error = files.summary;
    return false;
  }
  // WriteStats fills error itself when it fails.
  if (!WriteStats(files, order, conditions, warnings, error)) return false;
  if (!WriteJson(files.json, SeriesJson(files, recordings, conditions, run))) {
    error = files.json;
    return false;
  }
  return true;
}

}  // namespace series
