// The phase analysis as a function of the channels' bursts and spikes and its
// parameters, returning its results as a value: the cycles, each channel's
// phases and statistics, and what the report shows of the recording. The
// diagram and the report are built from that value.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

inline constexpr int kMaxPhaseRecords = 20;  // results records and channel list entries

struct BurstEntry {
  int32_t on = 0;   // samples from the start of the burst's cycle
  int32_t off = 0;
  // What the statistics took from this burst: its cycle, spike count, length
  // in seconds and spiking frequency, at the precision the analysis held them
  // (single precision for the channels other than the reference).
  int32_t cycle = 0;
  int32_t spikes = 0;
  double seconds = 0.0;
  double frequency = 0.0;
};

struct PhaseResult {
  std::string name;
  int32_t burstsUsed = 0;
  std::vector<BurstEntry> entries;  // burstsUsed entries
  int32_t singleSpike = 0;
  double phaseOnMean = 0.0, phaseOnSD = 0.0;
  double phaseOffMean = 0.0, phaseOffSD = 0.0;
  double durationMean = 0.0, durationSD = 0.0;    // seconds
  double frequencyMean = 0.0, frequencySD = 0.0;  // Hz
  double spikesMean = 0.0, spikesSD = 0.0;
};

// One spike channel's data as the analysis reads it.
struct PhaseChannel {
  std::string name;
  std::span<const int32_t> burstStarts;
  std::span<const int32_t> burstEnds;  // as many as burstStarts
  std::span<const int32_t> spikes;
};

struct PhaseInput {
  PhaseChannel reference;
  // The channels measured against the reference's cycles, in list order (at
  // most kMaxPhaseRecords - 1 are analysed).
  std::vector<PhaseChannel> others;
  bool referenceOnly = false;  // the frequency analysis
  // The analysis range in samples: cycles are the reference bursts lying
  // wholly in [startSample, endSample].
  int startSample = 0;
  int endSample = 0;
  float timePerSample = 0.0f;  // ms
  // The reference's burst parameters: periods at most doubleThresh, or at
  // least missingThresh, times the mean of the three before are suspicious.
  float doubleThresh = 0.5f;
  float missingThresh = 2.0f;
  // What the results show of the recording.
  std::string fileName;  // without its directory
  std::string comment;
  double x1 = 0.0;  // seconds
  double x2 = 0.0;
};

// What the analysis asks and tells while it runs.
class PhaseListener {
 public:
  virtual ~PhaseListener() = default;
  // A suspicious cycle, described by text: -1 cancel, 0 continue, 1 skip it.
  virtual int Decide(const std::string& text, int32_t burstStart) = 0;
  // Burst length in seconds and spike count of each used reference cycle,
  // then the end of that list.
  virtual void Trace(double seconds, int spikes) {
    (void)seconds;
    (void)spikes;
  }
  virtual void TraceEnd() {}
};

struct PhaseAnalysis {
  // 1 done, 0 cancelled in a cycle check; the cycles found up to a cancel
  // are kept, the records are empty.
  int status = 1;
  int numOfBursts = 0;  // K, the in-range reference bursts
  // Per cycle: one entry for each in-range reference burst and one more, as a
  // double burst at the last cycle flags the cycle after it too.
  std::vector<int32_t> skipFlags;
  // Cycles whose flag a double-burst decision set; they get no check of their own.
  std::vector<char> decided;
  std::vector<double> cycleStarts;
  std::vector<double> cycleEnds;
  double meanPeriod = 0.0;  // samples
  double periodSD = 0.0;
  double cycleFrequency = 0.0;  // Hz
  double frequencySD = 0.0;
  // Record 0 the reference, then one per analysed channel.
  std::vector<PhaseResult> records;
  // As the input gave them, and the time range "%.3f - %.3f sec" of X1 and X2.
  std::string fileName;
  std::string comment;
  std::string timeRange;
  int startSample = 0;
  int endSample = 0;
  float timePerSample = 0.0f;
};

// The whole analysis: cycles from the reference's in-range bursts with the
// checks for missing and double bursts, the reference's statistics and,
// unless referenceOnly, every other channel's phases and statistics.
PhaseAnalysis AnalysePhases(const PhaseInput& input, PhaseListener& listener);

// The statistics and records of an analysis again, with alsoSkipped (cycle
// numbers) skipped as well; its cycles and decisions stay. Nothing is asked.
PhaseAnalysis RestatPhases(const PhaseInput& input, const PhaseAnalysis& analysed,
                           const std::vector<int>& alsoSkipped);

// The cycle checks for burst burstIndex of the reference's bursts, which
// became cycle `cycle`, on the analysis's flags (grown to reach the cycle
// after it). 1 when cancelled, else 0.
int CheckCycle(std::span<const int32_t> refStarts, int burstIndex, int cycle, const PhaseInput& input,
               PhaseAnalysis& analysis, PhaseListener& listener);

// Population mean and standard deviation as the reports expect them: one pass
// of double sums, sd = sqrt(|mean of squares - mean^2|). With no values it
// returns false and leaves mean and sd as they were.
bool StdDev(const double* values, int n, double& mean, double& sd);
