// The phase analysis: cycles from the reference's in-range bursts, the checks
// for missing and double bursts, and the statistics of every other channel.
#include "platform/status_line.h"
#include "phase/phase.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "analysis/analysis.h"
#include "platform/paths.h"
#include "platform/runtime.h"
#include "channels/channels.h"
#include "display/display.h"
#include "files/abf_file.h"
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
  int frequencyAnalysis = 0;
  int numOfBursts = 0;
  std::vector<int32_t> skipFlags = std::vector<int32_t>(kMaxPhaseBursts, 0);
  // Cycles whose flag a double-burst decision set; they get no check of their own.
  std::vector<char> decided = std::vector<char>(kMaxPhaseBursts, 0);
  int skipAll = 0;
  int continueAll = 0;
  std::vector<double> cycleStarts = std::vector<double>(kMaxPhaseBursts, 0.0);
  std::vector<double> cycleEnds = std::vector<double>(kMaxPhaseBursts, 0.0);
  double meanPeriod = 0.0;
  double periodSD = 0.0;
  double cycleFrequency = 0.0;
  double frequencySD = 0.0;
  std::vector<PhaseResult> records = std::vector<PhaseResult>(kMaxPhaseRecords);
  int numRecords = 0;
  float doubleThresh = 0.5f;
  float missingThresh = 2.0f;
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

// A statistic divided by the mean period; 0 when there is no period to divide
// by (no used cycle or a single in-range burst), never inf or NaN.
double PerPeriod(double value, double meanPeriod) {
  return meanPeriod != 0.0 ? value / meanPeriod : 0.0;
}

void ResetResults() {
  FinalState& s = S();
  for (PhaseResult& r : s.records) r = PhaseResult{};
  s.numRecords = 0;
  s.numOfBursts = 0;
  s.meanPeriod = s.periodSD = s.cycleFrequency = s.frequencySD = 0.0;
}

// The user's (or the standing) answer to a suspicious cycle: -1 cancel, 0
// continue, 1 skip.
int Decide(const char* textFormat, double from, double to, int32_t burstStart) {
  FinalState& s = S();
  if (s.skipAll == 1) return 1;
  if (s.continueAll == 1) return 0;
  const std::string text = paths::Format(textFormat, from, to);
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

// The reference's analysis: 1 done, 0 cancelled in a cycle check, -1 stopped
// at the burst limit.
int AnalyseReference() {
  FinalState& s = S();
  const int ref = s.refChannel;
  const int32_t* starts = GetChanBstStartsPtr(ref);
  const int32_t* ends = GetChanBstEndsPtr(ref);
  const int numBursts = (starts && ends) ? GetChanNumBursts(ref) : 0;
  const int32_t* spikes = GetChanSpkPtr(ref);
  const int numSpikes = spikes ? GetChanNumSpikes(ref) : 0;
  s.doubleThresh = GetChanBurstParam(ref, 0);
  s.missingThresh = GetChanBurstParam(ref, 1);
  std::fill(s.skipFlags.begin(), s.skipFlags.end(), 0);
  std::fill(s.decided.begin(), s.decided.end(), 0);
  s.skipAll = 0;
  s.continueAll = 0;

  int c = 0;
  for (int i = 0; i < numBursts; ++i) {
    if (starts[i] < s.startSample || ends[i] > s.endSample) continue;
    if (c == kMaxPhaseBursts - 1) {
      MessagePopup("Error", "Too many bursts in reference");
      return -1;
    }
    s.cycleStarts[c] = starts[i];
    s.cycleEnds[c] = ends[i];
    if (c >= 3 && i != numBursts - 1 && !s.decided[c]) {
      if (CheckMissingRef(i, c) == 1) return 0;
    }
    ++c;
  }
  const int k = c;
  s.numOfBursts = k;

  const float tps = GetTimePerSample();
  PhaseResult& rec = s.records[0];
  rec.name = GetChanName(ref);
  std::vector<double> durations, seconds, frequencies, counts, periods;
  int p = 0;
  for (c = 0; c < k; ++c) {
    if (s.skipFlags[c]) continue;
    const double start = s.cycleStarts[c];
    const double end = s.cycleEnds[c];
    const double duration = end - start;
    while (p < numSpikes && spikes[p] < start) ++p;
    int q = p;
    while (q < numSpikes && spikes[q] <= end) ++q;
    const int n = q - p;
    const double frequency = duration > 0 ? (n - 1) / (duration * tps / 1000) : 0;
    if (n == 1) rec.singleSpike = 1;
    const double durationSeconds = duration * tps / 1000;
    if (s.trace) {
      if (s.traceSink) {
        s.traceSink(paths::Format("%f %f \n", durationSeconds, static_cast<double>(n)));
      } else {
        std::printf("%f %f \n", durationSeconds, static_cast<double>(n));
      }
    }
    durations.push_back(duration);
    seconds.push_back(durationSeconds);
    frequencies.push_back(frequency);
    counts.push_back(n);
    rec.entries.push_back({0, TruncToInt(duration), c, n, durationSeconds, frequency});
    if (c < k - 1) periods.push_back(s.cycleStarts[c + 1] - s.cycleStarts[c]);
  }
  if (s.trace && !s.traceSink) std::fflush(stdout);

  StdDev(periods.data(), static_cast<int>(periods.size()), s.meanPeriod, s.periodSD);
  // No period (fewer than two used in-range bursts) leaves the frequency at 0.
  if (s.meanPeriod != 0.0 && tps != 0.0f) {
    s.cycleFrequency = 1000 / (tps * s.meanPeriod);
    const double spread = tps * (s.meanPeriod + s.periodSD);
    s.frequencySD = spread != 0.0 ? s.cycleFrequency - 1000 / spread : 0.0;
  }

  rec.burstsUsed = static_cast<int32_t>(rec.entries.size());
  double mean = 0.0, sd = 0.0;
  StdDev(durations.data(), static_cast<int>(durations.size()), mean, sd);
  rec.phaseOffMean = PerPeriod(mean, s.meanPeriod);
  rec.phaseOffSD = PerPeriod(sd, s.meanPeriod);
  StdDev(seconds.data(), static_cast<int>(seconds.size()), rec.durationMean, rec.durationSD);
  StdDev(frequencies.data(), static_cast<int>(frequencies.size()), rec.frequencyMean,
         rec.frequencySD);
  StdDev(counts.data(), static_cast<int>(counts.size()), rec.spikesMean, rec.spikesSD);
  return 1;
}

void AnalyseChannel(int record, int ch) {
  FinalState& s = S();
  const int32_t* starts = GetChanBstStartsPtr(ch);
  const int32_t* ends = GetChanBstEndsPtr(ch);
  const int numBursts = (starts && ends) ? GetChanNumBursts(ch) : 0;
  const int32_t* spikes = GetChanSpkPtr(ch);
  const int numSpikes = spikes ? GetChanNumSpikes(ch) : 0;
  const int k = s.numOfBursts;
  PhaseResult& rec = s.records[record];
  rec.name = GetChanName(ch);
  rec.singleSpike = 0;

  std::vector<int> recorded;  // burst indices behind rec.entries
  int b = 0;
  bool full = false;
  for (int c = 0; c < k && !full; ++c) {
    const double cycleStart = s.cycleStarts[c];
    while (b < numBursts && starts[b] < cycleStart) ++b;
    double cycleEnd;
    if (c < k - 1) {
      cycleEnd = s.cycleStarts[c + 1];
    } else {
      cycleEnd = std::min(TruncToInt(cycleStart + s.meanPeriod), s.endSample);
    }
    while (b < numBursts && starts[b] < cycleEnd) {
      if (!s.skipFlags[c]) {
        // The analysis stops at the 10000th burst; the bursts recorded so far
        // still make the statistics.
        if (static_cast<int>(rec.entries.size()) == kMaxPhaseBursts - 1) {
          MessagePopup("Error", "Too many bursts");
          full = true;
          break;
        }
        BurstEntry entry;
        entry.on = TruncToInt(starts[b] - cycleStart);
        entry.off = TruncToInt(ends[b] - cycleStart);
        entry.cycle = c;
        rec.entries.push_back(entry);
        recorded.push_back(b);
      }
      ++b;
    }
  }

  const float tps = GetTimePerSample();
  std::vector<double> onsets, offsets, seconds, frequencies, counts;
  int p = 0;
  for (size_t e = 0; e < recorded.size(); ++e) {
    const int32_t start = starts[recorded[e]];
    const int32_t end = ends[recorded[e]];
    while (p < numSpikes && spikes[p] < start) ++p;
    int q = p;
    while (q < numSpikes && spikes[q] <= end) ++q;
    const int n = q - p;
    const int32_t duration = end - start;
    const float frequency = duration > 0 ? (n - 1) / (duration * tps / 1000) : 0;
    if (n == 1) rec.singleSpike = 1;
    rec.entries[e].spikes = n;
    rec.entries[e].seconds = duration * tps / 1000;
    rec.entries[e].frequency = frequency;
    onsets.push_back(rec.entries[e].on);
    offsets.push_back(rec.entries[e].off);
    seconds.push_back(duration * tps / 1000);
    frequencies.push_back(frequency);
    counts.push_back(n);
  }
  rec.burstsUsed = static_cast<int32_t>(rec.entries.size());
  double mean = 0.0, sd = 0.0;
  StdDev(onsets.data(), static_cast<int>(onsets.size()), mean, sd);
  rec.phaseOnMean = PerPeriod(mean, s.meanPeriod);
  rec.phaseOnSD = PerPeriod(sd, s.meanPeriod);
  mean = sd = 0.0;
  StdDev(offsets.data(), static_cast<int>(offsets.size()), mean, sd);
  rec.phaseOffMean = PerPeriod(mean, s.meanPeriod);
  rec.phaseOffSD = PerPeriod(sd, s.meanPeriod);
  StdDev(seconds.data(), static_cast<int>(seconds.size()), rec.durationMean, rec.durationSD);
  StdDev(frequencies.data(), static_cast<int>(frequencies.size()), rec.frequencyMean,
         rec.frequencySD);
  StdDev(counts.data(), static_cast<int>(counts.size()), rec.spikesMean, rec.spikesSD);
}

// 1 success, 0 cancelled, -1 stopped.
int RunPhaseAnalysis(const FinalRunOptions& options) {
  FinalState& s = S();
  ResetResults();
  const int reference = AnalyseReference();
  if (reference != 1) return reference;
  s.numRecords = 1;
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
  for (int ch : s.channelList) {
    if (ch == s.refChannel) continue;
    if (s.numRecords == kMaxPhaseRecords) break;
    AnalyseChannel(s.numRecords, ch);
    ++s.numRecords;
  }
  DrawPhaseAxes();
  for (int r = 0; r < s.numRecords; ++r) DrawPhaseBar(r);
  return 1;
}

}  // namespace

bool StdDev(const double* values, int n, double& mean, double& sd) {
  if (n <= 0 || values == nullptr) return false;
  double sum = 0.0, squares = 0.0;
  for (int i = 0; i < n; ++i) {
    sum += values[i];
    squares += values[i] * values[i];
  }
  mean = sum / n;
  sd = std::sqrt(std::fabs(squares / n - mean * mean));
  return true;
}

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
  s.refChannel = referenceChannel;
  s.channelList.clear();
  for (int i = 0; i < GetNumSpkChannels() && s.channelList.size() < kMaxPhaseRecords; ++i) {
    const int ch = GetSpkChannel(i);
    if (GetChanNumBursts(ch) > 0) s.channelList.push_back(ch);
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

  SetWaitCursor(true);
  const int result = RunPhaseAnalysis(options);
  SetWaitCursor(false);
  if (result == 1 && !s.frequencyAnalysis && s.presenter) s.presenter();
  return result;
}

int CheckMissingRef(int burstIndex, int cycle) {
  FinalState& s = S();
  const int ref = s.refChannel;
  const int32_t* start = GetChanBstStartsPtr(ref);
  const int numBursts = start ? GetChanNumBursts(ref) : 0;
  const int i = burstIndex;
  // Three earlier bursts and a following one are needed to judge a cycle.
  if (i < 3 || i + 1 >= numBursts || cycle < 3 || cycle >= kMaxPhaseBursts - 1) return 0;

  const int32_t average = (start[i] - start[i - 3]) / 3;
  const float longLimit = average * s.missingThresh;
  const float shortLimit = average * s.doubleThresh;
  const float tps = GetTimePerSample();

  const int first = cycle == 3 ? i - 3 : i;
  for (int j = first; j <= i; ++j) {
    const int c = cycle - (i - j);
    if (s.decided[c]) continue;
    const int32_t period = start[j + 1] - start[j];
    const float from = start[j] * tps / 1000;
    const float to = start[j + 1] * tps / 1000;
    if (period >= longLimit) {
      const int d = Decide(
          "\nPotentially missing burst or long period detected in reference channel between "
          "time %.2f and %.2f.\nDo you want to",
          from, to, start[j]);
      if (d < 0) return 1;
      s.skipFlags[c] = d;
    } else if (period <= shortLimit) {
      const int d = Decide(
          "\nPotentially double burst or short period detected in reference channel between "
          "time %.2f and %.2f.\nDo you want to",
          from, to, start[j]);
      if (d < 0) return 1;
      s.skipFlags[c] = d;
      s.skipFlags[c + 1] = d;
      s.decided[c + 1] = 1;
    } else {
      s.skipFlags[c] = 0;
    }
  }
  return 0;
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
int GetNumPhaseRecords() { return S().numRecords; }
const PhaseResult& GetPhaseResult(int record) {
  static const PhaseResult none;
  if (record < 0 || record >= kMaxPhaseRecords) return none;
  return S().records[static_cast<size_t>(record)];
}
int GetNumOfBursts() { return S().numOfBursts; }
int GetSkipFlag(int cycle) {
  return cycle >= 0 && cycle < kMaxPhaseBursts ? S().skipFlags[static_cast<size_t>(cycle)] : 0;
}
double GetCycleStart(int cycle) {
  return cycle >= 0 && cycle < kMaxPhaseBursts ? S().cycleStarts[static_cast<size_t>(cycle)] : 0.0;
}
double GetCycleEnd(int cycle) {
  return cycle >= 0 && cycle < kMaxPhaseBursts ? S().cycleEnds[static_cast<size_t>(cycle)] : 0.0;
}
double GetMeanPeriod() { return S().meanPeriod; }
double GetPeriodSD() { return S().periodSD; }
double GetCycleFrequency() { return S().cycleFrequency; }
double GetFrequencySD() { return S().frequencySD; }
