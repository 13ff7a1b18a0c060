#include "platform/status_line.h"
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

#include "analysis/bursts.h"
#include "analysis/detect.h"
#include "analysis/edit_history.h"
#include "analysis/extraction_params.h"
#include "analysis/spike_setup.h"
#include "platform/paths.h"
#include "platform/runtime.h"
#include "channels/channels.h"
#include "files/abf_file.h"

namespace {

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

std::string Text(const char* format, int a) { return paths::Format(format, a); }

}  // namespace

void ResetAnalysisModule() { State() = AnalysisState{}; }
void InitAnalysisModule() { State().initialised = 1; }

double GetX1() { return State().x1; }
double GetX2() { return State().x2; }
void SetX1(double seconds) { State().x1 = seconds; }
void SetX2(double seconds) { State().x2 = seconds; }

bool CheckAnalysisRange() {
  const double x1 = State().x1, x2 = State().x2;
  if (x1 < x2) return true;
  MessagePopup("Notice", paths::Format("The analysis range is empty: X1 (%.3f s) must lie "
                                       "below X2 (%.3f s).",
                                       x1, x2));
  return false;
}

int GetAnalysisStart() { return State().start; }
int GetAnalysisEnd() { return State().end; }
int GetCurAnalysisParam(int number) {
  if (number < 0 || number >= kNumCurParams) return -1;
  return CurParam(number);
}

const std::vector<int16_t>& GetSubLvn() { return State().subLvn; }
int GetSubLvnStart() { return State().subLvnStart; }
int GetSubLvnEnd() { return State().subLvnEnd; }

namespace {

// The burst windows that mask a channel come from one reference, chosen by
// the channel's name and its IC and VD flags: mvn inside (IC) or outside (VD)
// the lvn bursts, pyn inside the pdn bursts (or those of the lvn channel's
// second child); where the next region is masked again, outside them.
void SetMasking(int ch, const SpikeSettings& settings, SpikeParams& p) {
  const std::string name = GetChanName(ch);
  const bool mvn = IsMvn(name);
  const bool pyn = IsPyn(name);
  const int ic = settings.params[kICChecked];
  const int vd = settings.params[kVDChecked];
  int ref = -1;
  if (mvn) {
    ref = LvnReference();
    if (ic == 1)
      p.firstMask = ref >= 0 ? BurstMask::Inside : BurstMask::None;
    else if (vd == 1)
      p.firstMask = BurstMask::Outside;
    p.remask = vd == 1;
  } else if (pyn) {
    ref = PdnReference();
    if (ref < 0) ref = SecondLvnReference();
    if (vd == 1 && ref >= 0) p.firstMask = BurstMask::Inside;
    p.remask = ic == 1 && vd == 1;
  }
  const int32_t* starts = ref >= 0 ? GetChanBstStartsPtr(ref) : nullptr;
  const int32_t* ends = ref >= 0 ? GetChanBstEndsPtr(ref) : nullptr;
  const int n = ref >= 0 ? GetChanNumBursts(ref) : 0;
  if (starts && ends && n > 0) {
    p.refStarts = {starts, static_cast<size_t>(n)};
    p.refEnds = {ends, static_cast<size_t>(n)};
  }
  p.ahead = settings.params[kAhead];
  p.behind = settings.params[kBehind];
}

// Stores each region's spikes as a new spike child of the raw channel while
// the search goes on, as the status line tells.
class StoreSpikeChildren : public SpikeProgress {
 public:
  StoreSpikeChildren(int ch, const std::vector<int>& regions, bool clearFlags)
      : ch_(ch), regions_(regions), clearFlags_(clearFlags) {}

  void Starting(size_t index) override {
    SetStatusMsg(nullptr, 1, 0, -1, Text("Threshold %d", static_cast<int>(index)).c_str());
  }

  void Found(size_t index, const std::vector<int32_t>& spikes) override {
    const int region = regions_[index];
    const int n = static_cast<int>(spikes.size());
    ProcessDrawEvents();
    const int child = AllocSpkChannel(ch_, n);
    if (child >= 0) {
      int32_t* dst = GetChanSpkPtr(child);
      if (dst && n > 0) std::copy(spikes.begin(), spikes.end(), dst);
      CopyChanAnalysisParams(ch_, child);
      if (region == 1) SetChanAnalysisParam(child, kMinSpikes, GetMinSpikes());
      if (region == 2) SetChanAnalysisParam(child, kMinSpikes, GetMinSpikes1());
      if (region == 3) SetChanAnalysisParam(child, kMinSpikes, GetMinSpikes2());
      // A child searched in a masked signal is not masked itself.
      if (clearFlags_) {
        SetIC(child, 0);
        SetVD(child, 0);
      }
    }
  }

 private:
  int ch_;
  const std::vector<int>& regions_;
  bool clearFlags_;
};

}  // namespace

SpikeSettings StoredSpikeSettings(int ch) {
  SpikeSettings s;
  const int numRegions = GetNumRegions(ch);
  for (int r = 0; r < numRegions; ++r) s.regions.push_back(GetRegion(ch, r));
  for (int i = 0; i < 3; ++i) s.thresholds[static_cast<size_t>(i)] = GetThresh(ch, i);
  s.numThresh = GetNumThresh(ch);
  for (int p = 0; p < kNumAnalysisParams; ++p) s.params[static_cast<size_t>(p)] = GetChanAnalysisParam(ch, p);
  return s;
}

SpikeSearch BuildSpikeSearch(int ch, const SpikeSettings& settings, int64_t start, int64_t end) {
  SpikeSearch search;
  SpikeParams& params = search.params;
  // The search never reads outside the channel's samples, whatever X1 and X2 say.
  params.start = start;
  params.end = end;
  // Negative widths (only from a damaged settings file) would make the
  // search step backwards, so they count as 0.
  params.width = std::max(MsToSamples(settings.params[kIdealSpikeWidth]), 0);
  params.minIsi = std::max(MsToSamples(settings.params[kMinISI]), 0);
  params.regions = settings.regions;
  params.thresholds = settings.thresholds;
  params.numThresh = settings.numThresh;
  SetMasking(ch, settings, params);
  const std::string name = GetChanName(ch);
  if (IsLvn(name)) params.keepRegion = 1;
  search.clearFlags = (IsMvn(name) && settings.params[kVDChecked] == 1) || IsPyn(name);
  search.filterWidth = MsToSamples(settings.params[kIdealSpikeWidth]);
  search.filterMinIsi = MsToSamples(settings.params[kMinISI]);
  search.lastSample = static_cast<int64_t>(GetSamplesPerChan()) - 1;
  return search;
}

void MarkNearSpikes(std::span<const int32_t> fs, std::span<int32_t> ts, int64_t w, int64_t m,
                    int64_t last) {
  const size_t nt = ts.size();
  size_t j = 0;
  for (const int32_t f : fs) {
    const int64_t s = f;
    const int64_t lo = std::max<int64_t>(s + m - w, 0);
    const int64_t hi = std::min<int64_t>(s + m + w, last);
    while (j < nt && ts[j] < lo) ++j;
    if (j >= nt) break;
    while (j < nt && ts[j] >= lo && ts[j] <= hi) ts[j++] = -1;
  }
}

std::vector<std::array<int, 2>> RegionFilterPairs(int numRegions) {
  std::vector<std::array<int, 2>> pairs;
  for (int i = 0; i + 1 < numRegions; ++i) pairs.push_back({i, i + 1});
  if (numRegions == 3) pairs.push_back({0, 2});
  return pairs;
}

void FilterRegionSpikes(std::vector<std::vector<int32_t>>& spikes, const SpikeSearch& search) {
  for (const auto& [a, b] : RegionFilterPairs(static_cast<int>(spikes.size()))) {
    std::vector<int32_t>& target = spikes[static_cast<size_t>(b)];
    // An empty list on either side leaves the target as it is.
    if (spikes[static_cast<size_t>(a)].empty() || target.empty()) continue;
    MarkNearSpikes(spikes[static_cast<size_t>(a)], target, search.filterWidth, search.filterMinIsi,
                   search.lastSample);
    std::erase(target, -1);
  }
}

int FindSpikes(int ch) {
  AnalysisState& st = State();
  if (st.initialised == 0) {
    MessagePopup("Internal Error", "Analysis module not initialized");
    return -1;
  }
  ComputeAnalysisRange();
  SetWaitCursor(true);

  const int16_t* raw = GetChanRawDataPtr(ch);
  const int64_t points = raw ? std::max(GetChanNumPoints(ch), 0) : 0;
  const SpikeSearch search = BuildSpikeSearch(ch, StoredSpikeSettings(ch), st.start, st.end);
  const SpikeParams& params = search.params;
  const int numRegions = static_cast<int>(params.regions.size());
  const bool clearFlags = search.clearFlags;

  for (int p = 0; p < kNumCurParams; ++p) st.params[static_cast<size_t>(p)] = GetChanAnalysisParam(ch, p);

  SetStatusMsg(paths::Format("Finding Spikes for %s", UnitName(ch).c_str()), 1, GetSamplesPerChan(), 0, nullptr);

  StoreSpikeChildren store(ch, params.regions, clearFlags);
  SpikeResult found;
  try {
    found = DetectSpikes({raw, static_cast<size_t>(points)}, params, &store);
  } catch (const std::bad_alloc&) {
    SetWaitCursor(false);
    MessagePopup("Error", "Error allocating temporary arrays for extraction");
    return -1;
  }
  if (found.kept) {
    st.subLvn = std::move(found.keptSignal);
    st.subLvnStart = static_cast<int>(found.keptStart);
    st.subLvnEnd = static_cast<int>(found.keptEnd);
  }

  SetStatusMsg(nullptr, 1, 0, -1, " ");

  for (const auto& [a, b] : RegionFilterPairs(numRegions)) InterChannelFilter(GetChild(ch, a), GetChild(ch, b));

  SetStatusMsg("Idle", 0, 0, 0, nullptr);
  SetWaitCursor(false);
  return 1;
}

int FindBursts(int ch) {
  AnalysisState& st = State();
  if (st.initialised == 0) {
    MessagePopup("Internal Error", "Analysis module not initialized");
    return -1;
  }
  ComputeAnalysisRange();
  SetStatusMsg(paths::Format("Finding Bursts for %s", UnitName(ch).c_str()), 0, 0, 0, nullptr);
  SetWaitCursor(true);

  const int numChildren = GetNumChildren(ch);
  for (int j = 0; j < numChildren; ++j) {
    const int c = GetChild(ch, j);
    const int n = GetChanNumSpikes(c);
    const int32_t* t = GetChanSpkPtr(c);
    if (n <= 0 || !t) continue;

    for (int p = 0; p <= kIdealSpikeWidth; ++p) st.params[static_cast<size_t>(p)] = GetChanAnalysisParam(c, p);
    BurstParams params;
    params.start = st.start;
    params.end = st.end;
    params.minBD = MsToSamples(CurParam(kMinBD));
    params.maxIsi = MsToSamples(CurParam(kMaxISI));
    params.minSpikes = CurParam(kMinSpikes);
    // The raw channel's values go into the settings file; with one child they
    // are that child's.
    if (numChildren == 1) CopyChanAnalysisParams(c, ch);

    const BurstResult found = FindBurstsIn({t, static_cast<size_t>(n)}, params);
    const int bursts = static_cast<int>(found.starts.size());
    if (AllocBstArrays(c, bursts) == 1 && bursts > 0) {
      std::copy(found.starts.begin(), found.starts.end(), GetChanBstStartsPtr(c));
      std::copy(found.ends.begin(), found.ends.end(), GetChanBstEndsPtr(c));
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
  MarkNearSpikes({fs, static_cast<size_t>(nf)}, {ts, static_cast<size_t>(nt)}, w, m, last);
  const int removed = RemoveDeletedSpks(t);
  SetStatusMsg("Idle", 0, 0, 0, nullptr);
  return removed;
}

// Removes c's spikes from PercentageOff percent into each burst of a up to the
// start of the next burst of b; then redoes c's bursts. The caller redraws.
bool DeleteBurst(int a, int b, int c) {
  history::Scope step("Delete Burst");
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
    return false;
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
  if (RemoveDeletedSpks(c) > 0) SetChanFiltered(c, 1);
  FindBursts(GetParent(c));
  SetWaitCursor(false);
  return true;
}

// Removes b's spikes in a window over each burst of a: from p1 percent into the
// burst to p2 percent of the remaining span beyond its end. The two values are
// those percentages. Result: the number removed; 0 when refused.
int FilterBursts(int a, int b, int startValue, int endValue, bool* redone) {
  if (redone) *redone = false;
  history::Scope step("Filter Bursts");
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
  if (removed > 0) SetChanFiltered(b, 1);
  FindBursts(GetParent(b));
  SetWaitCursor(false);
  if (redone) *redone = true;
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
