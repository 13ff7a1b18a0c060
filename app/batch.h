// The batch command: the program's own load, extraction and save paths run
// over recordings named on the command line, without a window.
#pragma once

#include <array>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "phase/phase.h"

namespace batch {

// What the command line asked for.
struct Options {
  std::string settingsFile;               // empty: "Kelvoro.ini" in the current directory
  std::optional<std::string> saveDir;     // empty: the settings' SaveDir
  std::optional<double> x1, x2;           // empty: 0 and the duration, as after a load
  int saveMode = 1;                       // 0 spikes, 1 both, 2 bursts, -1 none
  std::optional<std::array<int, 3>> minSpikes;  // MinSpikes, MinSpikes_1, MinSpikes_2
  bool info = false;
  // Phase analysis after the extraction: reference names ("#N" for the N-th
  // spike channel of the all-extractions view), and the answer every
  // suspicious-cycle question gets.
  std::optional<std::string> phaseRef, frequencyRef;
  SuspiciousAnswer suspicious = SuspiciousAnswer::Cancel;
  // --concatenate: join the named results files into this file instead.
  std::optional<std::string> concatenateOut;
  bool concatenateYes = false;
  bool help = false;
  // --table: one CSV table of every recording's cycles (a name in the save
  // directory), its summary and JSON beside it; --conditions: a CSV file of
  // values per recording that the table's rows carry.
  std::optional<std::string> table, conditions;
  bool tablePart = false;  // --table-part: each recording's share of a table, joined later
  // --join-tables: join the table parts named on the command line into this table.
  std::optional<std::string> joinTablesOut;
  bool sortByStart = false;               // --concatenate: files in their recordings' order
  bool trace = false;                     // the analysis's trace lines on standard output
  std::vector<std::string> commandLine;   // as given, for the table's JSON
  std::optional<int> rate;                // answer to the text loader's rate prompt
  bool spikeFiles = false;                // the files named are one set of spike files
  std::vector<std::string> recordings;    // absolute paths

  // Further work that options add (table entries in batch.cpp push onto
  // these): a step run on every recording after its extraction (false: the
  // recording counts as failed), and a step run once after all recordings.
  std::vector<std::function<bool(const std::string& recording)>> afterExtraction;
  std::vector<std::function<bool()>> atEnd;
  // Steps run on every recording right after its load, instead of the
  // extraction and the spike files (--export, --decimate).
  std::vector<std::function<bool(const Options& o, const std::string& recording,
                                 std::ostream& out, std::ostream& err)>>
      afterLoad;
};

// Parses the arguments after the program name. false with a message in error
// on a usage error.
bool ParseArgs(const std::vector<std::string>& args, Options& options, std::string& error);

// The --help text.
std::string HelpText();

// Runs the command and gives its exit status: 0 every recording processed with
// no "Error" box, 1 otherwise, 2 a usage error. Results go to out, message
// boxes (one line each) and progress to err; progress only when showProgress.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        bool showProgress);

// Start-up as the command does it: the modules started away from the current
// directory, then settingsFile read; empty: "Kelvoro.ini" of the current
// directory, unless defaultsOnly, which reads no settings file at all.
void StartModules(const std::string& settingsFile, bool defaultsOnly = false);

// Whether the standard error stream is a terminal (progress is shown there only).
bool StderrIsTerminal();

}  // namespace batch
