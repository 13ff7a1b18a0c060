// The Python module's native part: the program's own open, extraction and
// phase analysis, driven as the batch command drives them, over recordings
// that each own their samples.
//
// The core keeps one recording at a time in module state. A Recording here
// takes its sample arrays out of the channel table after the load, and every
// other call puts them back (through a reader that hands the held arrays to
// the table), runs, and takes them out again; in between every module is
// reset, so two recordings never share arrays and nothing of one call is seen
// by the next. All of it runs with the GIL held: no other Python thread can
// reach the module state meanwhile.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/extraction_params.h"
#include "app/batch.h"
#include "app/batch_runtime.h"
#include "channels/channels.h"
#include "channels/loaded.h"
#include "channels/trace_summary.h"
#include "display/display.h"
#include "extract/extraction.h"
#include "files/abf_file.h"
#include "files/recorded_channels.h"
#include "files/abf_values.h"
#include "files/formats.h"
#include "files/recording_header.h"
#include "files/spike_import.h"
#include "phase/cycle_bursts.h"
#include "phase/phase.h"
#include "phase/phase_batch.h"
#include "phase/series_table.h"
#include "platform/paths.h"
#include "platform/scripted_runtime.h"
#include "platform/status_line.h"
#include "session/editing.h"
#include "session/open_recording.h"
#include "session/reset_modules.h"
#include "session/session_state.h"
#include "session/spike_file_import.h"
#include "settings/settings.h"

namespace py = pybind11;

namespace {

// ---- Run-time layer -----------------------------------------------------------

// No window, no waiting: the batch command's answers, and every popup
// recorded to become an exception where it reports a failure.
class ModuleRuntime : public batch::BatchRuntime {
 public:
  ModuleRuntime() {
    onUnexpected = [](const std::string&) {};
  }
};

using batch::IsErrorTitle;
using batch::OneLine;

// The boxes that refuse a request.
bool IsRefusalTitle(const std::string& title) {
  return title == "Notice" || title == "Oops!" || title == "Rats!!";
}

// The Python exception of a failed call (tarvenholt.Error); one reference is
// kept for the life of the process.
py::handle& ErrorType() {
  static py::handle type;
  return type;
}

[[noreturn]] void Raise(const std::string& message, const std::string& title) {
  py::object error = ErrorType()(message);
  error.attr("title") = title;
  PyErr_SetObject(ErrorType().ptr(), error.ptr());
  throw py::error_already_set();
}

// Every module back to its state before start-up, as in a fresh process,
// and the summaries and what is loaded, which the tests leave to each test.
void ResetModules() {
  ResetAllModules();
  ResetTraceSummaries();
  ResetLoaded();
}

// One call's hold on the module state: its own run-time layer installed,
// every module reset before and after, whatever happens in between.
class CoreCall {
 public:
  explicit CoreCall(std::optional<int> rate = std::nullopt) {
    ResetModules();
    auto runtime = std::make_unique<ModuleRuntime>();
    runtime->rate = rate;
    runtime_ = runtime.get();
    previous_ = rt::Install(std::move(runtime));
    // The analysis's trace lines would go to the standard output.
    SetPhaseTrace(false);
  }
  ~CoreCall() {
    ResetModules();
    rt::Install(std::move(previous_));
  }
  CoreCall(const CoreCall&) = delete;
  CoreCall& operator=(const CoreCall&) = delete;

  // Every popup so far, in order, as (title, text).
  std::vector<std::pair<std::string, std::string>> Popups() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const rt::PopupRecord& r : runtime_->Transcript())
      out.emplace_back(r.title, OneLine(r.text));
    return out;
  }
  // Raises the error the call's popups tell of (the first error box), or
  // `fallback` when none did.
  [[noreturn]] void Fail(const std::string& fallback) const {
    const auto popups = Popups();
    for (const auto& [title, text] : popups)
      if (IsErrorTitle(title)) Raise(text, title);
    for (const auto& [title, text] : popups)
      if (IsRefusalTitle(title)) Raise(text, title);
    Raise(fallback, "Error");
  }
  py::list Messages() const {
    py::list out;
    for (const auto& [title, text] : Popups()) out.append(py::make_tuple(title, text));
    return out;
  }

 private:
  ModuleRuntime* runtime_ = nullptr;
  std::unique_ptr<rt::Runtime> previous_;
};

// ---- Recordings ---------------------------------------------------------------

struct Recording {
  std::string path;
  std::string format;  // "ABF", "SCP", "Text"
  int dataKind = 1;
  std::vector<std::string> names;
  std::vector<std::shared_ptr<RawSamples>> samples;
  int samplesPerChan = 0;
  float timePerSample = 0.0f;  // ms
  int startDate = 0;
  int startTime = 0;
  int startMsec = 0;
  int startMillis = 0;
  float voltsPerBit = 0.0f;
  std::string comment;
  int formatIsFloat = 0;
  std::optional<int> rate;
  // Per channel: the name in full (the table keeps four characters), the
  // unit, sample x gain + offset in that unit, samples clipped by the load.
  std::vector<std::string> fullNames;
  std::vector<std::string> units;
  std::vector<double> gains;
  std::vector<double> offsets;
  std::vector<std::int64_t> clipped;
  // A float file's values themselves, per channel (empty otherwise).
  std::vector<std::vector<float>> floats;
  // What the open said, as (title, text).
  std::vector<std::pair<std::string, std::string>> messages;
};

// Header text is Latin-1 where it is not UTF-8 already (a "µ" in a unit).
std::string Utf8(const std::string& text) {
  const py::object decoded = py::reinterpret_steal<py::object>(
      PyUnicode_DecodeUTF8(text.data(), static_cast<py::ssize_t>(text.size()), "strict"));
  if (decoded) return text;
  PyErr_Clear();
  std::string out;
  for (const unsigned char c : text) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// The recording the restoring reader hands to the table.
Recording*& Restoring() {
  static Recording* recording = nullptr;
  return recording;
}

// A reader of the table of formats' kind that reads no file: it fills the
// table and the recording header from the held recording, as its own reader
// did, so that the session's open (per-file settings, display) follows as
// after that load.
int RestoreHeld(int /*panel*/) {
  Recording& r = *Restoring();
  FreeResources();
  SetCurLoadPath(paths::DirName(r.path));
  const int n = static_cast<int>(r.samples.size());
  SetNumChannels(n);
  SetSamplesPerChan(r.samplesPerChan);
  SetStartDate(r.startDate);
  SetStartTime(r.startTime);
  SetStartMsec(r.startMsec);
  SetStartMillis(r.startMillis);
  SetTimePerSample(r.timePerSample);
  SetVoltsPerBit(r.voltsPerBit);
  SetFormatIsFloat(r.formatIsFloat);
  SetComment(r.comment);
  if (AllocRawChannels(n, 0) != 1) return -1;
  for (int c = 0; c < n; ++c) {
    PutChanRawData(c, std::move(r.samples[static_cast<size_t>(c)]));
    SetChanName(c, r.names[static_cast<size_t>(c)]);
  }
  return 1;
}

// Takes the recording's arrays out of the table when the call ends.
class HeldInTable {
 public:
  explicit HeldInTable(Recording& r) : r_(r) {
    for (const auto& s : r.samples) data_.push_back(s ? s->data() : nullptr);
  }
  ~HeldInTable() {
    Restoring() = nullptr;
    for (size_t c = 0; c < r_.samples.size(); ++c) {
      if (r_.samples[c] || GetChanRawDataPtr(static_cast<int>(c)) != data_[c]) continue;
      r_.samples[c] = TakeChanRawData(static_cast<int>(c));
    }
  }
  HeldInTable(const HeldInTable&) = delete;
  HeldInTable& operator=(const HeldInTable&) = delete;

 private:
  Recording& r_;
  std::vector<const int16_t*> data_;
};

std::shared_ptr<Recording> Open(const std::string& path, std::optional<int> rate) {
  CoreCall call(rate);
  batch::StartModules(std::string(), true);
  const RecordingFormat* format = nullptr;
  if (OpenRecording(path, {nullptr, false}, &format) != 1) call.Fail("cannot read " + path);
  auto r = std::make_shared<Recording>();
  r->path = path;
  r->format = format->name;
  r->dataKind = format->dataKind;
  r->rate = rate;
  r->samplesPerChan = GetSamplesPerChan();
  r->timePerSample = GetTimePerSample();
  r->startDate = GetStartDate();
  r->startTime = GetStartTime();
  r->startMsec = GetStartMsec();
  r->startMillis = GetStartMillis();
  r->voltsPerBit = GetVoltsPerBit();
  r->comment = GetComment();
  r->formatIsFloat = GetFormatIsFloat();
  // Only ABF files describe their channels; SCP files are in mV by the
  // volts per bit, text files hold plain numbers.
  const bool abf = r->format == "ABF";
  const std::vector<RecordedChannel>& described = GetRecordedChannels();
  for (int i = 0; i < GetNumRawChannels(); ++i) {
    const int slot = GetRawChannel(i);
    const auto ii = static_cast<size_t>(i);
    r->names.push_back(GetChanName(slot));
    r->samples.push_back(TakeChanRawData(slot));
    if (abf && ii < described.size()) {
      const RecordedChannel& c = described[ii];
      r->fullNames.push_back(Utf8(c.name));
      r->units.push_back(Utf8(c.unit));
      r->gains.push_back(c.gain);
      r->offsets.push_back(c.offset);
      r->clipped.push_back(c.clipped);
    } else {
      r->fullNames.push_back(Utf8(GetChanName(slot)));
      r->units.push_back(r->format == "SCP" ? "mV" : "");
      r->gains.push_back(static_cast<double>(r->voltsPerBit));
      r->offsets.push_back(0.0);
      r->clipped.push_back(0);
    }
  }
  if (abf && r->formatIsFloat == 1 &&
      !abf::ReadFloatChannels(path, GetABFDataOffset(), static_cast<int>(r->samples.size()),
                              r->samplesPerChan, r->floats))
    Raise("cannot read the values of " + path, "Error");
  for (const auto& [title, text] : call.Popups()) r->messages.emplace_back(Utf8(title), Utf8(text));
  return r;
}

// ---- Extraction and phase analysis -----------------------------------------------

template <class T>
py::array_t<T> ToArray(const std::vector<T>& values) {
  py::array_t<T> out(static_cast<py::ssize_t>(values.size()));
  std::copy(values.begin(), values.end(), out.mutable_data());
  return out;
}

// Sample indices and their seconds as the spike and burst files write them:
// the index widened, times the float32 seconds per sample, in double.
py::array_t<double> Seconds(const int32_t* samples, int n, float secondsPerSample) {
  py::array_t<double> out(n);
  double* d = out.mutable_data();
  for (int i = 0; i < n; ++i)
    d[i] = static_cast<double>(samples[i]) * static_cast<double>(secondsPerSample);
  return out;
}

py::array_t<int32_t> Samples(const int32_t* samples, int n) {
  py::array_t<int32_t> out(n);
  if (n > 0) std::copy(samples, samples + n, out.mutable_data());
  return out;
}

py::dict SpikeChannel(int slot, float secondsPerSample) {
  py::dict d;
  d["slot"] = slot;
  d["unit"] = GetChanName(slot);
  d["nerve"] = GetChanName(GetParent(slot));
  const int32_t* spikes = GetChanSpkPtr(slot);
  const int ns = spikes ? std::max(GetChanNumSpikes(slot), 0) : 0;
  d["spike_samples"] = Samples(spikes, ns);
  d["spikes"] = Seconds(spikes, ns, secondsPerSample);
  const int32_t* starts = GetChanBstStartsPtr(slot);
  const int32_t* ends = GetChanBstEndsPtr(slot);
  const int nb = (starts && ends) ? std::max(GetChanNumBursts(slot), 0) : 0;
  d["burst_start_samples"] = Samples(starts, nb);
  d["burst_end_samples"] = Samples(ends, nb);
  d["burst_starts"] = Seconds(starts, nb, secondsPerSample);
  d["burst_ends"] = Seconds(ends, nb, secondsPerSample);
  return d;
}

py::tuple MeanSD(double mean, double sd) { return py::make_tuple(mean, sd); }

py::dict Statistics(const PhaseResult& r) {
  py::dict d;
  d["phase_on"] = MeanSD(r.phaseOnMean, r.phaseOnSD);
  d["phase_off"] = MeanSD(r.phaseOffMean, r.phaseOffSD);
  d["burst_duration"] = MeanSD(r.durationMean, r.durationSD);
  d["spike_frequency"] = MeanSD(r.frequencyMean, r.frequencySD);
  d["spikes"] = MeanSD(r.spikesMean, r.spikesSD);
  d["bursts"] = r.burstsUsed;
  d["single_spike_bursts"] = r.singleSpike != 0;
  return d;
}

// The last phase analysis: its cycles, and per channel its phases as the
// results file computes them (float32 period, frequency and phases, handed
// out as float64; NaN where the file shows "-"; the reference's onset 0),
// its statistics as the report shows them, and each cycle's period, burst
// durations and skipped count as the series table takes them.
py::dict PhaseOutcome(int reference) {
  const PhaseAnalysis& a = GetPhaseAnalysis();
  const float tps = GetTimePerSample();
  const float dt = tps / 1000;
  const int k = GetNumOfBursts();
  const int cycles = std::max(k - 1, 0);
  const int records = GetNumPhaseRecords();
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  series::RecordingResult table;
  series::CaptureAnalysis(table);

  // Record 0 is the reference, then the listed channels other than it.
  std::vector<int> slots{reference};
  for (int i = 0; i < GetFinalNumListed(); ++i)
    if (GetFinalListedChannel(i) != reference) slots.push_back(GetFinalListedChannel(i));

  std::vector<double> starts(static_cast<size_t>(cycles));
  std::vector<float> frequency(static_cast<size_t>(cycles), nan);
  std::vector<bool> skipped(static_cast<size_t>(cycles));
  std::vector<std::vector<float>> on(static_cast<size_t>(records),
                                     std::vector<float>(static_cast<size_t>(cycles), nan));
  std::vector<std::vector<float>> off = on;
  std::vector<std::vector<double>> durations(static_cast<size_t>(records),
                                             std::vector<double>(static_cast<size_t>(cycles), nan));
  for (const series::Row& row : table.rows) {
    const auto c = static_cast<size_t>(row.channel);
    const auto j = static_cast<size_t>(row.cycle);
    // The first burst of the cycle, as the table's row of the cycle.
    if (row.burst && c < durations.size() && j < durations[c].size() && std::isnan(durations[c][j]))
      durations[c][j] = row.seconds;
  }
  std::vector<double> periods(static_cast<size_t>(cycles), nan);
  // Each channel's burst of each cycle, as the results file takes it.
  std::vector<std::vector<int>> first(static_cast<size_t>(records));
  for (int r = 0; r < records; ++r) first[static_cast<size_t>(r)] = FirstBurstOfEachCycle(GetPhaseResult(r), k);
  for (int j = 0; j < cycles; ++j) {
    const size_t jj = static_cast<size_t>(j);
    starts[jj] = GetCycleStart(j) * dt;
    skipped[jj] = GetSkipFlag(j) != 0;
    const float period = static_cast<float>((GetCycleStart(j + 1) - GetCycleStart(j)) * dt);
    if (!skipped[jj] && period != 0.0f) {
      frequency[jj] = 1 / period;
      if (jj < table.period.size()) periods[jj] = table.period[jj];
      if (records > 0) on[0][jj] = 0.0f;  // the reference begins its cycle
      for (int r = 0; r < records; ++r) {
        const PhaseResult& rec = GetPhaseResult(r);
        const int u = first[static_cast<size_t>(r)][jj];
        if (u < 0) continue;
        const BurstEntry& b = rec.entries[static_cast<size_t>(u)];
        if (r > 0) on[static_cast<size_t>(r)][jj] = dt * b.on / period;
        off[static_cast<size_t>(r)][jj] = dt * b.off / period;
      }
    }
  }

  py::dict d;
  d["datafile"] = GetDataFileName();
  d["start_date"] = GetStartDate();
  d["start_time"] = GetStartTime();
  d["start_millis"] = GetStartMillis();
  d["cycle_starts"] = ToArray(starts);
  d["frequency"] = ToArray(std::vector<double>(frequency.begin(), frequency.end()));
  d["period"] = ToArray(periods);
  d["skipped_cycles"] = table.skippedCycles;
  py::array_t<bool> skip(cycles);
  for (int j = 0; j < cycles; ++j) skip.mutable_data()[j] = skipped[static_cast<size_t>(j)];
  d["skipped"] = skip;
  py::list reasons;
  for (int j = 0; j < cycles; ++j)
    reasons.append(static_cast<size_t>(j) < table.skipped.size()
                       ? series::SkipReasonName(table.skipped[static_cast<size_t>(j)])
                       : "");
  d["skip_reason"] = reasons;
  d["cycle_duration"] = MeanSD(a.meanPeriod * tps / 1000, a.periodSD * tps / 1000);
  d["cycle_frequency"] = MeanSD(a.cycleFrequency, a.frequencySD);
  py::list channels;
  for (int r = 0; r < records && static_cast<size_t>(r) < slots.size(); ++r) {
    const int slot = slots[static_cast<size_t>(r)];
    py::dict c;
    c["unit"] = GetPhaseResult(r).name;
    c["nerve"] = GetChanName(GetParent(slot));
    c["slot"] = slot;
    const auto rr = static_cast<size_t>(r);
    c["phase_on"] = ToArray(std::vector<double>(on[rr].begin(), on[rr].end()));
    c["phase_off"] = ToArray(std::vector<double>(off[rr].begin(), off[rr].end()));
    c["burst_duration"] = ToArray(durations[rr]);
    c["statistics"] = Statistics(GetPhaseResult(r));
    channels.append(c);
  }
  d["channels"] = channels;
  return d;
}

SuspiciousAnswer AnswerNamed(const std::string& name) {
  if (name == "skip") return SuspiciousAnswer::Skip;
  if (name == "continue") return SuspiciousAnswer::Continue;
  if (name == "cancel") return SuspiciousAnswer::Cancel;
  throw py::value_error("suspicious takes 'skip', 'continue' or 'cancel', not '" + name + "'");
}

// The batch command's steps for one recording: start-up with the settings,
// the open (the held arrays put back), X1 and X2, the extract-all command and
// the all-extractions view, then the phase analysis when a reference is named.
// Nothing is written.
py::dict Run(Recording& r, const std::string& settings, std::optional<double> x1,
             std::optional<double> x2, std::optional<std::vector<int>> minSpikes,
             std::optional<std::string> reference, const std::string& suspicious) {
  const SuspiciousAnswer answer = AnswerNamed(suspicious);
  if (minSpikes && (minSpikes->empty() || minSpikes->size() > 3))
    throw py::value_error("min_spikes takes one to three counts");
  if (!settings.empty() && !paths::FileExists(settings))
    Raise("cannot read settings file " + settings, "Error");
  if (r.samples.empty() && r.samplesPerChan > 0) Raise("the recording holds no samples", "Error");

  CoreCall call(r.rate);
  batch::StartModules(settings, settings.empty());
  SetExtractionWritesIniFile(false);
  if (minSpikes) {
    std::vector<int> n = *minSpikes;
    while (n.size() < 3) n.push_back(n.back());
    SetMinSpikes(n[0]);
    SetMinSpikes1(n[1]);
    SetMinSpikes2(n[2]);
  }

  HeldInTable held(r);
  Restoring() = &r;
  const RecordingFormat restore{r.format.c_str(), nullptr, "", nullptr, &RestoreHeld, r.dataKind,
                                false};
  if (OpenRecording(r.path, {&restore, true}) != 1) call.Fail("the recording could not be put back");
  if (x1) SetX1(*x1);
  if (x2) SetX2(*x2);

  const int extracted = ExtractAll();
  EnterExtAllMode();
  if (extracted != 1) call.Fail("extraction failed");

  py::dict out;
  const float secondsPerSample = GetTimePerSample() / 1000.0f;
  py::list channels;
  for (int i = 0; i < GetNumSpkChannels(); ++i)
    channels.append(SpikeChannel(GetSpkChannel(i), secondsPerSample));
  out["channels"] = channels;

  if (reference) {
    std::vector<std::string> questions;
    const int ref = ResolvePhaseReference(*reference);
    if (ref < 0) call.Fail("no spike channel '" + *reference + "'");
    SetFrequencyAnalysis(0);
    SetSuspiciousAnswer(answer, [&questions](const std::string& text) {
      questions.push_back(OneLine(text));
    });
    const int result = RunFinalAnalysis(ref);
    SetSuspiciousAnswer(SuspiciousAnswer::Ask);
    if (result == 0)
      Raise("phase analysis cancelled at a suspicious cycle" +
                (questions.empty() ? std::string() : ": " + questions.back()),
            "Analysis Error");
    if (result != 1) call.Fail("phase analysis failed");
    py::dict phase = PhaseOutcome(ref);
    py::list asked;
    for (const std::string& q : questions) asked.append(q);
    phase["suspicious"] = asked;
    out["phase"] = phase;
  }
  out["messages"] = call.Messages();
  return out;
}

// The batch command run in this process with the arguments given (the
// series table's own path through the recordings), every module reset
// before and after: its exit status, standard output and messages.
py::tuple RunBatch(const std::vector<std::string>& args) {
  std::ostringstream out;
  std::ostringstream err;
  int status = 0;
  {
    CoreCall call;
    status = batch::Run(args, out, err, false);
  }
  return py::make_tuple(status, out.str(), err.str());
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "The native part of the tarvenholt module; use the tarvenholt package.";
  ErrorType() = py::object(py::module_::import("tarvenholt._errors").attr("Error")).release();
  m.attr("__version__") = TARV_VERSION;

  py::class_<Recording, std::shared_ptr<Recording>>(m, "Recording")
      .def_readonly("path", &Recording::path)
      .def_readonly("format", &Recording::format)
      .def_readonly("names", &Recording::names)
      .def_readonly("samples_per_channel", &Recording::samplesPerChan)
      .def_property_readonly("time_per_sample",
                             [](const Recording& r) { return static_cast<double>(r.timePerSample); })
      .def_property_readonly("rate",
                             [](const Recording& r) {
                               // Samples per second as a float32 quotient: 0.1 ms gives 10000.
                               return r.timePerSample > 0.0f
                                          ? static_cast<double>(1000.0f / r.timePerSample)
                                          : 0.0;
                             })
      .def_property_readonly("duration",
                             [](const Recording& r) {
                               // As the program's default X2: float32 product, then / 1000.
                               const float ms = static_cast<float>(r.samplesPerChan) * r.timePerSample;
                               return static_cast<double>(ms / 1000.0f);
                             })
      .def_readonly("start_date", &Recording::startDate)
      .def_readonly("start_time", &Recording::startTime)
      .def_readonly("start_msec", &Recording::startMsec)
      .def_readonly("start_millis", &Recording::startMillis)
      .def_property_readonly("volts_per_bit",
                             [](const Recording& r) { return static_cast<double>(r.voltsPerBit); })
      .def_readonly("comment", &Recording::comment)
      .def_property_readonly("is_float", [](const Recording& r) { return r.formatIsFloat == 1; })
      .def("samples",
           [](py::object self, int index) {
             Recording& r = self.cast<Recording&>();
             if (index < 0 || static_cast<size_t>(index) >= r.samples.size())
               throw py::index_error("no channel " + std::to_string(index));
             static const RawSamples none;
             const auto& held = r.samples[static_cast<size_t>(index)];
             const RawSamples& s = held ? *held : none;
             // A view of the held array; the recording stays alive while it lives.
             py::array_t<int16_t> view({static_cast<py::ssize_t>(s.size())}, {sizeof(int16_t)},
                                       s.data(), self);
             view.attr("setflags")(py::arg("write") = false);
             return view;
           })
      .def_readonly("full_names", &Recording::fullNames)
      .def_readonly("units", &Recording::units)
      .def_readonly("clipped", &Recording::clipped)
      .def_readonly("messages", &Recording::messages)
      .def("physical",
           [](const Recording& r, int index) {
             if (index < 0 || static_cast<size_t>(index) >= r.samples.size())
               throw py::index_error("no channel " + std::to_string(index));
             const auto i = static_cast<size_t>(index);
             if (i < r.floats.size()) return ToArray(r.floats[i]);
             static const RawSamples none;
             const RawSamples& s = r.samples[i] ? *r.samples[i] : none;
             // As other readers scale: the float32 of the double product,
             // then the offset added in double and rounded again.
             py::array_t<float> out(static_cast<py::ssize_t>(s.size()));
             float* d = out.mutable_data();
             const double gain = r.gains[i];
             const double offset = r.offsets[i];
             for (size_t k = 0; k < s.size(); ++k) {
               d[k] = static_cast<float>(static_cast<double>(s.data()[k]) * gain);
               if (offset != 0.0) d[k] = static_cast<float>(static_cast<double>(d[k]) + offset);
             }
             return out;
           })
      .def("_run", &Run, py::arg("settings"), py::arg("x1"), py::arg("x2"), py::arg("min_spikes"),
           py::arg("reference"), py::arg("suspicious"));

  m.def("open", &Open, py::arg("path"), py::arg("rate") = py::none());
  m.def("_batch", &RunBatch, py::arg("args"));
}
