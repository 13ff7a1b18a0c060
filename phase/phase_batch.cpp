// Batch entry points of the phase analysis.
#include "phase/phase_batch.h"

#include <cstdlib>

#include "platform/paths.h"
#include "platform/runtime.h"
#include "channels/channels.h"
#include "display/display.h"
#include "files/abf_file.h"
#include "phase/concatenate.h"
#include "phase/report.h"

namespace {

// Restores the interactive answer when the batch call ends.
class AnswerScope {
 public:
  // The policy and its report hold from here until the scope ends, so they cover both the analysis
  // and the file writing in Run.
  AnswerScope(SuspiciousAnswer answer, std::function<void(const std::string&)> report) {
    SetSuspiciousAnswer(answer, std::move(report));
  }
  // The scope always ends with Ask and no report, not with the answer held before it, so a later
  // interactive run puts its questions to the user again.
  ~AnswerScope() { SetSuspiciousAnswer(SuspiciousAnswer::Ask); }
  // Copying is deleted so that only one destructor resets the answer.
  AnswerScope(const AnswerScope&) = delete;
  AnswerScope& operator=(const AnswerScope&) = delete;
};

// Only '#' followed by one or more digits parses. Checking n > 1000 before each digit keeps n from
// overflowing: "#12" gives 12, while "#12345" fails at its last digit, where n is already 1234.
bool ParseGraphNumber(const std::string& reference, int& n) {
  if (reference.size() < 2 || reference[0] != '#') return false;
  n = 0;
  for (size_t i = 1; i < reference.size(); ++i) {
    const char c = reference[i];
    if (c < '0' || c > '9' || n > 1000) return false;
    n = n * 10 + (c - '0');
  }
  return true;
}

// The stem of the saved files: SaveDir and the recording's file name.
std::string SaveStem() {
  // SaveDir is read again from the settings before joining, so the stem follows the current
  // setting.
  RefreshFinalSaveDir();
  return paths::Join(GetFinalSaveDir(), paths::FileName(GetCurLoadName()));
}

int Run(const std::string& reference, int frequency, SuspiciousAnswer answer,
        PhaseBatchFiles& written, std::function<void(const std::string&)> reportSuspicious) {
  // Cleared first, so any early return leaves both paths empty.
  written = PhaseBatchFiles{};
  const int ref = ResolvePhaseReference(reference);
  if (ref < 0) return -1;
  SetFrequencyAnalysis(frequency);
  AnswerScope scope(answer, std::move(reportSuspicious));
  const std::string stem = SaveStem();
  FinalRunOptions options;
  // Giving a path here makes the analysis skip its save dialog.
  if (frequency) options.frequencyResultsPath = ProposedResultsName(stem, ".res.txt");
  const int result = RunFinalAnalysis(ref, options);
  if (result != 1) return result;
  if (frequency) {
    written.resultsPath = ResultsFilePath(GetResultsPath());
    return 1;
  }
  // The statistics name is also stored as the results path, and the results file is then reported
  // as ResultsFilePath of that name.
  const std::string statistics = ProposedResultsName(stem, ".sta.txt");
  SetResultsPath(statistics);
  // A failed statistics write returns before the results file is tried, and statisticsPath stays
  // empty.
  if (!WriteStatisticsFile(statistics)) return -1;
  written.statisticsPath = statistics;
  if (!WriteResultsFile()) return -1;
  written.resultsPath = ResultsFilePath(statistics);
  return 1;
}

}  // namespace

int ResolvePhaseReference(const std::string& reference) {
  int n = 0;
  if (ParseGraphNumber(reference, n)) {
    if (n < GetNumSpkChannels()) {
      // Graph numbers count in the all-extractions view, so that view is entered before graph n is
      // looked up.
      if (!GetDisplayExtAllMode()) EnterExtAllMode();
      const int ch = GetGraphChan(n);
      if (ch >= 0 && GetChanUsage(ch) == 2) return ch;
    }
  } else {
    // An exact channel name wins over the "nerve.unit" form, and the first match in slot order is
    // taken.
    for (int i = 0; i < GetNumSpkChannels(); ++i) {
      const int ch = GetSpkChannel(i);
      if (GetChanName(ch) == reference) return ch;
    }
    // "nerve.unit", as the spike files and every table name a unit; a unit
    // whose own name has the dot was found above.
    for (int i = 0; i < GetNumSpkChannels(); ++i) {
      const int ch = GetSpkChannel(i);
      if (GetChanName(GetParent(ch)) + "." + GetChanName(ch) == reference) return ch;
    }
  }
  MessagePopup("Error", paths::Format("No spike channel '%s' to take as the reference.",
                                      reference.c_str()));
  return -1;
}

int BatchPhaseAnalysis(const std::string& reference, SuspiciousAnswer answer,
                       PhaseBatchFiles& written,
                       std::function<void(const std::string&)> reportSuspicious) {
  return Run(reference, 0, answer, written, std::move(reportSuspicious));
}

int BatchFrequencyAnalysis(const std::string& reference, SuspiciousAnswer answer,
                           PhaseBatchFiles& written,
                           std::function<void(const std::string&)> reportSuspicious) {
  return Run(reference, 1, answer, written, std::move(reportSuspicious));
}

int BatchConcatenate(const std::string& output, const std::vector<std::string>& files, bool yes,
                     const std::function<void(const MismatchAnswered&)>& answered) {
  return ConcatenateResultFiles(output, files, yes ? 1 : 0, answered);
}
