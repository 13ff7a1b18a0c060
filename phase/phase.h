// The phase analysis ("final" mode): one spike channel is the reference whose
// bursts start the cycles; every other spike channel with bursts is measured
// against those cycles. The frequency analysis is the reduced form that looks
// at the reference alone. Results stay here until the next analysis.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "phase/phase_compute.h"

// Module set-up and the command.
void InitFinalModule();
// Back to the state before start-up, as in a fresh process (tests).
void ResetFinalModule();
// Runs the analysis for the reference graph's channel; called when the
// phase-analysis options dialog is accepted.
void EnterFinalMode();
struct FinalRunOptions {
  // Frequency analysis: where the results file goes; empty asks with the save
  // dialog.
  std::string frequencyResultsPath;
};
// EnterFinalMode for a given reference channel. 1 done, 0 cancelled (by the
// user or a file selection), -1 refused or failed.
int RunFinalAnalysis(int referenceChannel, const FinalRunOptions& options = {});
// The cycle checks for burst i of the reference's burst list and cycle c.
// 1 when the user cancelled, else 0.
int CheckMissingRef(int burstIndex, int cycle);

int GetFrequencyAnalysis();
void SetFrequencyAnalysis(int on);

// How the suspicious-cycle questions are answered without asking anybody.
// Ask puts each suspicious cycle to the user; the others answer every
// question of an analysis alike (Cancel stops it) and pass the question's text
// to report, when given, instead of showing it.
enum class SuspiciousAnswer { Ask, Skip, Continue, Cancel };
void SetSuspiciousAnswer(SuspiciousAnswer answer,
                         std::function<void(const std::string& text)> report = {});
SuspiciousAnswer GetSuspiciousAnswer();

// The trace line "%f %f \n" (burst length in seconds, spikes) of every used
// reference cycle: on the standard output while on and no sink is given, to
// the sink when one is; off, nowhere.
void SetPhaseTrace(bool on, std::function<void(const std::string& line)> sink = {});

// Shows the results panel after a successful full analysis. The program
// installs the Qt panel; without one (batch, tests) nothing is shown.
void SetFinalPanelPresenter(std::function<void()> present);
std::function<void()> GetFinalPanelPresenter();

// The module state the reports read: results of the last analysis.
std::string GetFinalSaveDir();
void RefreshFinalSaveDir();
std::string GetResultsPath();
void SetResultsPath(const std::string& path);
int GetFinalStartSample();
int GetFinalEndSample();
int GetFinalReferenceChannel();
int GetFinalNumListed();               // channels with bursts in the channel list
int GetFinalListedChannel(int index);  // -1 outside the list
int GetNumPhaseRecords();              // records filled by the last analysis
// The spike channels of the last analysis that had no burst, by unit name.
const std::vector<std::string>& GetSilentUnits();
// A record's unit as the tables name it: "nerve.unit" (".ch<slot>" added for
// a second one of the same names); the record's own name past the list.
std::string GetPhaseRecordUnit(int record);
const PhaseResult& GetPhaseResult(int record);
int GetNumOfBursts();                  // K, the in-range reference bursts
int GetSkipFlag(int cycle);
double GetCycleStart(int cycle);
double GetCycleEnd(int cycle);
double GetMeanPeriod();                // samples
double GetPeriodSD();
double GetCycleFrequency();            // Hz
double GetFrequencySD();

// The last analysis's whole result, which the diagram and the report are
// built from.
const PhaseAnalysis& GetPhaseAnalysis();
// The cycles whose reference burst the recording's start or end may have cut
// short: its first spike closer to the start, or its last closer to the end,
// than the longest interval between its own spikes (on the edge itself for a
// burst of one spike).
std::vector<int> GetClippedCycles();
// The last analysis with these cycles skipped as well, for the same channels
// and range.
PhaseAnalysis GetPhaseAnalysisSkipping(const std::vector<int>& cycles);
// "%.3f - %.3f sec" with X1 and X2, as the time-range field shows it; empty
// from the start of an analysis until its diagram is drawn.
std::string GetPhaseTimeRange();
// The recording's comment as the last drawn diagram showed it; reported.
std::string GetFinalComment();
// The recording's file name without its directory.
std::string GetDataFileName();
