// Spike and burst detection on a generated rhythmic recording, against the
// generator's ground truth.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "channels/loaded.h"
#include "channels/channels.h"
#include "files/abf_file.h"
#include "tests/support/fixture.h"
#include "tools/synth_abf.h"

namespace {

using Spikes = std::vector<int32_t>;

// Tests spike and burst detection on a generated four-nerve recording in three ways: against the
// generator's true spike times and bursts, against a plain full-copy rerun of the same search, and
// on noise with tens of thousands of spikes in one region. LoadGenerated and the last test set up
// the shared module state (channel table, samples, time per sample, X1/X2), so that setup must
// come before any threshold, region or search call. Plain, PlainFilter and PlainFindSpikes redo
// the whole spike search over one working copy, and ExpectSameAsPlain compares that run with
// FindSpikes child by child and on the subtracted lvn signal.
Spikes SpikesOf(int slot) {
  const int32_t* p = GetChanSpkPtr(slot);
  return p ? Spikes(p, p + GetChanNumSpikes(slot)) : Spikes();
}

// Detections matched one-to-one with true spikes: a detection is the first
// sample over the threshold, so it may precede the true peak by up to 1 ms.
struct Match {
  int matched = 0;
  int detected = 0;
  int truth = 0;
  // An empty truth or an empty detection list counts as perfect (1.0) rather than dividing by
  // zero.
  double Recall() const { return truth ? static_cast<double>(matched) / truth : 1.0; }
  double Precision() const { return detected ? static_cast<double>(matched) / detected : 1.0; }
};

// Both lists are sorted ascending; one pointer walks the detections, so each detection matches at
// most one true spike. A true spike at 1000 with before 10 and after 2 takes the first unused
// detection in 990..1002; earlier detections are passed over and stay unmatched, lowering
// precision.
Match MatchSpikes(const Spikes& found, const Spikes& truth, int before, int after) {
  Match m;
  m.detected = static_cast<int>(found.size());
  m.truth = static_cast<int>(truth.size());
  size_t j = 0;
  for (int32_t t : truth) {
    while (j < found.size() && found[j] < t - before) ++j;
    if (j < found.size() && found[j] <= t + after) {
      ++m.matched;
      // Consumes the detection so it cannot match the next true spike too.
      ++j;
    }
  }
  return m;
}

// Starts the modules and puts a generated four-nerve recording (lvn, pdn,
// pyn, mvn) into raw slots 0 to 3 of a table with `slots` raw channels.
// Returns the samples per channel.
int LoadGenerated(double seconds, unsigned seed, int slots, double x1, double x2,
                  synth::GeneratedTruth& truth) {
  // Order matters: the scripted host, then the analysis module, then the channel table, before any
  // slot is allocated or filled.
  testing_support::InstallScriptedForTest();
  InitAnalysisModule();
  InitializeChannels();
  synth::PatternConfig cfg;
  cfg.channels = 4;
  cfg.duration_s = seconds;
  cfg.seed = seed;
  std::vector<std::vector<int16_t>> data = synth::GenerateSamples(cfg, &truth);
  EXPECT_EQ(data.size(), 4u);
  const int samples = truth.samples_per_channel;
  EXPECT_EQ(AllocRawChannels(slots, samples), 1);
  DataLoadSuccess(1);
  SetSamplesPerChan(samples);
  SetTimePerSample(truth.ms_per_sample);
  SetX1(x1);
  SetX2(x2);
  const char* names[] = {"lvn", "pdn", "pyn", "mvn"};
  // Only slots 0 to 3 are filled and named; any extra slot keeps whatever AllocRawChannels gave
  // it.
  for (int ch = 0; ch < 4 && ch < static_cast<int>(data.size()); ++ch) {
    std::copy(data[static_cast<size_t>(ch)].begin(), data[static_cast<size_t>(ch)].end(),
              GetChanRawDataPtr(ch));
    SetChanName(ch, names[ch]);
  }
  return samples;
}

TEST(AnalysisSynthTest, DetectedSpikesMatchTheGeneratedUnits) {
  synth::GeneratedTruth truth;
  const double duration = 20.0;
  ASSERT_GT(LoadGenerated(duration, 11, 4, 0.0, duration, truth), 0);
  for (int ch = 0; ch < 4; ++ch) {
    // 1 ms width and dead time: the units fire at most every 3 ms.
    SetChanAnalysisParam(ch, kMinISI, 1);
    SetChanAnalysisParam(ch, kIdealSpikeWidth, 1);
    SetChanAnalysisParam(ch, kMaxISI, 60);
    SetChanAnalysisParam(ch, kMinBD, 10);
  }
  // lvn: LP (about 1800), PY (about 600) and PD (about 260); pdn: PD (1400);
  // pyn: PY (1000).
  AddThresh(0, 1100);
  AddThresh(0, 380);
  AddRegion(0, 1);
  AddRegion(0, 2);
  AddThresh(1, 700);
  AddRegion(1, 1);
  AddThresh(2, 450);
  AddRegion(2, 1);
  // mvn: IC (about 1200) fires inside the LP bursts, VD (about 450) with PY.
  // With IC and VD checked its first region is searched inside the lvn
  // channel's LP bursts, the second outside them.
  AddThresh(3, 800);
  AddThresh(3, 300);
  AddRegion(3, 1);
  AddRegion(3, 2);
  SetIC(3, 1);
  SetVD(3, 1);
  SetChanAnalysisParam(3, kAhead, 0);
  SetChanAnalysisParam(3, kBehind, 0);
  for (int ch = 0; ch < 4; ++ch) {
    ASSERT_EQ(FindSpikes(ch), 1);
    ASSERT_EQ(FindBursts(ch), 1);
  }

  // Samples per millisecond, e.g. 10 at 0.1 ms per sample, since a detection may precede the peak
  // by up to 1 ms.
  const int before = static_cast<int>(1.0f / truth.ms_per_sample);  // 1 ms
  struct Check {
    const char* unit;
    int slot;
  };
  const Check checks[] = {{"LP", GetChild(0, 0)}, {"PY", GetChild(0, 1)}, {"PD", GetChild(1, 0)},
                          {"PY", GetChild(2, 0)}, {"IC", GetChild(3, 0)}, {"VD", GetChild(3, 1)}};
  for (const Check& c : checks) {
    SCOPED_TRACE(::testing::Message() << c.unit << " on " << GetChanName(GetParent(c.slot)));
    const synth::UnitTruth* unit = truth.FindUnit(c.unit);
    ASSERT_NE(unit, nullptr);
    ASSERT_GT(unit->spikes.size(), 100u);
    // A detection may also land up to 2 samples after the true peak.
    const Match m = MatchSpikes(SpikesOf(c.slot), unit->spikes, before, 2);
    EXPECT_GE(m.Recall(), 0.95) << m.matched << " of " << m.truth;
    EXPECT_GE(m.Precision(), 0.95) << m.matched << " of " << m.detected;
    // One burst per cycle: the bursts found follow the unit's.
    const int bursts = GetChanNumBursts(c.slot);
    const int expected = static_cast<int>(unit->burst_starts.size());
    // Allows two bursts more or fewer than the generator made, for cycles cut at the recording's
    // edges.
    EXPECT_NEAR(bursts, expected, 2) << "bursts";
  }
}

// ---------------------------------------------------------------------------
// The search runs chunk by chunk over a described signal instead of a full
// working copy. Here the whole run is written plainly over a full copy, and
// both must agree on every spike and on the subtracted lvn signal.

struct Plain {
  // raw is the channel's samples, points its length, [a, b) the searched range, w the spike width
  // and m the dead time, both in samples; work is the copy the search reads and subtracts from.
  const int16_t* raw;
  int64_t points, a, b, w, m;
  std::vector<int16_t> work;

  void CopyAll() { work.assign(raw, raw + points); }
  // Each burst of the reference slot is widened by kBehind percent of its length before and kAhead
  // percent after, clamped to [0, points); e.g. a burst 1000 to 1200 with 10 and 25 gives 980 to
  // 1250. copy writes raw into that span, otherwise it is zeroed; a negative ref leaves work
  // unchanged.
  void Windows(int ref, int ch, bool copy) {
    if (ref < 0) return;
    for (int i = 0; i < GetChanNumBursts(ref); ++i) {
      const int64_t s = GetChanBstStartsPtr(ref)[i];
      const int64_t e = GetChanBstEndsPtr(ref)[i];
      const int64_t lo = std::max<int64_t>(s - (e - s) * GetChanAnalysisParam(ch, kBehind) / 100, 0);
      const int64_t hi = std::min<int64_t>(e + (e - s) * GetChanAnalysisParam(ch, kAhead) / 100, points);
      for (int64_t j = lo; j < hi; ++j) work[static_cast<size_t>(j)] = copy ? raw[j] : int16_t{0};
    }
  }

  // Pass one finds each passing sample, records it and adds its window (from max(k - w, a) up to m
  // + 2w samples) into per-offset sums and squares. Pass two turns these into a mean waveform and
  // deviation, subtracts the mean from every recorded window and zeroes what stays within two
  // deviations.
  Spikes Detect(const std::function<bool(int)>& passes) {
    const int64_t length = m + 2 * w;
    std::vector<double> sum(static_cast<size_t>(length)), sq(static_cast<size_t>(length));
    Spikes found;
    for (int64_t k = a; k < b; ++k) {
      if (!passes(work[static_cast<size_t>(k)])) continue;
      found.push_back(static_cast<int32_t>(k));
      for (int64_t j = std::max(k - w, a), pos = 0; j < std::min(k + w + m, b); ++j, ++pos) {
        const double x = work[static_cast<size_t>(j)];
        sum[static_cast<size_t>(pos)] += x;
        sq[static_cast<size_t>(pos)] += x * x;
      }
      // With the loop's own increment the next candidate is k + m + w + 1, so no two detections
      // are closer than that.
      k += m + w;
    }
    if (found.empty()) return found;
    std::vector<double> mean(sum.size()), dev(sum.size());
    const double n = static_cast<double>(found.size());
    for (size_t p = 0; p < sum.size(); ++p) {
      mean[p] = sum[p] / n;
      const double msq = sq[p] / n;
      // The deviation stays 0 unless the mean and the square sum are positive; with 0 no sample is
      // below 2 * dev, so nothing at that offset is zeroed.
      if (mean[p] > 0 && sq[p] > 0 && mean[p] * mean[p] <= msq) dev[p] = std::sqrt(msq - mean[p] * mean[p]);
    }
    for (int32_t s : found) {
      for (int64_t j = std::max(s - w, a), pos = 0; j < std::min(s + w + m, b); ++j, ++pos) {
        int16_t& x = work[static_cast<size_t>(j)];
        // The double difference truncates toward zero before narrowing to int16; overlapping
        // windows subtract from samples already changed.
        x = static_cast<int16_t>(static_cast<int32_t>(x - mean[static_cast<size_t>(pos)]));
        if (std::abs(x) < 2 * dev[static_cast<size_t>(pos)]) x = 0;
      }
    }
    return found;
  }
};

// Returns the given child of the first slot, in slot order, whose name starts with either spelling
// and has that child; -1 if none.
int FirstChildOf(const char* lower, const char* upper, int pos) {
  for (int slot = 0; slot < kMaxSlots; ++slot) {
    const std::string n = GetChanName(slot);
    if ((n.starts_with(lower) || n.starts_with(upper)) && GetChild(slot, pos) != -1) return GetChild(slot, pos);
  }
  return -1;
}

// Removes from target every spike in [s + m - w, s + m + w] of each filter spike, clamped to the
// recording; with s 500, m 20 and w 10 that is 510 to 530. Both lists are sorted, so the pointer
// never goes back; hits are marked -1 and erased at the end.
void PlainFilter(Spikes& target, const Spikes& filter, int64_t w, int64_t m, int64_t samples) {
  if (target.empty() || filter.empty()) return;
  size_t j = 0;
  for (int32_t s : filter) {
    const int64_t lo = std::max<int64_t>(s + m - w, 0), hi = std::min<int64_t>(s + m + w, samples - 1);
    while (j < target.size() && target[j] < lo) ++j;
    if (j == target.size()) break;
    while (j < target.size() && target[j] >= lo && target[j] <= hi) target[j++] = -1;
  }
  target.erase(std::remove(target.begin(), target.end(), -1), target.end());
}

// The children's spikes and the subtracted lvn signal of a plain run on ch.
std::vector<Spikes> PlainFindSpikes(int ch, std::vector<int16_t>* subLvn) {
  const float tps = GetTimePerSample();
  // Milliseconds to samples, truncated: 1 ms at 0.1 ms per sample is 10.
  const int64_t w = static_cast<int64_t>(GetChanAnalysisParam(ch, kIdealSpikeWidth) / tps);
  const int64_t m = static_cast<int64_t>(GetChanAnalysisParam(ch, kMinISI) / tps);
  const int64_t points = GetChanNumPoints(ch);
  // X1 and X2 are in seconds and 1000 / tps is samples per second, so 0.37 s at 0.1 ms per sample
  // starts at 3700; b is never below a.
  const int64_t a = std::clamp<int64_t>(static_cast<int64_t>(static_cast<double>(1000 / tps) * GetX1()), 0, points);
  const int64_t b = std::clamp<int64_t>(static_cast<int64_t>(static_cast<double>(1000 / tps) * GetX2()), a, points);
  // work starts all zero, so a search limited to burst windows sees silence outside them.
  Plain p{GetChanRawDataPtr(ch), points, a, b, w, m, std::vector<int16_t>(static_cast<size_t>(points), 0)};
  const std::string name = GetChanName(ch);
  const bool mvn = name.starts_with("mvn") || name.starts_with("MVN");
  const bool pyn = name.starts_with("pyn") || name.starts_with("PYN");
  const int ic = GetIC(ch), vd = GetVD(ch);
  bool masked = false;
  // mvn with IC searches only inside the lvn child's burst windows, mvn with VD only outside them,
  // pyn with VD inside the pdn child's bursts, or the lvn second child's when there is no pdn
  // child.
  if (mvn && ic == 1) {
    p.Windows(FirstChildOf("lvn", "LVN", 0), ch, true);
    masked = FirstChildOf("lvn", "LVN", 0) >= 0;
  } else if (mvn && vd == 1) {
    p.CopyAll();
    p.Windows(FirstChildOf("lvn", "LVN", 0), ch, false);
    masked = true;
  } else if (pyn && vd == 1) {
    int ref = FirstChildOf("pdn", "PDN", 0);
    if (ref < 0) ref = FirstChildOf("lvn", "LVN", 1);
    p.Windows(ref, ch, true);
    masked = ref >= 0;
  }
  // No reference found, or no masking case: the whole signal is searched.
  if (!masked) p.CopyAll();
  const int t1 = GetThresh(ch, 0), t2 = GetThresh(ch, 1), t3 = GetThresh(ch, 2);
  // The last threshold bounds any region other than 1 to 3, which passes the samples below it.
  const int tlast = GetThresh(ch, GetNumThresh(ch) - 1);
  std::vector<Spikes> children;
  for (int r = 0; r < GetNumRegions(ch); ++r) {
    const int region = GetRegion(ch, r);
    // With thresholds 1100, 380, 170: region 1 takes 1100 and up, 2 takes 380 to 1099, 3 takes 170
    // to 379, 4 anything under 170.
    std::function<bool(int)> passes = [&](int x) {
      switch (region) {
        case 1: return x >= t1;
        case 2: return x >= t2 && x < t1;
        case 3: return x >= t3 && x < t2;
        default: return x < tlast;
      }
    };
    // Detect subtracts in work, so each later region searches a signal with the earlier regions'
    // spikes removed.
    children.push_back(p.Detect(passes));
    // The subtracted lvn signal is the [a, b) span of work right after region 1.
    if (region == 1 && subLvn) subLvn->assign(p.work.begin() + a, p.work.begin() + b);
    // For mvn with VD, and pyn with both IC and VD, work is rebuilt after each region as the raw
    // signal with the reference windows zeroed, so the next regions search outside the bursts and
    // without the subtraction.
    if ((mvn && vd == 1) || (pyn && ic == 1 && vd == 1)) {
      int ref = mvn ? FirstChildOf("lvn", "LVN", 0) : FirstChildOf("pdn", "PDN", 0);
      if (pyn && ref < 0) ref = FirstChildOf("lvn", "LVN", 1);
      p.CopyAll();
      p.Windows(ref, ch, false);
    }
  }
  const int64_t samples = GetSamplesPerChan();
  // Each child loses spikes near the previous child's, in order; with exactly three children the
  // third is also filtered by the first.
  for (size_t i = 0; i + 1 < children.size(); ++i) PlainFilter(children[i + 1], children[i], w, m, samples);
  if (children.size() == 3) PlainFilter(children[2], children[0], w, m, samples);
  return children;
}

// The plain run goes first and only reads the channel; children are cleared so FindSpikes builds
// them afresh. Every child must have spikes and match exactly; the subtracted signal is compared
// only for lvn channels whose run produced one.
void ExpectSameAsPlain(int ch) {
  std::vector<int16_t> plainSub;
  const std::vector<Spikes> plain = PlainFindSpikes(ch, &plainSub);
  ClearChildren(ch);
  ASSERT_EQ(FindSpikes(ch), 1);
  ASSERT_EQ(GetNumChildren(ch), static_cast<int>(plain.size()));
  for (size_t i = 0; i < plain.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "child " << i);
    EXPECT_GT(plain[i].size(), 0u);
    EXPECT_EQ(SpikesOf(GetChild(ch, static_cast<int>(i))), plain[i]);
  }
  const std::string name = GetChanName(ch);
  if (name.starts_with("lvn") && !plainSub.empty()) {
    EXPECT_TRUE(GetSubLvn() == plainSub);
  }
}

TEST(AnalysisSynthTest, ChunkedSearchMatchesAPlainWorkingCopy) {
  synth::GeneratedTruth truth;
  // A fifth slot holds noise; the search starts at 0.37 s and stops at 11.5 s, so its edges fall
  // inside the recording.
  const int samples = LoadGenerated(12.0, 5, 5, 0.37, 11.5, truth);
  // Slot 4: noise that crosses every threshold often, so windows overlap and
  // straddle chunk edges everywhere.
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> noise(-2000, 2000);
  for (int i = 0; i < samples; ++i) GetChanRawDataPtr(4)[i] = static_cast<int16_t>(noise(rng));
  SetChanName(4, "abc");
  SetChanAnalysisParam(4, kIdealSpikeWidth, 1);  // 10 samples at 10 kHz
  SetChanAnalysisParam(4, kMinISI, 2);           // 20 samples

  struct Run {
    int ch;
    std::vector<int> thresholds, regions;
    int ic, vd;
  };
  // Order matters: runs on later channels use the burst windows left by the last run on lvn and
  // pdn, and the fourth run leaves lvn with the two children the pyn run needs.
  const Run runs[] = {
      {0, {1100, 380, 170}, {1, 2, 3}, 0, 0},
      {1, {700}, {1}, 0, 0},
      {0, {1100, 380, 170}, {2, 1, 3, 4}, 0, 0},
      {0, {1100, 380}, {1, 2}, 0, 0},  // leaves lvn with two children for pyn
      {2, {450, 60}, {2, 1}, 1, 1},  // background inside the pdn bursts, then PY outside
      {3, {800, 300}, {1, 2}, 1, 1},
      {3, {400, 150}, {1, 2}, 0, 1},
      {3, {800}, {1}, 1, 0},
      {4, {1500, 500, -500}, {1, 2, 3, 4}, 0, 0},
      {4, {1900, 1000, 0}, {3, 2, 1}, 0, 0},
  };
  for (const Run& r : runs) {
    SCOPED_TRACE(::testing::Message() << GetChanName(r.ch) << " regions " << r.regions.size());
    ClearThreshs(r.ch);
    ClearRegions(r.ch);
    for (int t : r.thresholds) AddThresh(r.ch, t);
    for (int g : r.regions) AddRegion(r.ch, g);
    SetIC(r.ch, r.ic);
    SetVD(r.ch, r.vd);
    ExpectSameAsPlain(r.ch);
    // Bursts are found after each run so the next runs' IC and VD windows use the new children.
    ASSERT_EQ(FindBursts(r.ch), 1);
  }
}

// More spikes in one region than the search's 32-bit partial sums hold.
TEST(AnalysisSynthTest, ManySpikesMatchAPlainWorkingCopy) {
  testing_support::InstallScriptedForTest();
  InitAnalysisModule();
  InitializeChannels();
  // 3,000,000 samples at 0.1 ms each is 300 s, the X2 below.
  const int samples = 3000000;
  ASSERT_EQ(AllocRawChannels(1, samples), 1);
  DataLoadSuccess(1);
  SetSamplesPerChan(samples);
  SetTimePerSample(0.1f);
  SetX1(0.0);
  SetX2(300.0);
  std::mt19937 rng(9);
  std::uniform_int_distribution<int> noise(-32768, 32767);
  for (int i = 0; i < samples; ++i) GetChanRawDataPtr(0)[i] = static_cast<int16_t>(noise(rng));
  SetChanAnalysisParam(0, kIdealSpikeWidth, 1);  // 10 samples
  SetChanAnalysisParam(0, kMinISI, 2);           // 20 samples
  // Region 4 passes samples below -20000 (the last threshold), region 1 those at 20000 and up;
  // uniform 16-bit noise falls below -20000 about one sample in five.
  AddThresh(0, 20000);
  AddThresh(0, -20000);
  AddRegion(0, 4);
  AddRegion(0, 1);
  ExpectSameAsPlain(0);
  // The first child, region 4, must end with more spikes than 65535.
  EXPECT_GT(GetChanNumSpikes(GetChild(0, 0)), 65535);
}

}  // namespace
