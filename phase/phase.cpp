// The phase-analysis command: gathers the channels' bursts and the settings,
// runs the analysis (phase_compute), keeps its result for the reports and
// draws the diagram from it; the questions about suspicious cycles go to the
// user or the standing answer.
#include "platform/status_line.h"
#include "phase/phase.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>

#include "analysis/analysis.h"
#include "platform/paths.h"
#include "platform/runtime.h"
#include "channels/channels.h"
#include "display/display.h"
#include "files/abf_file.h"
#include "phase/cycle_bursts.h"
#include "phase/phase_compute.h"
#include "phase/phase_diagram.h"
#include "phase/report.h"
#include "settings/settings.h"

namespace {

struct FinalState {
  int initialised = 0;
  std::string saveDir;
  std::string resultsPath;
  int startSample = 0;
  int endSample = 0;
  int refChannel = -1;
  std::vector<int> channelList;
  std::vector<std::string> unitNames;    // "nerve.unit" of the reference, then the others
  std::vector<std::string> silentUnits;  // set up, but without a burst: left out
  int frequencyAnalysis = 0;
  PhaseAnalysis result;
  int skipAll = 0;
  int continueAll = 0;
  float doubleThresh = 0.5f;
  float missingThresh = 2.0f;
  std::string comment;    // as the last drawn diagram showed it
  std::string timeRange;  // of the last drawn diagram
  SuspiciousAnswer answer = SuspiciousAnswer::Ask;
  std::function<void(const std::string&)> reportSuspicious;
  std::function<void()> presenter;
  bool trace = true;
  std::function<void(const std::string&)> traceSink;
};

FinalState& S() {
  static FinalState state;
  return state;
}

// double -> int as C truncates, but defined for every input: NaN gives 0 and
// values beyond the int range stop at its ends (a time per sample of 0 would
// otherwise make the range conversions undefined).
int TruncToInt(double v) {
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(v);
}

// Entry `cycle` of a per-cycle array of the last analysis; beyond it, none (0).
template <typename T>
T CycleValue(const std::vector<T>& values, int cycle) {
  return cycle >= 0 && static_cast<size_t>(cycle) < values.size() ? values[static_cast<size_t>(cycle)] : T{};
}

// The user's (or the standing) answer to a suspicious cycle: -1 cancel, 0
// continue, 1 skip.
int Decide(const std::string& text, int32_t burstStart) {
  FinalState& s = S();
  if (s.skipAll == 1) return 1;
  if (s.continueAll == 1) return 0;
  if (s.answer != SuspiciousAnswer::Ask) {
    if (s.reportSuspicious) s.reportSuspicious(text);
    if (s.answer == SuspiciousAnswer::Skip) return 1;
    if (s.answer == SuspiciousAnswer::Continue) return 0;
    return -1;
  }
  SetWaitCursor(false);
  SetXPos(std::max(0, burstStart - 500));
  DrawAllGraphs();
  const int first = GenericMessagePopup("Analysis Error", text, {"Skip cycle", "Continue", "Cancel"},
                                        1, 3);
  if (first == 1) {
    const int second = GenericMessagePopup("Analysis Error", "\nPlease select from following:",
                                           {"Skip cycle", "Skip All cycles"}, 1, 2);
    if (second == 2) s.skipAll = 1;
    return 1;
  }
  if (first == 2) {
    const int second = GenericMessagePopup("Analysis Error", "\nPlease select from following:",
                                           {"Continue", "Continue for All cycles"}, 1, 2);
    if (second == 2) s.continueAll = 1;
    return 0;
  }
  return -1;
}

// The questions and messages of an analysis, answered by the user or the
// standing answer.
class ModuleListener : public PhaseListener {
 public:
  int Decide(const std::string& text, int32_t burstStart) override { return ::Decide(text, burstStart); }
  void Trace(double seconds, int spikes) override {
    FinalState& s = S();
    if (!s.trace) return;
    if (s.traceSink) {
      s.traceSink(paths::Format("%f %f \n", seconds, static_cast<double>(spikes)));
    } else {
      std::printf("%f %f \n", seconds, static_cast<double>(spikes));
    }
  }
  void TraceEnd() override {
    if (S().trace && !S().traceSink) std::fflush(stdout);
  }
};

// One spike channel's bursts and spikes as the analysis reads them.
PhaseChannel ChannelData(int ch) {
  PhaseChannel out;
  out.name = GetChanName(ch);
  const int32_t* starts = GetChanBstStartsPtr(ch);
  const int32_t* ends = GetChanBstEndsPtr(ch);
  const int numBursts = (starts && ends) ? std::max(GetChanNumBursts(ch), 0) : 0;
  if (numBursts > 0) {
    out.burstStarts = {starts, static_cast<size_t>(numBursts)};
    out.burstEnds = {ends, static_cast<size_t>(numBursts)};
  }
  const int32_t* spikes = GetChanSpkPtr(ch);
  const int numSpikes = spikes ? std::max(GetChanNumSpikes(ch), 0) : 0;
  if (numSpikes > 0) out.spikes = {spikes, static_cast<size_t>(numSpikes)};
  return out;
}

// "nerve.unit", as the spike files and the tables name a unit; a later
// channel of the same names gets ".ch<slot>", as its files do, so that no two
// units of a table share a name.
std::vector<std::string> QualifiedUnitNames(const std::vector<int>& channels) {
  std::vector<std::string> names;
  std::set<std::string> taken;
  for (int ch : channels) {
    std::string name = UnitName(ch);
    if (!taken.insert(name).second) {
      name += ".ch" + std::to_string(ch);
      taken.insert(name);
    }
    names.push_back(std::move(name));
  }
  return names;
}

// The analysis's input from the channel table and the module's settings.
PhaseInput GatherInput() {
  FinalState& s = S();
  PhaseInput in;
  in.reference = ChannelData(s.refChannel);
  for (int ch : s.channelList)
    if (ch != s.refChannel) in.others.push_back(ChannelData(ch));
  in.referenceOnly = s.frequencyAnalysis != 0;
  in.startSample = s.startSample;
  in.endSample = s.endSample;
  in.timePerSample = GetTimePerSample();
  in.doubleThresh = s.doubleThresh;
  in.missingThresh = s.missingThresh;
  in.fileName = GetDataFileName();
  in.comment = GetComment();
  in.x1 = GetX1();
  in.x2 = GetX2();
  return in;
}

// A channel that bursts more than once in a cycle has its first burst there
// in the results; the user hears which cycles had more.
void NoteSeveralBurstsInACycle(const PhaseAnalysis& a) {
  constexpr size_t kListed = 10;
  for (const PhaseResult& r : a.records) {
    int most = 0;
    const std::vector<int> cycles = CyclesWithSeveralBursts(r, most);
    if (cycles.empty()) continue;
    std::string text = r.name + (most == 2 ? " bursts twice in " : " bursts more than once in ") +
                       std::to_string(cycles.size()) + (cycles.size() == 1 ? " cycle of " : " cycles of ") +
                       GetDataFileName() + ": ";
    for (size_t i = 0; i < cycles.size() && i < kListed; ++i)
      text += (i ? ", " : "") + std::to_string(cycles[i]);
    if (cycles.size() > kListed) text += ", ...";
    text += ". The results take the first burst of each such cycle.";
    MessagePopup("Notice", text);
  }
}

// 1 success, 0 cancelled, -1 the frequency results file not written.
int RunPhaseAnalysis(const FinalRunOptions& options) {
  FinalState& s = S();
  s.doubleThresh = GetChanBurstParam(s.refChannel, 0);
  s.missingThresh = GetChanBurstParam(s.refChannel, 1);
  s.skipAll = 0;
  s.continueAll = 0;
  ModuleListener listener;
  s.result = AnalysePhases(GatherInput(), listener);
  if (s.result.status != 1) return s.result.status;
  if (s.frequencyAnalysis) {
    std::string path = options.frequencyResultsPath;
    const bool chosen = path.empty();
    if (chosen) {
      RefreshFinalSaveDir();
      rt::FileSelectRequest request;
      request.directory = s.saveDir;
      // The recording's file name only, so the dialog stays in the save directory.
      request.defaultName = ProposedResultsName(paths::FileName(GetCurLoadName()), ".res.txt");
      request.title = "Save Results in Text File";
      request.saveButton = true;
      if (FileSelectPopup(request, path) == rt::kNoFileSelected) return 0;
      // The name written ends in ".res.txt" whatever was chosen; a file of
      // that name is asked about too.
      const std::string target = ResultsFilePath(path);
      std::error_code ec;
      if (target != path && std::filesystem::exists(target, ec) &&
          ConfirmReplace(request.title, target) != 1)
        return 0;
    }
    s.resultsPath = path;
    if (!WriteResultsFile()) return -1;
    if (chosen) SetStatusMsg(paths::SavedFilesText({ResultsFilePath(path)}), 0, 0, 0, nullptr);
    return 1;
  }
  NoteSeveralBurstsInACycle(s.result);
  DrawPhaseDiagram(s.result);
  s.comment = s.result.comment;
  s.timeRange = s.result.timeRange;
  return 1;
}

}  // namespace

void ResetFinalModule() { S() = FinalState{}; }

void InitFinalModule() {
  FinalState& s = S();
  s.saveDir = GetIniSavePath();
  s.initialised = 1;
}

void EnterFinalMode() { RunFinalAnalysis(GetGraphChan(GetReferenceGraph())); }

int RunFinalAnalysis(int referenceChannel, const FinalRunOptions& options) {
  FinalState& s = S();
  const float dt = GetTimePerSample() / 1000;
  s.startSample = TruncToInt(GetX1() / dt);
  s.endSample = TruncToInt(GetX2() / dt);
  if (s.endSample < INT_MAX) s.endSample += 1;
  if (s.endSample > GetSamplesPerChan()) s.endSample = GetSamplesPerChan();

  if (!s.initialised) {
    MessagePopup("Internal Error", "Analysis module not Initialized");
    return -1;
  }
  if (!CheckAnalysisRange()) return -1;
  ClearPhaseDiagram();
  s.timeRange.clear();
  s.refChannel = referenceChannel;
  s.channelList.clear();
  s.unitNames.clear();
  s.silentUnits.clear();
  std::vector<int> silent;
  for (int i = 0; i < GetNumSpkChannels() && s.channelList.size() < kMaxPhaseRecords; ++i) {
    const int ch = GetSpkChannel(i);
    if (GetChanNumBursts(ch) > 0) {
      s.channelList.push_back(ch);
    } else {
      silent.push_back(ch);
    }
  }
  if (!s.frequencyAnalysis && s.channelList.size() < 2) {
    MessagePopup("Oops!", "You need at least two sets of bursts to do Phase Analysis!");
    return -1;
  }
  if (referenceChannel < 0 || referenceChannel >= kMaxSlots ||
      GetChanUsage(referenceChannel) != 2) {
    // Without a spike channel as reference there are no cycles to analyse.
    MessagePopup("Oops!", "The reference graph shows no spike channel.");
    return -1;
  }
  // Records in the analysis's order: the reference, then the list's others;
  // the units without a burst after them, so every name is told apart.
  std::vector<int> named{referenceChannel};
  for (int ch : s.channelList)
    if (ch != referenceChannel) named.push_back(ch);
  const size_t records = named.size();
  if (!s.frequencyAnalysis) named.insert(named.end(), silent.begin(), silent.end());
  s.unitNames = QualifiedUnitNames(named);
  // A unit without a burst has no place in the results file; said aloud, and
  // kept for the series table, whose rows of it stay empty.
  if (!s.frequencyAnalysis) {
    for (size_t i = records; i < named.size(); ++i) {
      s.silentUnits.push_back(s.unitNames[i]);
      MessagePopup("Warning", s.unitNames[i] + " has no burst in " + GetDataFileName() +
                                  ": it is left out of the phase analysis (empty in a series table).");
    }
    s.unitNames.resize(records);
  }

  SetWaitCursor(true);
  const int result = RunPhaseAnalysis(options);
  SetWaitCursor(false);
  if (result == 1 && !s.frequencyAnalysis && s.presenter) s.presenter();
  return result;
}

int CheckMissingRef(int burstIndex, int cycle) {
  FinalState& s = S();
  PhaseInput in;
  in.timePerSample = GetTimePerSample();
  in.doubleThresh = s.doubleThresh;
  in.missingThresh = s.missingThresh;
  const int32_t* starts = s.refChannel >= 0 ? GetChanBstStartsPtr(s.refChannel) : nullptr;
  const int numBursts = starts ? std::max(GetChanNumBursts(s.refChannel), 0) : 0;
  ModuleListener listener;
  return CheckCycle({starts, static_cast<size_t>(numBursts)}, burstIndex, cycle, in, s.result, listener);
}

int GetFrequencyAnalysis() { return S().frequencyAnalysis; }
void SetFrequencyAnalysis(int on) { S().frequencyAnalysis = on; }
void SetSuspiciousAnswer(SuspiciousAnswer answer,
                         std::function<void(const std::string& text)> report) {
  S().answer = answer;
  S().reportSuspicious = std::move(report);
}
SuspiciousAnswer GetSuspiciousAnswer() { return S().answer; }
void SetFinalPanelPresenter(std::function<void()> present) { S().presenter = std::move(present); }
std::function<void()> GetFinalPanelPresenter() { return S().presenter; }
void SetPhaseTrace(bool on, std::function<void(const std::string&)> sink) {
  S().trace = on;
  S().traceSink = std::move(sink);
}

std::string GetFinalSaveDir() { return S().saveDir; }
void RefreshFinalSaveDir() { S().saveDir = GetIniSavePath(); }
std::string GetResultsPath() { return S().resultsPath; }
void SetResultsPath(const std::string& path) { S().resultsPath = path; }
int GetFinalStartSample() { return S().startSample; }
int GetFinalEndSample() { return S().endSample; }
int GetFinalReferenceChannel() { return S().refChannel; }
int GetFinalNumListed() { return static_cast<int>(S().channelList.size()); }
int GetFinalListedChannel(int index) {
  const auto& list = S().channelList;
  return index >= 0 && index < static_cast<int>(list.size()) ? list[static_cast<size_t>(index)]
                                                              : -1;
}
const std::vector<std::string>& GetSilentUnits() { return S().silentUnits; }
std::string GetPhaseRecordUnit(int record) {
  const auto& names = S().unitNames;
  if (record >= 0 && static_cast<size_t>(record) < names.size()) return names[static_cast<size_t>(record)];
  return GetPhaseResult(record).name;
}

int GetNumPhaseRecords() { return static_cast<int>(S().result.records.size()); }
const PhaseResult& GetPhaseResult(int record) {
  static const PhaseResult none;
  const auto& records = S().result.records;
  if (record < 0 || record >= static_cast<int>(records.size())) return none;
  return records[static_cast<size_t>(record)];
}
int GetNumOfBursts() { return S().result.numOfBursts; }
int GetSkipFlag(int cycle) { return CycleValue(S().result.skipFlags, cycle); }
double GetCycleStart(int cycle) { return CycleValue(S().result.cycleStarts, cycle); }
double GetCycleEnd(int cycle) { return CycleValue(S().result.cycleEnds, cycle); }
double GetMeanPeriod() { return S().result.meanPeriod; }
double GetPeriodSD() { return S().result.periodSD; }
double GetCycleFrequency() { return S().result.cycleFrequency; }
double GetFrequencySD() { return S().result.frequencySD; }
const PhaseAnalysis& GetPhaseAnalysis() { return S().result; }

std::vector<int> GetClippedCycles() {
  const FinalState& s = S();
  std::vector<int> clipped;
  if (s.refChannel < 0 || s.result.status != 1) return clipped;
  const int32_t* spikes = GetChanSpkPtr(s.refChannel);
  const int32_t* end = spikes ? spikes + std::max(GetChanNumSpikes(s.refChannel), 0) : nullptr;
  const double last = static_cast<double>(GetSamplesPerChan()) - 1;
  for (int c = 0; c < s.result.numOfBursts; ++c) {
    const size_t u = static_cast<size_t>(c);
    const double on = s.result.cycleStarts[u], off = s.result.cycleEnds[u];
    // The burst's own longest interval: silence at the edge shorter than that
    // may hide spikes of it from before the start or after the end. A burst
    // of one spike, with no interval, counts as cut only on the edge itself.
    int32_t longest = 1;
    if (spikes) {
      const int32_t* p = std::lower_bound(spikes, end, static_cast<int32_t>(on));
      for (; p + 1 < end && p[1] <= off; ++p) longest = std::max(longest, p[1] - p[0]);
    }
    if (on < longest || off > last - longest) clipped.push_back(c);
  }
  return clipped;
}

PhaseAnalysis GetPhaseAnalysisSkipping(const std::vector<int>& cycles) {
  return RestatPhases(GatherInput(), S().result, cycles);
}
std::string GetPhaseTimeRange() { return S().timeRange; }
std::string GetFinalComment() { return S().comment; }
std::string GetDataFileName() { return paths::FileName(GetCurLoadName()); }
