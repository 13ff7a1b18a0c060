// Phase statistics of a series: per recording, across preparations, and Q10.
#include "phase/series_stats.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <optional>
#include <utility>

#include "platform/csv.h"
#include "platform/paths.h"

namespace series {

namespace {

using Value = std::optional<double>;

// These are the per-recording statistics columns that follow recording, conditions, channel and n.
// PhaseStatsText appends its values in this same order, so the two must change together.
const char* const kPhaseStatsValues[] = {
    "period_mean",        "period_sd",          "period_cv",        "frequency_mean",
    "phase_on_mean",      "phase_on_sd",        "phase_off_mean",   "phase_off_sd",
    "phase_on_circ_mean", "phase_on_r",         "phase_off_circ_mean", "phase_off_r",
    "duty_mean",          "duty_sd",            "latency_on_mean",  "latency_on_sd",
    "latency_off_mean",   "latency_off_sd",     "latency_on_a",     "latency_on_b",
    "latency_on_r2",      "latency_off_a",      "latency_off_b",    "latency_off_r2"};
// The measures whose per-preparation means the across table compares.
const char* const kAcrossMeasures[] = {"period",   "frequency",  "phase_on",   "phase_off",
                                       "duty",     "latency_on", "latency_off"};
// Together with the two lists above, these are the names IsStatsColumn treats as the program's own
// columns.
const char* const kOwnColumns[] = {"n", "preparations", "temperatures", "q10"};

// In the order of kAcrossMeasures.
enum Measured : size_t { kPeriod, kFrequency, kPhaseOn, kPhaseOff, kDuty, kLatencyOn, kLatencyOff };

// One cycle of one channel: what the table's row for them gives.
struct CycleValue {
  // Measure derives each quantity from the stored values. With period 2, phaseOn 0.25 and duration
  // 0.5, frequency is 0.5, duty is 0.25 and latency_on is 0.5.
  double period = 0, phaseOn = 0, phaseOff = 0, duration = 0;
  double Measure(size_t m) const {
    switch (m) {
      case kPeriod: return period;
      case kFrequency: return 1.0 / period;
      case kPhaseOn: return phaseOn;
      case kPhaseOff: return phaseOff;
      case kDuty: return duration / period;
      case kLatencyOn: return phaseOn * period;
      default: return phaseOff * period;
    }
  }
};
using Cycles = std::vector<CycleValue>;

// A duration held in single precision as a reader of the table gets it: the
// float's shortest digits read as a double (not the float's own value).
double AsWritten(double seconds) {
  // For example, 0.1 stored as a float is written as "0.1" and read back as the double 0.1, not as
  // the float's widened value 0.100000001490116...
  std::string text;
  csv::AppendFloat(text, static_cast<float>(seconds));
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// Per channel (as RecordingResult::channels) the used cycles it bursts in.
std::vector<Cycles> ChannelCycles(const RecordingResult& r) {
  // cycles is the length of r.skipped. Rows that name a channel or cycle outside these sizes are
  // ignored.
  std::vector<Cycles> out(r.channels.size());
  const size_t cycles = r.skipped.size();
  std::vector<std::vector<bool>> seen(r.channels.size(), std::vector<bool>(cycles, false));
  for (const Row& row : r.rows) {
    const size_t ch = static_cast<size_t>(row.channel);
    const size_t c = static_cast<size_t>(row.cycle);
    if (row.channel < 0 || ch >= out.size() || row.cycle < 0 || c >= cycles) continue;
    // Only a channel's first row in a cycle is considered. If that row is not a burst, later rows
    // of the same channel and cycle are still passed over.
    if (seen[ch][c]) continue;  // a later burst of the channel in the same cycle
    seen[ch][c] = true;
    // A row is kept only if it is a burst in a used cycle that has a period.
    if (!row.burst || r.skipped[c] != kUsed || c >= r.hasPeriod.size() || !r.hasPeriod[c])
      continue;
    CycleValue v;
    v.period = r.period[c];
    v.phaseOn = row.phaseOn;
    v.phaseOff = row.phaseOff;
    // Durations of non-reference channels go through AsWritten. Reference-channel durations are
    // used unchanged.
    v.duration = r.channels[ch].reference ? row.seconds : AsWritten(row.seconds);
    out[ch].push_back(v);
  }
  return out;
}

// Empty input has no mean, so Append leaves the cell empty.
Value Mean(const std::vector<double>& x) {
  if (x.empty()) return std::nullopt;
  double sum = 0;
  for (double v : x) sum += v;
  return sum / static_cast<double>(x.size());
}

// This is the sample SD with n - 1, and fewer than two values give none. For {1, 3}: mean 2, sum
// of squares 2, SD sqrt(2) = 1.414.
Value SD(const std::vector<double>& x) {
  if (x.size() < 2) return std::nullopt;
  const double mean = *Mean(x);
  double ss = 0;
  for (double v : x) ss += (v - mean) * (v - mean);
  return std::sqrt(ss / static_cast<double>(x.size() - 1));
}

// There is no CV without an SD or with a zero mean. For {1, 3} it is 1.414 / 2 = 0.707.
Value CV(const std::vector<double>& x) {
  const Value sd = SD(x);
  if (!sd || *Mean(x) == 0) return std::nullopt;
  return *sd / *Mean(x);
}

// Mean phase in [0, 1) and R of phases taken as angles; no mean where R is 0.
std::pair<Value, Value> Circular(const std::vector<double>& phases) {
  // Each phase p becomes the angle 2πp, and R is the length of the mean unit vector. Phases 0.9
  // and 0.1 give angles ±0.2π, so c = 0.809 and s = 0, which yields mean 0 and R 0.809.
  if (phases.empty()) return {std::nullopt, std::nullopt};
  double c = 0, s = 0;
  for (double p : phases) {
    c += std::cos(2 * std::numbers::pi * p);
    s += std::sin(2 * std::numbers::pi * p);
  }
  c /= static_cast<double>(phases.size());
  s /= static_cast<double>(phases.size());
  const double r = std::hypot(c, s);
  if (r == 0) return {std::nullopt, r};
  double mean = std::atan2(s, c) / (2 * std::numbers::pi);
  // atan2 returns values in (-π, π], so the division gives (-0.5, 0.5]. Negative values wrap by
  // adding 1, so -0.25 becomes 0.75.
  if (mean < 0) mean += 1;
  if (mean >= 1) mean = 0;  // a tiny negative angle rounds up to a whole turn
  return {mean, r};
}

struct Line {
  Value a, b, r2;
};
// Least squares y = a + b x; no line where x does not vary, no r2 where y does not.
Line Fit(const std::vector<double>& x, const std::vector<double>& y) {
  // With fewer than two points all three parts stay empty.
  Line line;
  if (x.size() < 2) return line;
  const double mx = *Mean(x), my = *Mean(y);
  double sxx = 0, sxy = 0, syy = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    sxx += (x[i] - mx) * (x[i] - mx);
    sxy += (x[i] - mx) * (y[i] - my);
    syy += (y[i] - my) * (y[i] - my);
  }
  if (sxx == 0) return line;
  line.b = sxy / sxx;
  line.a = my - *line.b * mx;
  // For x {1, 2, 3} and y {2, 4, 6}: b = 2, a = 0, r2 = 1.
  if (syy != 0) line.r2 = std::min(1.0, sxy * sxy / (sxx * syy));  // rounding can pass 1
  return line;
}

std::vector<double> Measure(const Cycles& cycles, size_t m) {
  std::vector<double> x;
  x.reserve(cycles.size());
  for (const CycleValue& v : cycles) x.push_back(v.Measure(m));
  return x;
}

// An absent value still writes its comma and leaves the cell empty, so the columns stay aligned.
void Append(std::string& line, const Value& v) {
  line += ',';
  if (v) csv::AppendDouble(line, *v);
}

// Pass comma false only for a line's first field.
void AppendText(std::string& line, const std::string& text, bool comma) {
  if (comma) line += ',';
  csv::AppendField(line, csv::ValidUtf8(text));
}

bool WriteText(const std::string& path, const std::string& text) {
  paths::AtomicTextWriter out;
  if (!out.Open(path)) return false;
  out.WriteBytes(text);
  return out.Commit();
}

// A recording's condition values, empty where it has none.
std::vector<std::string> ValuesOf(const Conditions* conditions, const std::string& recording) {
  // Without conditions there are no columns at all. With conditions, a recording missing from the
  // file gets one empty value per column, so every line has the same number of fields.
  if (!conditions) return {};
  std::vector<std::string> values(conditions->columns.size());
  if (const std::vector<std::string>* v = conditions->Find(recording))
    for (size_t i = 0; i < values.size() && i < v->size(); ++i) values[i] = (*v)[i];
  return values;
}

// This returns 0 without conditions and columns.size() when the name is absent. In both cases the
// index falls outside every vector ValuesOf returns.
size_t ColumnIndex(const Conditions* conditions, const char* name) {
  if (!conditions) return 0;
  for (size_t i = 0; i < conditions->columns.size(); ++i)
    if (conditions->columns[i] == name) return i;
  return conditions->columns.size();
}

// Leading and trailing spaces or tabs and a leading '+', which from_chars rejects on its own, are
// accepted. Empty, partial, infinite or NaN text gives none. For example, " +12.5 " gives 12.5.
std::optional<double> Number(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
  if (b < e && text[b] == '+') ++b;
  double v = 0;
  const auto [end, ec] = std::from_chars(text.data() + b, text.data() + e, v);
  if (b == e || ec != std::errc() || end != text.data() + e || !std::isfinite(v))
    return std::nullopt;
  return v;
}

// The animal a recording comes from: its preparation value, else itself.
std::pair<bool, std::string> PreparationOf(const std::vector<std::string>& values, size_t column,
                                           const std::string& recording) {
  // The flag tells a named preparation apart from a recording standing for itself. A preparation
  // value that equals some recording's name is therefore not merged with that recording.
  if (column < values.size() && !values[column].empty()) return {true, values[column]};
  return {false, recording};
}

std::string PhaseStatsText(const std::vector<const RecordingResult*>& order,
                           const Conditions* conditions) {
  // The header is recording, each conditions column, channel and n, then kPhaseStatsValues.
  // Condition values follow in column order so they line up.
  std::string text = "recording";
  if (conditions)
    for (const std::string& c : conditions->columns) AppendText(text, c, true);
  text += ",channel,n";
  for (const char* name : kPhaseStatsValues) (text += ',') += name;
  text += '\n';
  for (const RecordingResult* r : order) {
    // Only analysed recordings get lines, one per channel. A channel with no kept cycles still
    // gets a line, with n 0 and the other cells empty.
    if (r->status != Status::Analysed) continue;
    const std::vector<Cycles> channels = ChannelCycles(*r);
    const std::vector<std::string> values = ValuesOf(conditions, r->name);
    for (size_t ch = 0; ch < channels.size(); ++ch) {
      const Cycles& cycles = channels[ch];
      AppendText(text, r->name, false);
      for (const std::string& v : values) AppendText(text, v, true);
      AppendText(text, r->channels[ch].name, true);
      text += ',';
      csv::AppendInt(text, static_cast<int64_t>(cycles.size()));
      // With a single cycle the means are written, but the SD, CV and fit cells stay empty.
      const std::vector<double> period = Measure(cycles, kPeriod), on = Measure(cycles, kPhaseOn),
                                off = Measure(cycles, kPhaseOff), duty = Measure(cycles, kDuty),
                                latOn = Measure(cycles, kLatencyOn),
                                latOff = Measure(cycles, kLatencyOff);
      Append(text, Mean(period));
      Append(text, SD(period));
      Append(text, CV(period));
      Append(text, Mean(Measure(cycles, kFrequency)));
      Append(text, Mean(on));
      Append(text, SD(on));
      Append(text, Mean(off));
      Append(text, SD(off));
      // These give the circular mean and R of the onset phases, then of the offset phases,
      // matching the column order.
      for (const std::vector<double>* phases : {&on, &off}) {
        const auto [mean, r] = Circular(*phases);
        Append(text, mean);
        Append(text, r);
      }
      Append(text, Mean(duty));
      Append(text, SD(duty));
      Append(text, Mean(latOn));
      Append(text, SD(latOn));
      Append(text, Mean(latOff));
      Append(text, SD(latOff));
      for (const std::vector<double>* latency : {&latOn, &latOff}) {
        // Latency is regressed on period. Since latency is phase × period, a constant phase p
        // gives a = 0, b = p and r2 = 1 when the period varies.
        const Line line = Fit(period, *latency);
        Append(text, line.a);
        Append(text, line.b);
        Append(text, line.r2);
      }
      text += '\n';
    }
  }
  return text;
}

// A condition group's channel: the pooled cycles of each preparation.
struct GroupChannel {
  std::string name;
  std::vector<std::pair<std::pair<bool, std::string>, Cycles>> preparations;
};
struct Group {
  // Groups are keyed by every condition value except the preparation, compared exactly as text.
  std::vector<std::string> values;  // the conditions but the preparation
  std::vector<GroupChannel> channels;
};

std::string AcrossText(const std::vector<const RecordingResult*>& order,
                       const Conditions* conditions) {
  // Without a preparation column this index lies past the values. No column is then dropped, and
  // each recording is its own preparation.
  const size_t prepColumn = ColumnIndex(conditions, kPreparationColumn);
  std::vector<Group> groups;
  for (const RecordingResult* r : order) {
    if (r->status != Status::Analysed) continue;
    const std::vector<std::string> all = ValuesOf(conditions, r->name);
    std::vector<std::string> values;
    for (size_t i = 0; i < all.size(); ++i)
      if (i != prepColumn) values.push_back(all[i]);
    const std::pair<bool, std::string> prep = PreparationOf(all, prepColumn, r->name);
    Group* group = nullptr;
    // Linear searches keep groups, channels and preparations in first-seen order over the
    // start-ordered recordings. Channels are matched by name across recordings.
    for (Group& g : groups)
      if (g.values == values) group = &g;
    if (!group) group = &groups.emplace_back(Group{values, {}});
    const std::vector<Cycles> cycles = ChannelCycles(*r);
    for (size_t ch = 0; ch < cycles.size(); ++ch) {
      GroupChannel* channel = nullptr;
      for (GroupChannel& c : group->channels)
        if (c.name == r->channels[ch].name) channel = &c;
      if (!channel) channel = &group->channels.emplace_back(GroupChannel{r->channels[ch].name, {}});
      Cycles* pooled = nullptr;
      for (auto& [who, pool] : channel->preparations)
        if (who == prep) pooled = &pool;
      if (!pooled) pooled = &channel->preparations.emplace_back(prep, Cycles{}).second;
      // Cycles from several recordings of one preparation are pooled before averaging, so each
      // preparation counts once however many recordings it has.
      pooled->insert(pooled->end(), cycles[ch].begin(), cycles[ch].end());
    }
  }

  std::string text;
  bool first = true;
  if (conditions) {
    for (size_t i = 0; i < conditions->columns.size(); ++i) {
      if (i == prepColumn) continue;
      AppendText(text, conditions->columns[i], !first);
      first = false;
    }
  }
  // When no condition column remains, the line starts at channel.
  text += first ? "channel,preparations" : ",channel,preparations";
  for (const char* m : kAcrossMeasures)
    for (const char* s : {"_mean", "_sd", "_cv"}) ((text += ',') += m) += s;
  text += '\n';
  for (const Group& g : groups) {
    for (const GroupChannel& c : g.channels) {
      // Each preparation's mean of each measure, over its pooled cycles.
      std::vector<std::vector<double>> means(std::size(kAcrossMeasures));
      for (const auto& [who, cycles] : c.preparations) {
        // Preparations with no cycles are left out, so the preparations column counts only those
        // that contributed.
        if (cycles.empty()) continue;
        for (size_t m = 0; m < means.size(); ++m) means[m].push_back(*Mean(Measure(cycles, m)));
      }
      std::string line;
      // A comma goes before the channel name only when there are condition values.
      for (size_t i = 0; i < g.values.size(); ++i) AppendText(line, g.values[i], i > 0);
      AppendText(line, c.name, !g.values.empty());
      line += ',';
      // The preparations count is the number of means gathered, the same for every measure.
      csv::AppendInt(line, static_cast<int64_t>(means[kPeriod].size()));
      for (const std::vector<double>& x : means) {
        Append(line, Mean(x));
        Append(line, SD(x));
        Append(line, CV(x));
      }
      (text += line) += '\n';
    }
  }
  return text;
}

std::string Q10Text(const std::vector<const RecordingResult*>& order, const Conditions* conditions) {
  const size_t prepColumn = ColumnIndex(conditions, kPreparationColumn);
  const size_t tempColumn = ColumnIndex(conditions, kTemperatureColumn);
  // A preparation gets one point per recording: the temperature and the log of that recording's
  // mean cycle frequency.
  struct Preparation {
    std::pair<bool, std::string> who;
    std::vector<double> temperature, logFrequency;
  };
  std::vector<Preparation> preparations;
  for (const RecordingResult* r : order) {
    if (r->status != Status::Analysed) continue;
    const std::vector<std::string> values = ValuesOf(conditions, r->name);
    const std::pair<bool, std::string> who = PreparationOf(values, prepColumn, r->name);
    Preparation* p = nullptr;
    for (Preparation& q : preparations)
      if (q.who == who) p = &q;
    if (!p) p = &preparations.emplace_back(Preparation{who, {}, {}});
    // The recording's cycle frequency: over its used cycles with a period.
    std::vector<double> frequency;
    for (size_t c = 0; c < r->skipped.size() && c < r->hasPeriod.size(); ++c)
      if (r->skipped[c] == kUsed && r->hasPeriod[c]) frequency.push_back(1.0 / r->period[c]);
    const std::optional<double> t =
        tempColumn < values.size() ? Number(values[tempColumn]) : std::nullopt;
    // A recording without a numeric temperature, or without any used cycle that has a period, adds
    // no point. Its preparation still gets a line.
    if (!t || frequency.empty()) continue;
    p->temperature.push_back(*t);
    p->logFrequency.push_back(std::log(*Mean(frequency)));
  }
  std::string text = "preparation,temperatures,q10\n";
  for (const Preparation& p : preparations) {
    std::vector<double> distinct;
    // Distinct temperatures are counted by exact equality, and a Q10 needs at least two.
    for (double t : p.temperature)
      if (std::find(distinct.begin(), distinct.end(), t) == distinct.end()) distinct.push_back(t);
    AppendText(text, p.who.second, false);
    text += ',';
    csv::AppendInt(text, static_cast<int64_t>(distinct.size()));
    const Line line = Fit(p.temperature, p.logFrequency);
    // Q10 = exp(10 b), where b is the slope of ln frequency against temperature. A frequency that
    // doubles over 10 degrees gives b = ln 2 / 10 and Q10 = 2.
    Append(text, distinct.size() >= 2 && line.b ? Value(std::exp(10 * *line.b)) : std::nullopt);
    text += '\n';
  }
  return text;
}

}  // namespace

// Every name from the three lists matches, and so does each across column name, such as "duty_cv".
bool IsStatsColumn(const std::string& name) {
  for (const char* own : kPhaseStatsValues)
    if (name == own) return true;
  for (const char* own : kOwnColumns)
    if (name == own) return true;
  for (const char* m : kAcrossMeasures)
    for (const char* s : {"_mean", "_sd", "_cv"})
      if (name == std::string(m) + s) return true;
  return false;
}

bool HasTemperature(const Conditions* conditions) {
  const size_t column = ColumnIndex(conditions, kTemperatureColumn);
  // Without conditions, or without a temperature column, this is false.
  if (!conditions || column == conditions->columns.size()) return false;
  bool any = false;
  // Empty temperature cells are skipped, but a single non-numeric cell makes the whole column
  // unusable. At least one number is needed.
  for (const auto& [recording, values] : conditions->byRecording) {
    if (column >= values.size() || values[column].empty()) continue;
    if (!Number(values[column])) return false;
    any = true;
  }
  return any;
}

std::vector<std::string> SeriesFilesWritten(const SeriesFiles& files, const Conditions* conditions) {
  std::vector<std::string> written = {files.table, files.summary, files.json, files.phaseStats,
                                      files.across};
  // The Q10 file is listed under the same test that decides whether WriteStats writes it.
  if (HasTemperature(conditions)) written.push_back(files.q10);
  return written;
}

bool WriteStats(const SeriesFiles& files, const std::vector<const RecordingResult*>& order,
                const Conditions* conditions, std::vector<std::string>& warnings,
                std::string& error) {
  // The files are written in order: phase stats, then across, then Q10. Writing stops at the first
  // failure and names that file in error, so files already written stay on disk.
  if (!WriteText(files.phaseStats, PhaseStatsText(order, conditions))) {
    error = files.phaseStats;
    return false;
  }
  if (!WriteText(files.across, AcrossText(order, conditions))) {
    error = files.across;
    return false;
  }
  if (!HasTemperature(conditions)) {
    // A temperature column that exists but is not usable gives a warning, not an error. A
    // conditions file without a temperature column gives no message at all.
    if (conditions && ColumnIndex(conditions, kTemperatureColumn) < conditions->columns.size())
      warnings.push_back("Warning: the temperature column of the conditions file " +
                         conditions->path + " is not numeric; no Q10 table");
    return true;
  }
  if (!WriteText(files.q10, Q10Text(order, conditions))) {
    error = files.q10;
    return false;
  }
  return true;
}

}  // namespace series
