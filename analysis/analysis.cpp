#include "analysis/analysis.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "analysis/extraction_params.h"
#include "app/app_state.h"
#include "app/paths.h"
#include "app/runtime.h"
#include "channels/channels.h"
#include "display/display.h"
#include "files/abf_file.h"

namespace {

// Burst detection collects at most this many bursts per spike channel.
constexpr int kMaxBurstsCollected = 10000;
constexpr int kNumCurParams = 6;  // analysis parameters 0 to 5

struct AnalysisState {
  int initialised = 0;
  std::array<int, kNumCurParams> params{};  // indexed by analysis parameter number
  double x1 = 0.0;
  double x2 = 0.0;
  int start = 0;  // analysis range in samples, end exclusive
  int end = 0;
  std::vector<int16_t> subLvn;
  int subLvnStart = 0;
  int subLvnEnd = 0;
};

AnalysisState& State() {
  static AnalysisState s;
  return s;
}

// Truncation toward zero that saturates instead of overflowing; NaN gives 0.
// Only a time per sample of 0 (nothing loaded) or absurd parameters get here
// out of range.
int TruncToInt(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT_MAX;
  if (v <= -2147483648.0) return INT_MIN;
  return static_cast<int>(v);
}

// trunc(float32(ms / time per sample)).
int MsToSamples(int ms) {
  float samples = static_cast<float>(ms) / GetTimePerSample();
  return TruncToInt(samples);
}

// trunc(double(float32(1000 / tps)) * seconds).
int SecondsToSamples(double seconds) {
  float perSecond = 1000.0f / GetTimePerSample();
  return TruncToInt(static_cast<double>(perSecond) * seconds);
}

void ComputeAnalysisRange() {
  AnalysisState& s = State();
  s.start = SecondsToSamples(s.x1);
  s.end = SecondsToSamples(s.x2);
}

int CurParam(int number) { return State().params[static_cast<size_t>(number)]; }

// Dead time and spike width in samples; negative values (only from a damaged
// settings file) would make the search step backwards, so they count as 0.
int SpikeWidthSamples() { return std::max(MsToSamples(CurParam(kIdealSpikeWidth)), 0); }
int MinIsiSamples() { return std::max(MsToSamples(CurParam(kMinISI)), 0); }

bool NameStarts(const std::string& name, const char* lower, const char* upper) {
  return name.starts_with(lower) || name.starts_with(upper);
}
bool IsLvn(const std::string& name) { return NameStarts(name, "lvn", "LVN"); }
bool IsMvn(const std::string& name) { return NameStarts(name, "mvn", "MVN"); }
bool IsPyn(const std::string& name) { return NameStarts(name, "pyn", "PYN"); }
bool IsPdn(const std::string& name) { return NameStarts(name, "pdn", "PDN"); }

// The child at position pos of the first slot whose name matches; -1 if none.
int FindReference(bool (*matches)(const std::string&), int pos) {
  for (int slot = 0; slot < kMaxSlots; ++slot) {
    if (!matches(GetChanName(slot))) continue;
    int child = GetChild(slot, pos);
    if (child != -1) return child;
  }
  return -1;
}
int LvnReference() { return FindReference(IsLvn, 0); }
int PdnReference() { return FindReference(IsPdn, 0); }
int SecondLvnReference() { return FindReference(IsLvn, 1); }

// The working copy of one raw channel.
struct WorkCopy {
  const int16_t* raw = nullptr;
  int16_t* work = nullptr;
  int64_t points = 0;

  void CopyAll() const {
    if (points > 0) std::memcpy(work, raw, static_cast<size_t>(points) * sizeof(int16_t));
  }
  void Clear() const { std::fill(work, work + points, int16_t{0}); }

  // Copies (or blanks) the windows around every burst of the reference; the
  // margins are the analysed channel's Ahead and Behind percentages.
  void ApplyWindows(int ref, int ch, bool copy) const {
    if (ref < 0) return;
    const int n = GetChanNumBursts(ref);
    const int32_t* starts = GetChanBstStartsPtr(ref);
    const int32_t* ends = GetChanBstEndsPtr(ref);
    if (n <= 0 || !starts || !ends) return;
    const int64_t ahead = GetChanAnalysisParam(ch, kAhead);
    const int64_t behind = GetChanAnalysisParam(ch, kBehind);
    for (int i = 0; i < n; ++i) {
      const int64_t s = starts[i];
      const int64_t e = ends[i];
      const int64_t a = (e - s) * ahead / 100;
      const int64_t b = (e - s) * behind / 100;
      const int64_t lo = std::max<int64_t>(s - b, 0);
      const int64_t hi = std::min<int64_t>(e + a, points);
      if (lo >= hi) continue;
      if (copy)
        std::memcpy(work + lo, raw + lo, static_cast<size_t>(hi - lo) * sizeof(int16_t));
      else
        std::fill(work + lo, work + hi, int16_t{0});
    }
  }
};

// The amplitude test of one region as an inclusive sample range [lo, hi].
struct RegionTest {
  int16_t lo = 0;
  int16_t hi = -1;  // lo > hi: nothing qualifies
  bool Empty() const { return lo > hi; }
};

RegionTest MakeTest(int64_t lo, int64_t hi) {
  lo = std::max<int64_t>(lo, INT16_MIN);
  hi = std::min<int64_t>(hi, INT16_MAX);
  if (lo > hi) return RegionTest{};
  return RegionTest{static_cast<int16_t>(lo), static_cast<int16_t>(hi)};
}

// Region 1: x >= t1; 2: t2 <= x < t1; 3: t3 <= x < t2; 4: x < the last
// threshold stored. A channel without thresholds has no region 4, and a region
// number outside 1 to 4 qualifies nothing.
RegionTest RegionTestFor(int ch, int region) {
  const int64_t t1 = GetThresh(ch, 0);
  const int64_t t2 = GetThresh(ch, 1);
  const int64_t t3 = GetThresh(ch, 2);
  switch (region) {
    case 1: return MakeTest(t1, INT64_MAX);
    case 2: return MakeTest(t2, t1 - 1);
    case 3: return MakeTest(t3, t2 - 1);
    case 4: {
      const int numThresh = GetNumThresh(ch);
      if (numThresh <= 0) return RegionTest{};
      return MakeTest(INT64_MIN, static_cast<int64_t>(GetThresh(ch, numThresh - 1)) - 1);
    }
    default: return RegionTest{};
  }
}

// The first index in [k, end) whose sample passes the test, or end. Blocks of
// samples are tested without branches so that the compiler can vectorise.
int64_t FindFirstPassing(const int16_t* w, int64_t k, int64_t end, RegionTest test) {
  constexpr int64_t kBlock = 64;
  const int16_t lo = test.lo;
  const int16_t hi = test.hi;
  while (k + kBlock <= end) {
    const int16_t* p = w + k;
    int any = 0;
    for (int64_t i = 0; i < kBlock; ++i) any |= (p[i] >= lo) & (p[i] <= hi);
    if (any) break;
    k += kBlock;
  }
  for (; k < end; ++k)
    if (w[k] >= lo && w[k] <= hi) return k;
  return end;
}

// The shared detector: finds the spikes passing the test in [a, b) of the
// working copy, averages their waveforms and subtracts that template from
// every spike found.
int Detect(RegionTest test, std::vector<int32_t>& out, int16_t* w, int64_t a, int64_t b,
           int64_t width, int64_t minIsi) {
  out.clear();
  if (test.Empty() || a >= b) return 0;
  // A window never reaches outside [a, b), so no more positions than that are used.
  const int64_t length = std::min(minIsi + 2 * width, b - a);
  std::vector<double> sum(static_cast<size_t>(std::max<int64_t>(length, 0)), 0.0);
  std::vector<double> sumSq(sum.size(), 0.0);

  const int64_t step = minIsi + width;
  int64_t k = a;
  while (k < b) {
    k = FindFirstPassing(w, k, b, test);
    if (k >= b) break;
    out.push_back(static_cast<int32_t>(k));
    const int64_t from = std::max(k - width, a);
    const int64_t to = std::min(k + width + minIsi, b);
    double* sp = sum.data();
    double* qp = sumSq.data();
    for (int64_t j = from, pos = 0; j < to; ++j, ++pos) {
      const double x = w[j];
      sp[pos] += x;
      qp[pos] += x * x;
    }
    k += step;
    k += 1;
  }
  const int64_t count = static_cast<int64_t>(out.size());
  if (count == 0) return 0;

  std::vector<double> mean(sum.size());
  std::vector<double> twoDev(sum.size());
  for (size_t p = 0; p < sum.size(); ++p) {
    mean[p] = sum[p] / static_cast<double>(count);
    const double msq = sumSq[p] / static_cast<double>(count);
    double dev = 0.0;
    if (mean[p] > 0 && sumSq[p] > 0 && mean[p] * mean[p] <= msq) dev = std::sqrt(msq - mean[p] * mean[p]);
    twoDev[p] = 2 * dev;
  }

  for (int32_t s : out) {
    const int64_t from = std::max(s - width, a);
    const int64_t to = std::min(s + width + minIsi, b);
    for (int64_t j = from, pos = 0; j < to; ++j, ++pos) {
      // Truncated toward zero; the low 16 bits are kept, as a 16-bit store does.
      const int32_t diff = static_cast<int32_t>(w[j] - mean[static_cast<size_t>(pos)]);
      int16_t v = static_cast<int16_t>(diff);
      if (std::abs(static_cast<int>(v)) < twoDev[static_cast<size_t>(pos)]) v = 0;
      w[j] = v;
    }
  }
  return static_cast<int>(count);
}

std::string Text(const char* format, int a) { return paths::Format(format, a); }

}  // namespace

void InitAnalysisModule() { State().initialised = 1; }

double GetX1() { return State().x1; }
double GetX2() { return State().x2; }
void SetX1(double seconds) { State().x1 = seconds; }
void SetX2(double seconds) { State().x2 = seconds; }

int GetAnalysisStart() { return State().start; }
int GetAnalysisEnd() { return State().end; }
int GetCurAnalysisParam(int number) {
  if (number < 0 || number >= kNumCurParams) return -1;
  return CurParam(number);
}

const std::vector<int16_t>& GetSubLvn() { return State().subLvn; }
int GetSubLvnStart() { return State().subLvnStart; }
int GetSubLvnEnd() { return State().subLvnEnd; }

int FindSpikes(int ch) {
  AnalysisState& st = State();
  if (st.initialised == 0) {
    MessagePopup("Internal Error", "Analysis module not initialized");
    return -1;
  }
  ComputeAnalysisRange();
  SetWaitCursor(true);

  WorkCopy wc;
  wc.raw = GetChanRawDataPtr(ch);
  wc.points = wc.raw ? std::max(GetChanNumPoints(ch), 0) : 0;
  // The search never reads outside the channel's samples, whatever X1 and X2 say.
  const int64_t a = std::clamp<int64_t>(st.start, 0, wc.points);
  const int64_t b = std::clamp<int64_t>(st.end, a, wc.points);

  std::unique_ptr<int16_t[]> work;
  std::vector<int32_t> spikes;
  try {
    work = std::make_unique_for_overwrite<int16_t[]>(static_cast<size_t>(wc.points));
    wc.work = work.get();
    // Spikes lie at least dead time + width + 1 samples apart, which bounds
    // their number far below one entry per sample.
    const int64_t spacing =
        static_cast<int64_t>(std::max(MsToSamples(GetChanAnalysisParam(ch, kMinISI)), 0)) +
        std::max(MsToSamples(GetChanAnalysisParam(ch, kIdealSpikeWidth)), 0) + 1;
    const int64_t bound = spacing > 1 ? (b - a + spacing - 1) / spacing : b - a;
    spikes.reserve(static_cast<size_t>(std::max<int64_t>(bound, 0)));
  } catch (const std::bad_alloc&) {
    SetWaitCursor(false);
    MessagePopup("Error", "Error allocating temporary arrays for extraction");
    return -1;
  }

  const std::string name = GetChanName(ch);
  const bool mvn = IsMvn(name);
  const bool pyn = IsPyn(name);
  const bool lvn = IsLvn(name);
  const int ic = GetIC(ch);
  const int vd = GetVD(ch);

  // Masking by name: mvn inside or outside the lvn bursts, pyn inside the pdn
  // bursts (or those of the lvn channel's second child).
  bool masked = false;
  if (mvn || pyn) wc.Clear();
  if (mvn) {
    if (ic == 1) {
      const int ref = LvnReference();
      wc.ApplyWindows(ref, ch, true);
      if (ref >= 0) masked = true;
    } else if (vd == 1) {
      wc.CopyAll();
      masked = true;
      wc.ApplyWindows(LvnReference(), ch, false);
    }
  } else if (pyn) {
    if (vd == 1) {
      const int ref = PdnReference();
      if (ref >= 0) {
        wc.ApplyWindows(ref, ch, true);
        masked = true;
      } else {
        const int ref2 = SecondLvnReference();
        wc.ApplyWindows(ref2, ch, true);
        if (ref2 >= 0) masked = true;
      }
    }
  }
  if (!masked) wc.CopyAll();

  for (int p = 0; p < kNumCurParams; ++p) st.params[static_cast<size_t>(p)] = GetChanAnalysisParam(ch, p);
  const int64_t width = SpikeWidthSamples();
  const int64_t minIsi = MinIsiSamples();

  SetStatusMsg(Text("Finding Spikes for Chan %d", ch), 1, GetSamplesPerChan(), 0, nullptr);

  const int numRegions = GetNumRegions(ch);
  for (int r = 0; r < numRegions; ++r) {
    SetStatusMsg(nullptr, 1, 0, -1, Text("Threshold %d", r).c_str());
    const int region = GetRegion(ch, r);
    const int n = Detect(RegionTestFor(ch, region), spikes, wc.work, a, b, width, minIsi);
    if (region == 1 && lvn) {
      st.subLvn.assign(wc.work + a, wc.work + b);
      st.subLvnStart = static_cast<int>(a);
      st.subLvnEnd = static_cast<int>(b);
    }
    ProcessDrawEvents();

    const int child = AllocSpkChannel(ch, n);
    if (child >= 0) {
      int32_t* dst = GetChanSpkPtr(child);
      if (dst && n > 0) std::copy(spikes.begin(), spikes.begin() + n, dst);
      CopyChanAnalysisParams(ch, child);
      if (region == 1) SetChanAnalysisParam(child, kMinSpikes, GetMinSpikes());
      if (region == 2) SetChanAnalysisParam(child, kMinSpikes, GetMinSpikes1());
      if (region == 3) SetChanAnalysisParam(child, kMinSpikes, GetMinSpikes2());
    }

    // Re-mask for the next region; otherwise the next region sees this one's
    // spikes subtracted.
    if (mvn && vd == 1) {
      if (child >= 0) {
        SetIC(child, 0);
        SetVD(child, 0);
      }
      wc.CopyAll();
      wc.ApplyWindows(LvnReference(), ch, false);
    } else if (pyn) {
      if (child >= 0) {
        SetIC(child, 0);
        SetVD(child, 0);
      }
      if (ic == 1 && vd == 1) {
        wc.CopyAll();
        const int ref = PdnReference();
        wc.ApplyWindows(ref >= 0 ? ref : SecondLvnReference(), ch, false);
      }
    }
  }

  work.reset();
  std::vector<int32_t>().swap(spikes);
  SetStatusMsg(nullptr, 1, 0, -1, " ");

  for (int i = 0; i + 1 < numRegions; ++i) InterChannelFilter(GetChild(ch, i), GetChild(ch, i + 1));
  if (numRegions == 3) InterChannelFilter(GetChild(ch, 0), GetChild(ch, 2));

  SetStatusMsg("Idle", 0, 0, 0, nullptr);
  SetWaitCursor(false);
  return 1;
}

namespace {

// The index of the last spike of the run starting at i whose intervals are at
// most maxISI, or -1. The interval before the last spike is never looked at.
int FindBurstEnd(const int32_t* t, int n, int i, int64_t maxIsi) {
  int k = i + 1;
  if (i >= n || k >= n) return -1;
  while (k < n - 1 && static_cast<int64_t>(t[k]) - t[k - 1] <= maxIsi) ++k;
  return k - 1;
}

}  // namespace

int FindBursts(int ch) {
  AnalysisState& st = State();
  if (st.initialised == 0) {
    MessagePopup("Internal Error", "Analysis module not initialized");
    return -1;
  }
  ComputeAnalysisRange();
  SetStatusMsg(Text("Finding Bursts for Chan %d", ch), 0, 0, 0, nullptr);
  SetWaitCursor(true);

  std::vector<int32_t> starts;
  std::vector<int32_t> ends;
  const int numChildren = GetNumChildren(ch);
  for (int j = 0; j < numChildren; ++j) {
    const int c = GetChild(ch, j);
    const int n = GetChanNumSpikes(c);
    const int32_t* t = GetChanSpkPtr(c);
    if (n <= 0 || !t) continue;

    for (int p = 0; p <= kIdealSpikeWidth; ++p) st.params[static_cast<size_t>(p)] = GetChanAnalysisParam(c, p);
    const int64_t minBD = MsToSamples(CurParam(kMinBD));
    const int64_t maxIsi = MsToSamples(CurParam(kMaxISI));
    const int minSpikes = CurParam(kMinSpikes);
    // The raw channel's values go into the settings file; with one child they
    // are that child's.
    if (numChildren == 1) CopyChanAnalysisParams(c, ch);

    starts.clear();
    ends.clear();
    int i = 0;
    while (t[i] < st.start && i < n - 1) ++i;
    int e = 0;
    int runStart = -1;  // a rejected start retried inside the same run ends where it did
    int runEnd = -1;
    while (i < n) {
      if (t[i] > st.end || t[e] > st.end) break;
      if (runStart >= 0 && i > runStart && i <= runEnd)
        e = runEnd;
      else
        e = FindBurstEnd(t, n, i, maxIsi);
      if (e == -1) break;
      runStart = i;
      runEnd = e;
      const int k = e - i + 1;
      const int64_t d = static_cast<int64_t>(t[e]) - t[i];
      if (k < minSpikes) {
        ++i;
      } else if (minSpikes != 1 && d < minBD) {
        ++i;
      } else {
        starts.push_back(t[i]);
        ends.push_back(t[e]);
        i = e + 1;
        if (static_cast<int>(starts.size()) >= kMaxBurstsCollected) break;
      }
    }

    const int bursts = static_cast<int>(starts.size());
    if (AllocBstArrays(c, bursts) == 1 && bursts > 0) {
      std::copy(starts.begin(), starts.end(), GetChanBstStartsPtr(c));
      std::copy(ends.begin(), ends.end(), GetChanBstEndsPtr(c));
    }
  }

  SetStatusMsg("Idle", 0, 0, 0, nullptr);
  SetWaitCursor(false);
  return 1;
}

// Removes the target's spikes lying between m - w and m + w samples after a
// spike of the filter channel. Result: the number removed; 0 when refused.
int InterChannelFilter(int f, int t) {
  SetStatusMsg(paths::Format("Using channel %d to filter %d", f, t), 0, 0, 0, nullptr);
  const int nf = GetChanNumSpikes(f);
  const int nt = GetChanNumSpikes(t);
  const int32_t* fs = GetChanSpkPtr(f);
  int32_t* ts = GetChanSpkPtr(t);
  if (nf <= 0 || nt <= 0 || !fs || !ts) {
    MessagePopup("Oops!", "No spikes in one or both channels");
    SetStatusMsg("Idle", 0, 0, 0, nullptr);
    return 0;
  }
  const int64_t w = MsToSamples(CurParam(kIdealSpikeWidth));
  const int64_t m = MsToSamples(CurParam(kMinISI));
  const int64_t last = static_cast<int64_t>(GetSamplesPerChan()) - 1;
  int j = 0;
  for (int i = 0; i < nf; ++i) {
    const int64_t s = fs[i];
    const int64_t lo = std::max<int64_t>(s + m - w, 0);
    const int64_t hi = std::min<int64_t>(s + m + w, last);
    while (j < nt && ts[j] < lo) ++j;
    if (j >= nt) break;
    while (j < nt && ts[j] >= lo && ts[j] <= hi) ts[j++] = -1;
  }
  const int removed = RemoveDeletedSpks(t);
  SetStatusMsg("Idle", 0, 0, 0, nullptr);
  return removed;
}

// Removes c's spikes from PercentageOff percent into each burst of a up to the
// start of the next burst of b; then redoes c's bursts and the display.
void DeleteBurst(int a, int b, int c) {
  const int nc = GetChanNumSpikes(c);
  int32_t* cs = GetChanSpkPtr(c);
  const int na = GetChanNumBursts(a);
  const int nb = GetChanNumBursts(b);
  const int32_t* aStarts = GetChanBstStartsPtr(a);
  const int32_t* aEnds = GetChanBstEndsPtr(a);
  const int32_t* bStarts = GetChanBstStartsPtr(b);
  if (nc <= 0 || !cs || na <= 0 || nb <= 0 || !aStarts || !aEnds || !bStarts) {
    MessagePopup("Oops!", "No spikes in one or more channels");
    SetStatusMsg("Idle", 0, 0, 0, nullptr);
    return;
  }
  const AnalysisState& st = State();
  const int64_t samples = GetSamplesPerChan();
  const int64_t percent = GetPercentageOff();
  int jb = 0;
  int jc = 0;
  for (int i = 0; i < na; ++i) {
    const int64_t sa = aStarts[i];
    const int64_t ea = aEnds[i];
    while (jb < nb && bStarts[jb] < sa) ++jb;
    if (jb >= nb) break;
    const int64_t hi = std::min({static_cast<int64_t>(bStarts[jb]), samples, static_cast<int64_t>(st.end)});
    int64_t lo = sa + (ea - sa) * percent / 100;
    lo = std::max({lo, int64_t{0}, static_cast<int64_t>(st.start)});
    while (jc < nc && cs[jc] < lo) ++jc;
    if (jc >= nc) break;
    while (jc < nc && cs[jc] >= lo && cs[jc] <= hi) cs[jc++] = -1;
  }
  RemoveDeletedSpks(c);
  FindBursts(GetParent(c));
  DrawAllGraphs();
  SetWaitCursor(false);
}

// Removes b's spikes in a window over each burst of a: from p1 percent into the
// burst to p2 percent of the remaining span beyond its end. The two values are
// those percentages. Result: the number removed; 0 when refused.
int FilterBursts(int a, int b, int startValue, int endValue) {
  // The dialog's two values are the start and end percentages themselves: the
  // window is then the same whatever the sampling rate.
  const int64_t p1 = startValue;
  const int64_t p2 = endValue;
  const int nbSpk = GetChanNumSpikes(b);
  int32_t* bs = GetChanSpkPtr(b);
  const int na = GetChanNumBursts(a);
  const int32_t* aStarts = GetChanBstStartsPtr(a);
  const int32_t* aEnds = GetChanBstEndsPtr(a);
  if (nbSpk <= 0 || !bs || na <= 0 || !aStarts || !aEnds) {
    MessagePopup("Oops!", "No spikes in one or more channels");
    SetStatusMsg("Idle", 0, 0, 0, nullptr);
    return 0;
  }
  const AnalysisState& st = State();
  const int64_t samples = GetSamplesPerChan();
  const int64_t rangeStart = st.start;
  const int64_t rangeEnd = st.end;
  int j = 0;
  for (int i = 0; i < na; ++i) {
    const int64_t sa = aStarts[i];
    int64_t hi = std::min({static_cast<int64_t>(aEnds[i]), samples, rangeEnd});
    int64_t lo = sa + (hi - sa) * p1 / 100;
    lo = std::max({lo, int64_t{0}, rangeStart});
    hi = hi + (hi - lo) * p2 / 100;
    hi = std::min({hi, samples, rangeEnd});
    while (j < nbSpk && bs[j] < lo) ++j;
    if (j >= nbSpk) break;
    while (j < nbSpk && bs[j] >= lo && bs[j] <= hi) bs[j++] = -1;
  }
  const int removed = RemoveDeletedSpks(b);
  FindBursts(GetParent(b));
  DrawAllGraphs();
  SetWaitCursor(false);
  return removed;
}

int RemoveDeletedSpks(int slot) {
  const int n = GetChanNumSpikes(slot);
  int32_t* s = GetChanSpkPtr(slot);
  if (n <= 0 || !s) return 0;
  int out = 0;
  for (int i = 0; i < n; ++i)
    if (s[i] != -1) s[out++] = s[i];
  const int removed = n - out;
  if (removed > 0) SetChanNumSpikes(slot, out);
  return removed;
}

int AddNewSpike(int slot, int time) {
  const int n = std::max(GetChanNumSpikes(slot), 0);
  // A channel without a spike array gets one, and a full one grows, so an
  // added spike is never written beyond the array.
  if (GetChanSpkCapacity(slot) < n + 1 && EnsureChanSpkCapacity(slot, n + 1) != 1) {
    MessagePopup("Rats!!", "Error allocating spike array");
    return -1;
  }
  SetChanNumSpikes(slot, n + 1);
  int32_t* s = GetChanSpkPtr(slot);
  if (!s) return -1;
  int i = n - 1;
  while (i >= 0 && s[i] > time) {
    s[i + 1] = s[i];
    --i;
  }
  s[i + 1] = time;
  return 1;
}
