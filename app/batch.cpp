#include "app/batch.h"
#include "app/batch_runtime.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <sstream>

#include "analysis/analysis.h"
#include "analysis/extraction_params.h"
#include "channels/loaded.h"
#include "export/log_file.h"
#include "export/save_mode.h"
#include "platform/program.h"
#include "platform/runtime.h"
#include "platform/status_line.h"
#include "platform/system.h"
#include "app/batch_series.h"
#include "platform/paths.h"
#include "platform/scripted_runtime.h"
#include "app/startup.h"
#include "channels/channels.h"
#include "display/display.h"
#include "export/export_formats.h"
#include "export/spike_files.h"
#include "extract/extraction.h"
#include "files/abf_file.h"
#include "files/formats.h"
#include "files/spike_import.h"
#include "session/spike_file_import.h"
#include "phase/phase_batch.h"
#include "phase/series_part.h"
#include "phase/series_stats.h"
#include "phase/series_table.h"
#include "session/open_recording.h"
#include "settings/settings.h"

namespace fs = std::filesystem;

namespace batch {

namespace {

constexpr const char* kProgram = "tarvenholt-batch";

// ---- Run-time layer -----------------------------------------------------------

// The status line on a terminal: one line rewritten in place.
class ProgressLine {
 public:
  ProgressLine(std::ostream& err, bool enabled) : err_(err), enabled_(enabled) {}

  void Show(const rt::StatusLine& s) {
    if (!enabled_) return;
    if (s.text == "Idle" && !s.progressVisible) {
      End();
      return;
    }
    std::string line = s.text;
    if (s.progressVisible && s.maximum > 0) {
      long long percent = static_cast<long long>(s.value) * 100 / s.maximum;
      line += paths::Format(" %lld%%", percent);
    }
    if (line == shown_) return;
    std::string pad(shown_.size() > line.size() ? shown_.size() - line.size() : 0, ' ');
    err_ << '\r' << line << pad << std::flush;
    shown_ = line;
  }

  // Clears the line so that other output starts at the left margin.
  void End() {
    if (!enabled_ || shown_.empty()) return;
    err_ << '\r' << std::string(shown_.size(), ' ') << '\r' << std::flush;
    shown_.clear();
  }

 private:
  std::ostream& err_;
  bool enabled_;
  std::string shown_;
};

// The log of this run: "Kelvoro.HOST-PID.log", so that runs side by side over
// one save directory, on one machine or on several sharing it, never write
// one log together.
std::string ProcessLogName() {
  const std::string machine = paths::SanitizeNamePart(sys::HostName());
  const long pid = sys::ProcessId();
  return paths::Format("Kelvoro.%s%s%ld.log", machine.c_str(), machine.empty() ? "" : "-", pid);
}

// Restores the log name when the run ends.
class LogNameScope {
 public:
  explicit LogNameScope(const std::string& name) { SetLogFileName(name); }
  ~LogNameScope() { SetLogFileName(""); }
  LogNameScope(const LogNameScope&) = delete;
  LogNameScope& operator=(const LogNameScope&) = delete;
};

// ---- Steps --------------------------------------------------------------------

// Start-up as the program does it. Start-up reads "Kelvoro.ini" of the program
// directory (the current one); when another settings file is named, or none
// is wanted, nothing else may be read, so the modules start in an empty
// directory and the named file is read afterwards.
void StartModulesFrom(const std::string& settingsFile, bool defaultsOnly) {
  if (settingsFile.empty() && !defaultsOnly) {
    InitModules();
    return;
  }
  std::error_code ec;
  fs::path cwd = fs::current_path();
  fs::path empty;
  std::random_device rd;
  for (int i = 0; i < 100 && empty.empty(); ++i) {
    fs::path p = fs::temp_directory_path(ec) / ("tarvenholt-batch-" + std::to_string(rd()));
    if (fs::create_directory(p, ec)) empty = p;
  }
  if (!empty.empty()) fs::current_path(empty, ec);
  InitModules();
  fs::current_path(cwd, ec);
  if (!empty.empty()) fs::remove(empty, ec);

  SetProgramDir();
  SetIniLoadPath(cwd.string());
  SetCurLoadPath(cwd.string());
  if (settingsFile.empty()) return;
  SetIniFile(settingsFile, 0);
  ReloadIniFile();
}

// The open command's open, shown or not; the data kind on success, else 0.
int LoadRecording(const std::string& path, bool show) {
  const RecordingFormat* format = nullptr;
  return OpenRecording(path, {nullptr, show}, &format) == 1 ? format->dataKind : 0;
}

bool PrintInfo(const std::string& path, const Options& /*o*/, std::ostream& out) {
  if (LoadRecording(path, false) == 0) return false;
  out << path << "\n";
  out << "  channels: " << GetNumRawChannels() << "\n";
  for (int i = 0; i < GetNumRawChannels(); ++i)
    out << "  channel " << i << ": " << GetChanName(GetRawChannel(i)) << "\n";
  out << paths::Format("  samples per channel: %d\n", GetSamplesPerChan());
  out << paths::Format("  time per sample: %g ms\n", static_cast<double>(GetTimePerSample()));
  out << paths::Format("  start date: %d\n", GetStartDate());
  out << paths::Format("  start time: %d.%d s\n", GetStartTime(), GetStartMsec());
  out << paths::Format("  volts per bit: %g mV\n", static_cast<double>(GetVoltsPerBit()));
  out << "  comment: " << GetComment() << "\n";
  return true;
}

// What the run keeps while it goes through the recordings: whether an error
// box came, the recording that messages are about, and the series table's
// record of every recording.
struct Session {
  bool errorBox = false;
  std::string current;                       // file name of the recording under way
  series::RecordingResult* record = nullptr;  // its entry in results, with --table
  std::vector<series::RecordingResult> results;
  std::function<void()> endProgress;
};

// A message of the run about the current recording: named by it, and kept
// for the table's JSON.
void Say(Session& session, std::ostream& err, const std::string& text) {
  if (session.endProgress) session.endProgress();
  err << (session.current.empty() ? std::string() : session.current + ": ") << text << "\n"
      << std::flush;
  if (session.record) session.record->messages.push_back(text);
}

// The recording failed (or its analysis was cancelled): no rows, and why.
void MarkFailed(Session& session, series::Status status, const std::string& what) {
  series::RecordingResult* r = session.record;
  if (!r) return;
  r->status = status;
  r->message = what;
  if (!r->messages.empty() && r->messages.front() != what) r->message += ": " + r->messages.front();
}

// The phase or frequency analysis of the loaded recording, its files written
// into SaveDir. Suspicious-cycle questions are printed as they are answered.
bool RunPhase(const std::string& reference, bool frequency, const Options& o, std::ostream& out,
              std::ostream& err, Session& session) {
  PhaseBatchFiles written;
  std::string what = frequency ? "frequency analysis" : "phase analysis";
  auto report = [&](const std::string& question) {
    const char* answer = o.suspicious == SuspiciousAnswer::Skip       ? "skipped"
                         : o.suspicious == SuspiciousAnswer::Continue ? "kept"
                                                                      : "analysis cancelled";
    Say(session, err, "Analysis Error: " + OneLine(question) + " [" + answer + "]");
  };
  int result = frequency ? BatchFrequencyAnalysis(reference, o.suspicious, written, report)
                         : BatchPhaseAnalysis(reference, o.suspicious, written, report);
  if (result != 1) {
    const std::string line =
        what + (result == 0 ? " cancelled at a suspicious cycle" : " failed");
    Say(session, err, line);
    if (!frequency)
      MarkFailed(session, result == 0 ? series::Status::Cancelled : series::Status::Failed, line);
    return false;
  }
  if (!frequency && session.record) series::CaptureAnalysis(*session.record);
  if (!written.statisticsPath.empty()) out << "  " << written.statisticsPath << "\n";
  if (!written.resultsPath.empty()) out << "  " << written.resultsPath << "\n";
  return true;
}

bool ProcessRecording(const Options& o, const std::string& path, std::ostream& out,
                      std::ostream& err, Session& session) {
  if (o.spikeFiles) {
    if (ImportSpikeFiles(o.recordings) != 1) {
      MarkFailed(session, series::Status::Failed, "spike files could not be imported");
      return false;
    }
  } else {
    if (LoadRecording(path, true) == 0) {
      MarkFailed(session, series::Status::Failed, "recording could not be loaded");
      if (session.record) series::CaptureHeaderStart(*session.record);
      return false;
    }
  }
  if (session.record) series::CaptureRecording(*session.record);
  if (o.x1) SetX1(*o.x1);
  if (o.x2) SetX2(*o.x2);
  if (!o.afterLoad.empty()) {
    bool ok = true;
    for (const auto& step : o.afterLoad) ok = step(o, path, out, err) && ok;
    return ok;
  }

  // The extract-all command: the run, then the all-extractions view (for
  // spike files it finds their bursts).
  int extracted = ExtractAll();
  EnterExtAllMode();
  if (extracted != 1) {
    MarkFailed(session, series::Status::Failed, "extraction failed");
    return false;
  }
  bool ok = true;
  for (const auto& step : o.afterExtraction) ok = step(path) && ok;
  if (o.phaseRef) ok = RunPhase(*o.phaseRef, false, o, out, err, session) && ok;
  if (o.frequencyRef) ok = RunPhase(*o.frequencyRef, true, o, out, err, session) && ok;

  SaveOutcome saved;
  if (o.saveMode != -1) {
    saved = SaveCounted(o.saveMode);
    if (!saved.failed.empty()) ok = false;
  }

  long long spikes = 0;
  for (int i = 0; i < GetNumSpkChannels(); ++i) spikes += GetChanNumSpikes(GetSpkChannel(i));
  out << path << ": " << GetNumSpkChannels() << " spike channels, " << spikes << " spikes";
  if (o.saveMode != -1) out << SaveSummary(saved, GetIniSavePath());
  out << "\n";
  if (!saved.renamed.empty()) out << "  " << saved.renamed << "\n";
  return ok;
}

// What a table's JSON says of the run.
series::RunInfo RunOf(const Options& o) {
  series::RunInfo run;
  run.settingsPath = o.settingsFile.empty()
                         ? fs::absolute(GetIniFile()).lexically_normal().string()
                         : o.settingsFile;
  run.commandLine = o.commandLine;
  return run;
}

// The recording's share of a table, beside its results (failed ones too, so
// the joined JSON tells their fate).
bool WriteTablePartOf(const Options& o, const series::RecordingResult& r, std::ostream& out,
                      std::ostream& err, Session& session) {
  const std::string path = paths::Join(GetIniSavePath(), series::TablePartName(r.name));
  if (!series::WriteTablePart(path, r, RunOf(o))) {
    Say(session, err, "Error: cannot write " + path);
    return false;
  }
  out << "  " << path << "\n";
  return true;
}

// The table, its summary and JSON of the recordings gone through.
bool WriteTable(const Options& o, const series::Conditions* conditions, Session& session,
                std::ostream& out, std::ostream& err) {
  const series::RunInfo run = RunOf(o);
  const series::SeriesFiles files =
      series::SeriesFileNames(TablePath(*o.table, GetIniSavePath()));
  std::vector<std::string> warnings;
  std::string failed;
  const bool written =
      series::WriteSeries(files, session.results, conditions, run, warnings, failed);
  session.current.clear();
  session.record = nullptr;
  for (const std::string& w : warnings) Say(session, err, w);
  if (!written) {
    Say(session, err, kProgram + std::string(": cannot write ") + failed);
    return false;
  }
  for (const std::string& f : series::SeriesFilesWritten(files, conditions)) out << f << "\n";
  return true;
}

int RunOptions(const Options& o, std::ostream& out, std::ostream& err, Session& session) {
  StartModulesFrom(o.settingsFile, false);
  // Without a settings file no channel is set up, and each recording would
  // say only that there is nothing to extract: name the cause once.
  if (o.settingsFile.empty() && !o.info && !o.concatenateOut && !o.joinTablesOut && !o.spikeFiles &&
      o.afterLoad.empty() &&
      !paths::FileExists(GetIniFile()))
    err << kProgram << ": Warning: no settings file: " << GetIniFile()
        << " does not exist and --settings names none, so no channel is set up for extraction\n";
  // The batch never rewrites the settings file.
  SetExtractionWritesIniFile(false);
  if (o.saveDir) SetIniSavePath(*o.saveDir);
  if (o.minSpikes) {
    SetMinSpikes((*o.minSpikes)[0]);
    SetMinSpikes1((*o.minSpikes)[1]);
    SetMinSpikes2((*o.minSpikes)[2]);
  }
  SetSaveMode(o.saveMode);

  if (o.concatenateOut) {
    session.errorBox = false;
    const std::vector<std::string> files =
        o.sortByStart ? OrderResultFilesByStart(o.recordings) : o.recordings;
    auto answered = [&](const MismatchAnswered& a) {
      auto list = [](const std::vector<std::string>& names) {
        std::string text;
        for (const std::string& n : names) text += (text.empty() ? "" : " ") + n;
        return text;
      };
      Say(session, err,
          "Warning: " + a.question + " [" + (a.proceed ? "yes" : "no") + "] " +
              paths::FileName(a.file) + " (" + list(a.names) + ") against the first file " +
              paths::FileName(a.first) + " (" + list(a.firstNames) + ")");
    };
    int joined = BatchConcatenate(*o.concatenateOut, files, o.concatenateYes, answered);
    if (joined == 1) out << *o.concatenateOut << "\n";
    return joined == 1 && !session.errorBox ? 0 : 1;
  }

  if (o.joinTablesOut)
    return JoinTables(*o.joinTablesOut, o.recordings, o.conditions, o.commandLine, out, err);

  // Refused before any recording is read: a save directory that cannot take
  // the files, a conditions file that cannot be used.
  if (!o.info) {
    std::string why;
    if (!CheckSaveDir(GetIniSavePath(), why)) {
      err << kProgram << ": " << why << "\n";
      return 2;
    }
    // The table is written after every analysis: its folder is checked now,
    // not when the whole series would have to run again.
    if (o.table &&
        !CheckWritableDir(paths::DirName(TablePath(*o.table, GetIniSavePath())), "folder of the table", why)) {
      err << kProgram << ": " << why << "\n";
      return 2;
    }
    // Each recording's files are named by its file name.
    const std::string same = SameNameRecordings(o.recordings);
    if (!same.empty()) {
      err << kProgram << ": " << same << "\n";
      return 2;
    }
  }
  series::Conditions conditions;
  if (o.conditions) {
    std::string why;
    if (!series::ReadConditions(*o.conditions, conditions, why)) {
      err << kProgram << ": " << why << "\n";
      return 2;
    }
  }

  bool allOk = true;
  session.results.reserve(o.recordings.size());
  for (const std::string& path : o.recordings) {
    session.errorBox = false;
    session.current = paths::FileName(path);
    session.record = nullptr;
    if ((o.table || o.tablePart) && !o.info) {
      session.results.emplace_back();
      session.record = &session.results.back();
      session.record->path = path;
      session.record->name = session.current;
    }
    bool ok = o.info ? PrintInfo(path, o, out) : ProcessRecording(o, path, out, err, session);
    if (o.tablePart && session.record && !WriteTablePartOf(o, *session.record, out, err, session)) ok = false;
    if (!ok || session.errorBox) allOk = false;
    if (o.spikeFiles) break;  // one import of them all
  }
  session.current.clear();
  session.record = nullptr;
  for (const auto& step : o.atEnd) {
    session.errorBox = false;
    if (!step() || session.errorBox) allOk = false;
  }
  if (o.table && !o.info &&
      !WriteTable(o, o.conditions ? &conditions : nullptr, session, out, err))
    allOk = false;
  return allOk ? 0 : 1;
}

}  // namespace

void StartModules(const std::string& settingsFile, bool defaultsOnly) {
  StartModulesFrom(settingsFile, defaultsOnly);
}


int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        bool showProgress) {
  Options options;
  std::string error;
  if (!ParseArgs(args, options, error)) {
    err << kProgram << ": " << error << "\nTry '" << kProgram << " --help'.\n";
    return 2;
  }
  if (options.help) {
    out << HelpText();
    return 0;
  }
  if (!options.settingsFile.empty() && !paths::FileExists(options.settingsFile)) {
    err << kProgram << ": cannot read settings file " << options.settingsFile << "\n";
    return 2;
  }

  options.commandLine.assign(1, kProgram);
  options.commandLine.insert(options.commandLine.end(), args.begin(), args.end());

  ProgressLine progress(err, showProgress);
  Session session;
  session.endProgress = [&] { progress.End(); };
  auto runtime = std::make_unique<BatchRuntime>();
  runtime->rate = options.rate;
  runtime->onUnexpected = [](const std::string&) {};  // the fallback answers stand
  runtime->onPopup = [&](const rt::PopupRecord& r) {
    Say(session, err, r.title + ": " + OneLine(r.text));
    if (IsErrorTitle(r.title)) session.errorBox = true;
  };
  runtime->onStatus = [&](const rt::StatusLine& s) { progress.Show(s); };
  std::unique_ptr<rt::Runtime> previous = rt::Install(std::move(runtime));

  // The trace lines of the analysis only when asked for, among the results.
  SetPhaseTrace(options.trace, [&out](const std::string& line) { out << line; });
  LogNameScope logName(ProcessLogName());
  int status = RunOptions(options, out, err, session);

  SetPhaseTrace(true);
  progress.End();
  rt::Install(std::move(previous));
  return status;
}

bool StderrIsTerminal() {
  return sys::StderrIsTerminal();
}

}  // namespace batch
