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
#include "phase/series_table.h"
#include "session/open_recording.h"
#include "settings/settings.h"

namespace fs = std::filesystem;

namespace batch {

namespace {

constexpr const char* kProgram = "tarvenholt-batch";

// ---- Command line -----------------------------------------------------------

bool ParseNumber(const std::string& text, double& value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return errno == 0 && end && *end == '\0' && std::isfinite(value);
}

bool ParseCount(const std::string& text, int& value) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  if (text.size() > 5) return false;
  value = std::stoi(text);
  return value <= 60000;  // the extraction dialog's highest MinSpikes
}

bool Fail(std::string& error, const std::string& message) {
  error = message;
  return false;
}

// One row per option; an option that adds work pushes a step onto the
// Options' afterExtraction or atEnd lists.
struct OptionSpec {
  const char* name;
  const char* arg;   // nullptr: the option takes no value
  const char* help;  // lines separated by '\n'
  std::function<bool(Options& o, const std::string& value, std::string& error)> apply;
};

// The options before the export formats' rows, which follow --info.
const OptionSpec kOptions[] = {
    {"--settings", "FILE",
     "settings file to read (default: Kelvoro.ini in the\n"
     "current directory); the batch never rewrites it",
     [](Options& o, const std::string& v, std::string& error) {
       if (v.empty()) return Fail(error, "--settings needs a file name");
       o.settingsFile = fs::absolute(v).lexically_normal().string();
       return true;
     }},
    {"--save-dir", "DIR",
     "directory the spike and burst files go to\n"
     "(default: the settings' SaveDir); it must exist",
     [](Options& o, const std::string& v, std::string&) {
       o.saveDir = v;
       return true;
     }},
    {"--x1", "SEC", "start of the analysis range in seconds (default 0)",
     [](Options& o, const std::string& v, std::string& error) {
       double x;
       if (!ParseNumber(v, x)) return Fail(error, "--x1 needs a number of seconds, not '" + v + "'");
       o.x1 = x;
       return true;
     }},
    {"--x2", "SEC", "end of the analysis range in seconds (default: the\nrecording's duration)",
     [](Options& o, const std::string& v, std::string& error) {
       double x;
       if (!ParseNumber(v, x)) return Fail(error, "--x2 needs a number of seconds, not '" + v + "'");
       o.x2 = x;
       return true;
     }},
    {"--save", "WHAT",
     "spikes, bursts, both or none: which files to write\n(default both)",
     [](Options& o, const std::string& v, std::string& error) {
       if (v == "spikes") o.saveMode = 0;
       else if (v == "both") o.saveMode = 1;
       else if (v == "bursts") o.saveMode = 2;
       else if (v == "none") o.saveMode = -1;
       else return Fail(error, "--save takes spikes, bursts, both or none, not '" + v + "'");
       return true;
     }},
    {"--min-spikes", "A[,B[,C]]",
     "fewest spikes in a burst for the spike channels\n"
     "of regions 1, 2 and 3, as the extraction dialog\n"
     "sets them (0 to 60000; a value left out repeats\n"
     "the one before; default 0, as at start-up)",
     [](Options& o, const std::string& v, std::string& error) {
       std::array<int, 3> n{0, 0, 0};
       std::stringstream parts(v);
       std::string part;
       int count = 0;
       while (std::getline(parts, part, ',')) {
         if (count == 3 || !ParseCount(part, n[static_cast<size_t>(count)]))
           return Fail(error, "--min-spikes takes one to three counts A[,B[,C]], not '" + v + "'");
         ++count;
       }
       if (count == 0 || v.back() == ',')
         return Fail(error, "--min-spikes takes one to three counts A[,B[,C]], not '" + v + "'");
       for (int i = count; i < 3; ++i) n[static_cast<size_t>(i)] = n[static_cast<size_t>(i - 1)];
       o.minSpikes = n;
       return true;
     }},
    {"--phase", "REF",
     "after the extraction, run the phase analysis with\n"
     "reference REF (a spike channel's name, its\n"
     "nerve.unit such as pdn.PD, or #N for the N-th\n"
     "spike channel of the all-extractions view, from\n"
     "0) and write RECORDING.X1-X2.sta.txt\n"
     "and .res.txt into the save directory",
     [](Options& o, const std::string& v, std::string& error) {
       if (v.empty()) return Fail(error, "--phase needs a reference channel");
       o.phaseRef = v;
       return true;
     }},
    {"--frequency", "REF",
     "after the extraction, run the frequency analysis\n"
     "of reference REF and write RECORDING.X1-X2.res.txt",
     [](Options& o, const std::string& v, std::string& error) {
       if (v.empty()) return Fail(error, "--frequency needs a reference channel");
       o.frequencyRef = v;
       return true;
     }},
    {"--suspicious", "ANSWER",
     "skip, continue or cancel: the answer to every\n"
     "suspicious-cycle question of the analysis\n"
     "(default cancel: that recording's analysis stops\n"
     "and the exit status is 1)",
     [](Options& o, const std::string& v, std::string& error) {
       if (v == "skip") o.suspicious = SuspiciousAnswer::Skip;
       else if (v == "continue") o.suspicious = SuspiciousAnswer::Continue;
       else if (v == "cancel") o.suspicious = SuspiciousAnswer::Cancel;
       else return Fail(error, "--suspicious takes skip, continue or cancel, not '" + v + "'");
       return true;
     }},
    {"--concatenate", "OUT",
     "instead of processing recordings, join the results\n"
     "files named on the command line into OUT",
     [](Options& o, const std::string& v, std::string& error) {
       if (v.empty()) return Fail(error, "--concatenate needs an output file");
       o.concatenateOut = fs::absolute(v).lexically_normal().string();
       return true;
     }},
    {"--yes", nullptr,
     "with --concatenate: join files whose channel names\n"
     "differ (the question is answered yes)",
     [](Options& o, const std::string&, std::string&) {
       o.concatenateYes = true;
       return true;
     }},
    {"--no", nullptr, "with --concatenate: stop at files whose channel\nnames differ (the default)",
     [](Options& o, const std::string&, std::string&) {
       o.concatenateYes = false;
       return true;
     }},
    {"--sort-by-start", nullptr,
     "with --concatenate: join the files in the order of\n"
     "their recordings' starts (their \"Start:\" lines),\n"
     "not in the order named",
     [](Options& o, const std::string&, std::string&) {
       o.sortByStart = true;
       return true;
     }},
    {"--table", "FILE",
     "with --phase: one CSV table of every cycle and\n"
     "channel of all recordings, FILE in the save\n"
     "directory (ordered by the recordings' starts), and\n"
     "beside it FILE.summary.csv (the statistics per\n"
     "recording and channel) and FILE.json (the run)",
     [](Options& o, const std::string& v, std::string& error) {
       if (v.empty()) return Fail(error, "--table needs a file name");
       o.table = v;
       return true;
     }},
    {"--conditions", "FILE",
     "with --table: a CSV file with a 'recording' column\n"
     "(file names) and further columns (temperature,\n"
     "drug, ...) whose values the rows of each recording\n"
     "carry",
     [](Options& o, const std::string& v, std::string& error) {
       if (v.empty()) return Fail(error, "--conditions needs a file name");
       o.conditions = fs::absolute(v).lexically_normal().string();
       return true;
     }},
    {"--trace", nullptr,
     "print the phase analysis's trace lines (burst length\n"
     "and spikes of every reference cycle) on standard\n"
     "output",
     [](Options& o, const std::string&, std::string&) {
       o.trace = true;
       return true;
     }},
    {"--info", nullptr,
     "print each recording's header (channels and their\n"
     "names, samples per channel, time per sample,\n"
     "start, volts per bit, comment); nothing else",
     [](Options& o, const std::string&, std::string&) {
       o.info = true;
       return true;
     }},
};

const OptionSpec kLaterOptions[] = {
    {"--rate", "HZ",
     "sampling rate of text recordings (.tap .asc .txt),\n"
     "the answer to the rate question (default 2500)",
     [](Options& o, const std::string& v, std::string& error) {
       int hz = 0;
       if (v.empty() || v.size() > 9 || v.find_first_not_of("0123456789") != std::string::npos ||
           (hz = std::stoi(v)) <= 0)
         return Fail(error, "--rate needs a positive number of Hz, not '" + v + "'");
       o.rate = hz;
       return true;
     }},
    {"--spike-files", nullptr,
     "the files named are spike files (at most 16),\n"
     "imported together as the load-spike-files command\n"
     "does with one column, then analysed and saved",
     [](Options& o, const std::string&, std::string&) {
       o.spikeFiles = true;
       return true;
     }},
    {"--help", nullptr, "show this text",
     [](Options& o, const std::string&, std::string&) {
       o.help = true;
       return true;
     }},
};

// Every option in the order of the help: the export formats' own after --info.
const std::vector<OptionSpec>& AllOptions() {
  static const std::vector<OptionSpec> all = [] {
    std::vector<OptionSpec> rows(std::begin(kOptions), std::end(kOptions));
    for (const ExportFormat& format : ExportFormats())
      rows.push_back({format.option, format.argument, format.help,
                      [&format](Options& o, const std::string& v, std::string& error) {
                        if (!format.parse(v, error)) return false;
                        o.afterLoad.push_back([&format, v](const Options& opt, const std::string& path,
                                                           std::ostream& out, std::ostream& err) {
                          return format.write(v, opt.x1 || opt.x2, path, out, err);
                        });
                        return true;
                      }});
    rows.insert(rows.end(), std::begin(kLaterOptions), std::end(kLaterOptions));
    return rows;
  }();
  return all;
}

const OptionSpec* FindOption(const std::string& name) {
  for (const OptionSpec& row : AllOptions())
    if (name == row.name) return &row;
  return nullptr;
}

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

// The table, its summary and JSON of the recordings gone through.
bool WriteTable(const Options& o, const series::Conditions* conditions, Session& session,
                std::ostream& out, std::ostream& err) {
  series::RunInfo run;
  run.settingsPath = o.settingsFile.empty()
                         ? fs::absolute(GetIniFile()).lexically_normal().string()
                         : o.settingsFile;
  run.commandLine = o.commandLine;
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
  out << files.table << "\n" << files.summary << "\n" << files.json << "\n";
  return true;
}

int RunOptions(const Options& o, std::ostream& out, std::ostream& err, Session& session) {
  StartModulesFrom(o.settingsFile, false);
  // Without a settings file no channel is set up, and each recording would
  // say only that there is nothing to extract: name the cause once.
  if (o.settingsFile.empty() && !o.info && !o.concatenateOut && !o.spikeFiles && o.afterLoad.empty() &&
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
    if (o.table && !o.info) {
      session.results.emplace_back();
      session.record = &session.results.back();
      session.record->path = path;
      session.record->name = session.current;
    }
    bool ok = o.info ? PrintInfo(path, o, out) : ProcessRecording(o, path, out, err, session);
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

bool ParseArgs(const std::vector<std::string>& args, Options& options, std::string& error) {
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      if (arg.empty()) {
        error = "an empty recording name";
        return false;
      }
      // As the file dialog gives them: absolute, so "datafile=" holds full paths.
      options.recordings.push_back(fs::absolute(arg).lexically_normal().string());
      continue;
    }
    std::string name = arg;
    std::optional<std::string> value;
    if (size_t eq = arg.find('='); eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    }
    const OptionSpec* row = FindOption(name);
    if (!row) {
      error = "unknown option '" + name + "'";
      return false;
    }
    if (row->arg && !value) {
      if (i + 1 >= args.size()) {
        error = std::string(row->name) + " needs a value " + row->arg;
        return false;
      }
      value = args[++i];
    }
    if (!row->arg && value) {
      error = std::string(row->name) + " takes no value";
      return false;
    }
    if (!row->apply(options, value.value_or(std::string()), error)) return false;
  }
  if (!options.help && options.recordings.empty()) {
    error = options.concatenateOut ? "no results file to join" : "no recording given";
    return false;
  }
  if (options.table && !options.phaseRef) return Fail(error, "--table needs --phase");
  if (options.table && !options.afterLoad.empty())
    return Fail(error, "--table does not go with --export or --decimate");
  if (options.conditions && !options.table) return Fail(error, "--conditions needs --table");
  if (options.sortByStart && !options.concatenateOut)
    return Fail(error, "--sort-by-start goes with --concatenate");
  return true;
}

std::string HelpText() {
  std::string text = std::string("Usage: ") + kProgram + " [options] RECORDING...\n" +
      "       " + kProgram + " --concatenate OUT [--yes|--no] [--sort-by-start] RESULTS-FILE...\n" +
      "\n"
      "Runs the program's own steps on each recording (ABF, SCP, or text:\n"
      ".tap .asc .txt), without a window:\n"
      "loads it as the open command does and applies the per-channel settings of\n"
      "the settings file (threshold cursors, regions, analysis parameters, child\n"
      "names), extracts every channel that the settings set up as the extract-all\n"
      "command does, and writes the spike and burst files of every spike channel\n"
      "as the save command does (RECORDING.<channel>.<unit>.spk.txt and .bst).\n"
      "Recording names are made absolute paths. With --phase or --frequency the\n"
      "phase analysis of the extracted channels follows, over the analysis range\n"
      "--x1 to --x2, and its statistics and results files are written too.\n"
      "\n"
      "Options:\n";
  for (const OptionSpec& row : AllOptions()) {
    std::string head = std::string("  ") + row.name + (row.arg ? std::string(" ") + row.arg : "");
    const size_t column = 24;
    std::string pad = head.size() + 2 <= column ? std::string(column - head.size(), ' ')
                                                : "\n" + std::string(column, ' ');
    std::string help = row.help;
    std::string indented;
    for (char c : help) {
      indented += c;
      if (c == '\n') indented += std::string(column, ' ');
    }
    text += head + pad + indented + "\n";
  }
  text +=
      "\n"
      "Message boxes are printed to standard error, one line each, as\n"
      "\"RECORDING: Title: text\" (the recording's file name first, where the\n"
      "message is about one). Nobody answers questions, so each gets a fixed answer: a\n"
      "yes/no question is answered no, a question with named buttons gets its\n"
      "Escape button, prompts and file or directory choices are cancelled.\n"
      "Progress is shown on standard error when it is a terminal.\n"
      "\n"
      "Several commands may run side by side over one save directory (for\n"
      "example one per recording with GNU parallel): every file is written under\n"
      "a temporary name and renamed into place, so each is one run's whole file,\n"
      "and a log, where one is written, is Kelvoro.HOST-PID.log of each run.\n"
      "\n"
      "Exit status: 0 when every recording was loaded, extracted and saved with\n"
      "no \"Error\" message box; 1 otherwise (a recording that could not be read,\n"
      "an extraction refused because no channel is set up, a file that could not\n"
      "be written, an analysis cancelled at a suspicious cycle); 2 for a usage\n"
      "error, or a settings file, save directory or conditions file that\n"
      "cannot be used (refused before any recording is read).\n";
  return text;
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
