// What the phase analysis shows and writes: the report text (statistics panel,
// printout, ".sta.txt" file) and the per-cycle results file (".res.txt").
#pragma once

#include <string>
#include <vector>

#include "phase/phase_compute.h"

// The report of an analysis's result (of the last analysis), each line ended
// by "\n" and no final line end.
std::string ReportText(const PhaseAnalysis& analysis);
std::string ReportText();
// The report as the statistics panel lists it: one entry per line, lines
// longer than 79 characters continued in further entries.
std::vector<std::string> StatisticsLines();

// The names the save dialogs propose: "%s.%.3f-%.3f.sta.txt" (or ".res.txt")
// with the recording's path (or any other stem), X1 and X2.
std::string ProposedResultsName(const std::string& stem, const char* ending);

// Asks for a path (in the save directory) and writes the report there.
// 1 written; 0 cancelled or failed (the failure shown to the user).
int SaveStatistics();
// The results panel's save: the statistics file (SaveStatistics) and beside
// it the results file, after asking before an older results file of that
// name is replaced. 1 when both were written.
int SaveResults();
// Writes the report to path; false (after the "Can't open" message) on failure.
bool WriteStatisticsFile(const std::string& path);

// The results file's path for a chosen statistics or results path: its
// ".sta.txt" or ".res.txt" ending becomes ".res.txt"; any other name gets
// ".res.txt" appended.
std::string ResultsFilePath(const std::string& chosenPath);
// The results file of the last analysis (phase or frequency layout).
std::string ResultsFileText();
// Writes ResultsFileText() to ResultsFilePath(GetResultsPath()); false (after
// the "Can't open" message) on failure.
bool WriteResultsFile();
