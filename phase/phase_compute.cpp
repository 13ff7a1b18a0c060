// The phase analysis: cycles from the reference's in-range bursts, the checks
// for missing and double bursts, and the statistics of every other channel.
#include "phase/phase_compute.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/paths.h"

namespace {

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
  // For example, a mean onset of 2500 samples over a mean period of 10000 gives a phase of 0.25.
  return meanPeriod != 0.0 ? value / meanPeriod : 0.0;
}

// The per-cycle arrays hold at least n cycles.
void GrowCycles(PhaseAnalysis& s, size_t n) {
  // The arrays only ever grow, so skip flags and decisions already set for earlier cycles survive
  // a later call.
  if (s.skipFlags.size() >= n) return;
  s.skipFlags.resize(n, 0);
  s.decided.resize(n, 0);
  s.cycleStarts.resize(n, 0.0);
  s.cycleEnds.resize(n, 0.0);
}

void ReferenceStatistics(const PhaseInput& in, PhaseAnalysis& s, PhaseResult& rec, PhaseListener& listener);

// The reference's analysis: 1 done, 0 cancelled in a cycle check.
int AnalyseReference(const PhaseInput& in, PhaseAnalysis& s, PhaseResult& rec, PhaseListener& listener) {
  const PhaseChannel& ref = in.reference;
  const int32_t* starts = ref.burstStarts.data();
  const int32_t* ends = ref.burstEnds.data();
  // The shorter of the two spans bounds the loops, so lists of unequal length are never read past
  // their ends.
  const int numBursts = static_cast<int>(std::min(ref.burstStarts.size(), ref.burstEnds.size()));

  size_t inRange = 0;
  for (int i = 0; i < numBursts; ++i)
    if (starts[i] >= in.startSample && ends[i] <= in.endSample) ++inRange;
  // There is one slot more than the in-range bursts, because a double burst in the last checked
  // cycle also sets the flags of cycle c + 1.
  GrowCycles(s, inRange + 1);

  int c = 0;
  for (int i = 0; i < numBursts; ++i) {
    // Only bursts lying wholly inside [startSample, endSample] become cycles. c counts those
    // bursts from 0, while i indexes the full list.
    if (starts[i] < in.startSample || ends[i] > in.endSample) continue;
    s.cycleStarts[c] = starts[i];
    s.cycleEnds[c] = ends[i];
    // No check is made before cycle 3 or on the last burst in the list, because CheckCycle needs
    // three earlier bursts and one later one. A cycle already decided by its predecessor's double
    // burst is passed over.
    if (c >= 3 && i != numBursts - 1 && !s.decided[c]) {
      // The full burst list goes in, so the neighbours CheckCycle measures may lie outside the
      // range.
      if (CheckCycle(ref.burstStarts.first(static_cast<size_t>(numBursts)), i, c, in, s, listener) == 1)
        return 0;
    }
    ++c;
  }
  s.numOfBursts = c;
  ReferenceStatistics(in, s, rec, listener);
  return 1;
}

// The reference's used cycles: their bursts, periods and the statistics of both.
void ReferenceStatistics(const PhaseInput& in, PhaseAnalysis& s, PhaseResult& rec, PhaseListener& listener) {
  const PhaseChannel& ref = in.reference;
  const int32_t* spikes = ref.spikes.data();
  const int numSpikes = static_cast<int>(ref.spikes.size());
  const int k = s.numOfBursts;
  const float tps = in.timePerSample;
  rec.name = ref.name;
  std::vector<double> durations, seconds, frequencies, counts, periods;
  // p only moves forward over the spikes, and a spike is counted when it lies between start and
  // end inclusive.
  int p = 0;
  for (int c = 0; c < k; ++c) {
    if (s.skipFlags[c]) continue;
    const double start = s.cycleStarts[c];
    const double end = s.cycleEnds[c];
    const double duration = end - start;
    while (p < numSpikes && spikes[p] < start) ++p;
    int q = p;
    while (q < numSpikes && spikes[q] <= end) ++q;
    const int n = q - p;
    // (n - 1) intervals over the length in seconds. For example, 2000 samples at tps 0.1 gives 0.2
    // s, and 21 spikes give 20 / 0.2 = 100.
    const double frequency = duration > 0 ? (n - 1) / (duration * tps / 1000) : 0;
    if (n == 1) rec.singleSpike = 1;
    const double durationSeconds = duration * tps / 1000;
    listener.Trace(durationSeconds, n);
    durations.push_back(duration);
    seconds.push_back(durationSeconds);
    frequencies.push_back(frequency);
    counts.push_back(n);
    rec.entries.push_back({0, TruncToInt(duration), c, n, durationSeconds, frequency});
    // A used cycle's period runs to the next cycle's start even when that next cycle is skipped.
    // The last cycle contributes no period.
    if (c < k - 1) periods.push_back(s.cycleStarts[c + 1] - s.cycleStarts[c]);
  }
  listener.TraceEnd();

  StdDev(periods.data(), static_cast<int>(periods.size()), s.meanPeriod, s.periodSD);
  // No period (fewer than two used in-range bursts) leaves the frequency at 0.
  if (s.meanPeriod != 0.0 && tps != 0.0f) {
    // Mean period in samples times tps gives the period's length: meanPeriod 10000 at tps 0.1
    // gives 1000 / 1000 = 1. With an SD of 2000, frequencySD is 1 − 1000 / 1200 ≈ 0.167.
    s.cycleFrequency = 1000 / (tps * s.meanPeriod);
    const double spread = tps * (s.meanPeriod + s.periodSD);
    s.frequencySD = spread != 0.0 ? s.cycleFrequency - 1000 / spread : 0.0;
  }

  rec.burstsUsed = static_cast<int32_t>(rec.entries.size());
  double mean = 0.0, sd = 0.0;
  StdDev(durations.data(), static_cast<int>(durations.size()), mean, sd);
  // The reference's bursts start their cycles, so their phase-off is simply duration over the mean
  // period.
  rec.phaseOffMean = PerPeriod(mean, s.meanPeriod);
  rec.phaseOffSD = PerPeriod(sd, s.meanPeriod);
  StdDev(seconds.data(), static_cast<int>(seconds.size()), rec.durationMean, rec.durationSD);
  StdDev(frequencies.data(), static_cast<int>(frequencies.size()), rec.frequencyMean,
         rec.frequencySD);
  StdDev(counts.data(), static_cast<int>(counts.size()), rec.spikesMean, rec.spikesSD);
}

void AnalyseChannel(const PhaseInput& in, const PhaseAnalysis& s, const PhaseChannel& ch, PhaseResult& rec) {
  const int32_t* starts = ch.burstStarts.data();
  const int32_t* ends = ch.burstEnds.data();
  const int numBursts = static_cast<int>(std::min(ch.burstStarts.size(), ch.burstEnds.size()));
  const int32_t* spikes = ch.spikes.data();
  const int numSpikes = static_cast<int>(ch.spikes.size());
  const int k = s.numOfBursts;
  rec.name = ch.name;
  rec.singleSpike = 0;

  std::vector<int> recorded;  // burst indices behind rec.entries
  int b = 0;
  for (int c = 0; c < k; ++c) {
    const double cycleStart = s.cycleStarts[c];
    while (b < numBursts && starts[b] < cycleStart) ++b;
    double cycleEnd;
    if (c < k - 1) {
      cycleEnd = s.cycleStarts[c + 1];
    } else {
      // The last cycle has no next start, so it ends one mean period after its start, capped at
      // endSample. With a single cycle the mean period is 0, this window is empty and no burst is
      // recorded.
      cycleEnd = std::min(TruncToInt(cycleStart + s.meanPeriod), in.endSample);
    }
    while (b < numBursts && starts[b] < cycleEnd) {
      // Bursts in skipped cycles still advance b, so they cannot fall into the next cycle.
      if (!s.skipFlags[c]) {
        BurstEntry entry;
        // Onset and offset are in samples from the cycle's start, and the offset may pass the next
        // cycle's start.
        entry.on = TruncToInt(starts[b] - cycleStart);
        entry.off = TruncToInt(ends[b] - cycleStart);
        entry.cycle = c;
        rec.entries.push_back(entry);
        recorded.push_back(b);
      }
      ++b;
    }
  }

  const float tps = in.timePerSample;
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

// Every other channel against the cycles, one record each.
void AnalyseOthers(const PhaseInput& input, PhaseAnalysis& out) {
  for (const PhaseChannel& ch : input.others) {
    if (static_cast<int>(out.records.size()) == kMaxPhaseRecords) break;
    PhaseResult rec;
    AnalyseChannel(input, out, ch, rec);
    out.records.push_back(std::move(rec));
  }
}

}  // namespace

// This is the population SD, computed from the mean of the squares minus the squared mean; fabs
// absorbs a small negative rounding error. When n <= 0 it returns false and leaves mean and sd as
// they were, which is why callers set them beforehand.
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

PhaseAnalysis AnalysePhases(const PhaseInput& input, PhaseListener& listener) {
  PhaseAnalysis out;
  out.fileName = input.fileName;
  out.comment = input.comment;
  // The time range is X1 and X2 with three decimals, in the form the time-range field shows.
  out.timeRange = paths::Format("%.3f - %.3f sec", input.x1, input.x2);
  out.startSample = input.startSample;
  out.endSample = input.endSample;
  out.timePerSample = input.timePerSample;
  PhaseResult reference;
  out.status = AnalyseReference(input, out, reference, listener);
  // A cancelled analysis comes back with status 0 and no records.
  if (out.status != 1) return out;
  out.records.push_back(std::move(reference));
  if (input.referenceOnly) return out;
  AnalyseOthers(input, out);
  return out;
}

PhaseAnalysis RestatPhases(const PhaseInput& input, const PhaseAnalysis& analysed,
                           const std::vector<int>& alsoSkipped) {
  // Statistics only: nothing is asked and nothing traced.
  class Silent : public PhaseListener {
   public:
    int Decide(const std::string&, int32_t) override { return 0; }
  } silent;
  // The first run's skip flags are kept, and the extra cycles are added to them. Nothing is
  // checked again, so no question is asked.
  PhaseAnalysis out = analysed;
  if (out.status != 1) return out;
  for (int c : alsoSkipped)
    if (c >= 0 && c < out.numOfBursts) out.skipFlags[static_cast<size_t>(c)] = 1;
  out.records.clear();
  // These are zeroed because, with no period left, StdDev leaves them unchanged and the frequency
  // block does not run.
  out.meanPeriod = out.periodSD = out.cycleFrequency = out.frequencySD = 0.0;
  PhaseResult reference;
  ReferenceStatistics(input, out, reference, silent);
  out.records.push_back(std::move(reference));
  if (input.referenceOnly) return out;
  AnalyseOthers(input, out);
  return out;
}

int CheckCycle(std::span<const int32_t> refStarts, int burstIndex, int cycle, const PhaseInput& input,
               PhaseAnalysis& s, PhaseListener& listener) {
  const int32_t* start = refStarts.data();
  const int numBursts = static_cast<int>(refStarts.size());
  const int i = burstIndex;
  // Three earlier bursts and a following one are needed to judge a cycle;
  // a cycle never comes after its burst.
  if (i < 3 || i + 1 >= numBursts || cycle < 3 || cycle > i) return 0;
  GrowCycles(s, static_cast<size_t>(cycle) + 2);

  // The average is taken over the three periods before burst i, using integer division. For starts
  // 0, 1000, 2000, 3000 it is 1000; with missingThresh 2 and doubleThresh 0.5 the limits are 2000
  // and 500.
  const int32_t average = (start[i] - start[i - 3]) / 3;
  const float longLimit = average * input.missingThresh;
  const float shortLimit = average * input.doubleThresh;
  const float tps = input.timePerSample;

  // At cycle 3, the three earlier periods are judged as well, since no earlier call looked at
  // them. Later calls judge only burst i's own period; c = cycle − (i − j) gives burst j's cycle.
  const int first = cycle == 3 ? i - 3 : i;
  for (int j = first; j <= i; ++j) {
    const int c = cycle - (i - j);
    if (s.decided[c]) continue;
    const int32_t period = start[j + 1] - start[j];
    const float from = start[j] * tps / 1000;
    const float to = start[j + 1] * tps / 1000;
    if (period >= longLimit) {
      const int d = listener.Decide(
          paths::Format("\nPotentially missing burst or long period detected in reference channel "
                        "between time %.2f and %.2f.\nDo you want to",
                        from, to),
          start[j]);
      // A negative answer means cancel, so the whole analysis stops.
      if (d < 0) return 1;
      // The answer is 1 to skip and 0 to continue, and it is stored as the cycle's skip flag as it
      // stands.
      s.skipFlags[c] = d;
    } else if (period <= shortLimit) {
      const int d = listener.Decide(
          paths::Format("\nPotentially double burst or short period detected in reference channel "
                        "between time %.2f and %.2f.\nDo you want to",
                        from, to),
          start[j]);
      if (d < 0) return 1;
      s.skipFlags[c] = d;
      // A short period skips or keeps this cycle and the next one alike, and marks the next as
      // decided so its own period is not asked about.
      s.skipFlags[c + 1] = d;
      s.decided[c + 1] = 1;
    } else {
      // A normal period clears any flag left on this undecided cycle.
      s.skipFlags[c] = 0;
    }
  }
  return 0;
}
