// The phase analysis without a window, for the batch command: the reference
// named on the command line, suspicious cycles answered by a policy, and the
// files written into SaveDir under the names the save dialogs propose.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "phase/concatenate.h"
#include "phase/phase.h"

struct PhaseBatchFiles {
  std::string statisticsPath;  // empty for the frequency analysis
  std::string resultsPath;
};

// The spike channel a reference names: "#N" is graph N (0-based) of the
// all-extractions view, anything else a spike channel's name (the first in
// slot order) or its "nerve.unit". -1, after an "Error" message, when there is none.
int ResolvePhaseReference(const std::string& reference);

// Phase analysis with the reference's own DoubleThresh and MissingThresh.
// answer is Skip, Continue or Cancel (Ask would put the questions as popups);
// reportSuspicious, when given, receives the text of every suspicious-cycle
// question. Writes "<recording file name>.<X1>-<X2>.sta.txt" and ".res.txt"
// into SaveDir. 1 done; 0 stopped by a Cancel answer; -1 refused or failed.
// Anything but 1 means no files (or not all of them) were written.
int BatchPhaseAnalysis(const std::string& reference, SuspiciousAnswer answer,
                       PhaseBatchFiles& written,
                       std::function<void(const std::string&)> reportSuspicious = {});
// The frequency analysis of the reference alone: only the ".res.txt" file.
int BatchFrequencyAnalysis(const std::string& reference, SuspiciousAnswer answer,
                           PhaseBatchFiles& written,
                           std::function<void(const std::string&)> reportSuspicious = {});
// Concatenation into output of files in order; yes answers the name-mismatch
// question, and answered hears of each such answer. 1 done, 0 stopped by a
// "no" answer, -1 failed.
int BatchConcatenate(const std::string& output, const std::vector<std::string>& files, bool yes,
                     const std::function<void(const MismatchAnswered&)>& answered = {});
