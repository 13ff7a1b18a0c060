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

#include "analysis/extraction_params.h"
#include "platform/paths.h"
#include "platform/runtime.h"
#include "channels/channels.h"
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

// The hot loops, compiled twice where the toolchain can pick the better one
// at run time (AVX2 or the baseline instruction set); same results either way.
// Not under ThreadSanitizer: the loader runs the choosing function before the
// sanitizer's run time is up, and its instrumentation crashes there.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__) && \
    !defined(__SANITIZE_THREAD__)
#define TARV_HOT __attribute__((target_clones("avx2", "default")))
#else
#define TARV_HOT
#endif

// sum[p] += x[p] and sumSq[p] += x[p]^2 for a window of n samples; returns
// the largest square added, so that the caller knows when 32 bits could
// overflow.
TARV_HOT uint32_t AccumulateWindow(const int16_t* x, int64_t n, int32_t* sum, uint32_t* sumSq) {
  uint32_t most = 0;
  for (int64_t p = 0; p < n; ++p) {
    const int32_t v = x[p];
    const uint32_t square = static_cast<uint32_t>(v * v);
    sum[p] += v;
    sumSq[p] += square;
    most = square > most ? square : most;
  }
  return most;
}
TARV_HOT void AccumulateWindow(const int16_t* x, int64_t n, double* sum, double* sumSq) {
  for (int64_t p = 0; p < n; ++p) {
    const double v = x[p];
    sum[p] += v;
    sumSq[p] += v * v;
  }
}

// The template subtraction in integer form (see Subtraction). 16-bit lanes
// throughout: x - floor(mean) wraps exactly as the low 16 bits of the
// truncated difference do.
TARV_HOT void SubtractInteger(int16_t* w, int64_t n, const int16_t* floorMean, const int16_t* fraction,
                              const uint16_t* keep) {
  for (int64_t j = 0; j < n; ++j) {
    const int16_t x = w[j];
    const int16_t adjust = static_cast<int16_t>((x > floorMean[j]) & fraction[j]);
    const int16_t v = static_cast<int16_t>(static_cast<uint16_t>(x) - static_cast<uint16_t>(floorMean[j]) -
                                           static_cast<uint16_t>(adjust));
    const uint16_t magnitude = static_cast<uint16_t>(v < 0 ? -static_cast<uint16_t>(v) : v);
    w[j] = magnitude < keep[j] ? int16_t{0} : v;
  }
}

// The first index in [k, end) whose sample lies in [lo, hi], or end. Blocks
// of 64, then of 16, are tested without branches first. ahead, when not
// null, holds samples needed soon (the next chunk's) at the same indices:
// they are requested from memory while this search runs rather than when the
// next chunk is copied.
TARV_HOT int64_t FindFirstIn(const int16_t* w, int64_t k, int64_t end, int16_t lo, int16_t hi,
                             const int16_t* ahead) {
  // x lies in [lo, hi] exactly when x - lo, taken as unsigned 16 bits, is at
  // most hi - lo; so a block holds one when the smallest such difference does.
  const uint16_t base = static_cast<uint16_t>(lo);
  const uint16_t range = static_cast<uint16_t>(static_cast<uint16_t>(hi) - base);
  while (k + 64 <= end) {
    const int16_t* p = w + k;
#if defined(__GNUC__) || defined(__clang__)
    if (ahead) {
      __builtin_prefetch(ahead + k);
      __builtin_prefetch(ahead + k + 32);
    }
#endif
    uint16_t least = 0xFFFF;
    for (int j = 0; j < 64; ++j) {
      const uint16_t d = static_cast<uint16_t>(static_cast<uint16_t>(p[j]) - base);
      least = d < least ? d : least;
    }
    if (least <= range) break;
    k += 64;
  }
  // The same in blocks of 16 narrows down the block that holds one.
  while (k + 16 <= end) {
    const int16_t* p = w + k;
    uint16_t least = 0xFFFF;
    for (int j = 0; j < 16; ++j) {
      const uint16_t d = static_cast<uint16_t>(static_cast<uint16_t>(p[j]) - base);
      least = d < least ? d : least;
    }
    if (least <= range) break;
    k += 16;
  }
  for (; k < end; ++k)
    if (w[k] >= lo && w[k] <= hi) return k;
  return end;
}

// One region's template as its subtraction applies it: per window position,
// the mean waveform and twice its deviation.
//
// The subtraction truncates x - mean toward zero. A mean of fewer than 2^29
// int16 samples is either an integer or at least 2^-29 away from one, so the
// double difference never rounds across an integer and the result equals an
// integer computation from floor(mean) and whether the mean has a fraction;
// likewise |v| < twoDev equals |v| < ceil(twoDev) for an integer v. The hot
// loop uses that integer form.
struct Subtraction {
  std::vector<int32_t> spikes;
  std::vector<double> mean;
  std::vector<double> twoDev;
  bool integer = false;
  std::vector<int16_t> floorMean;
  std::vector<int16_t> fraction;  // 1 when the mean is not an integer
  std::vector<uint16_t> keep;     // ceil(twoDev), at most 65535

  // w[0 .. n) are window positions pos .. pos + n.
  void Apply(int16_t* w, int64_t n, int64_t pos) const {
    if (integer) {
      SubtractInteger(w, n, floorMean.data() + pos, fraction.data() + pos, keep.data() + pos);
      return;
    }
    const double* m = mean.data() + pos;
    const double* t = twoDev.data() + pos;
    for (int64_t j = 0; j < n; ++j) {
      // Truncated toward zero; the low 16 bits are kept, as a 16-bit store does.
      const int16_t v = static_cast<int16_t>(static_cast<int32_t>(w[j] - m[j]));
      w[j] = std::abs(static_cast<int>(v)) < t[j] ? int16_t{0} : v;
    }
  }
};

// Samples searched per chunk; with its margins a chunk stays in the cache.
constexpr int64_t kChunk = 16384;

// The signal a region is searched in. Instead of a full copy of the channel it
// is kept as a description: the raw samples, masked by reference-burst
// windows (the base), with the templates of the earlier regions subtracted in
// order. Fill() produces any stretch of it, so the search runs over small
// chunks that stay in the cache.
class WorkingSignal {
 public:
  // Where the last Fill of a forward walk stopped in each list.
  struct Cursor {
    int64_t last = INT64_MIN;
    size_t interval = 0;
    std::vector<size_t> layer;
  };

  WorkingSignal(const int16_t* raw, int64_t points, int64_t a, int64_t b, int64_t width, int64_t minIsi)
      : raw_(raw), points_(points), a_(a), b_(b), width_(width), minIsi_(minIsi) {}

  // Every raw sample.
  void CopyAll() { SetMask(false, {}); }
  // Zero everywhere.
  void Clear() { SetMask(true, {}); }
  // Raw samples inside the windows of the reference's bursts and zero
  // elsewhere (rawInside), or raw samples with those windows zeroed.
  void MaskWindows(int ref, int ch, bool rawInside) { SetMask(rawInside, Windows(ref, ch)); }

  void AddSubtraction(Subtraction s) { layers_.push_back(std::move(s)); }

  const int16_t* RawData() const { return raw_; }
  // True while the signal is the raw samples themselves.
  bool IsRaw() const { return !rawInside_ && intervals_.empty() && layers_.empty(); }

  // out[0 .. to - from) := the signal over [from, to), inside [a, b). A
  // cursor walked forward makes each call cost only what it covers.
  void Fill(int64_t from, int64_t to, int16_t* out, Cursor& c) const {
    if (from < c.last || c.layer.size() != layers_.size()) {
      c.interval = static_cast<size_t>(
          std::partition_point(intervals_.begin(), intervals_.end(),
                               [&](const Interval& i) { return i.second <= from; }) -
          intervals_.begin());
      c.layer.assign(layers_.size(), 0);
      for (size_t l = 0; l < layers_.size(); ++l) {
        const std::vector<int32_t>& s = layers_[l].spikes;
        c.layer[l] = static_cast<size_t>(
            std::partition_point(s.begin(), s.end(), [&](int32_t x) { return WindowEnd(x) <= from; }) - s.begin());
      }
    }
    c.last = from;
    FillBase(from, to, out, c.interval);
    // Each sample's windows, region by region and spike by spike, in the
    // order the templates were subtracted.
    for (size_t l = 0; l < layers_.size(); ++l) {
      const Subtraction& layer = layers_[l];
      const std::vector<int32_t>& s = layer.spikes;
      size_t& i = c.layer[l];
      while (i < s.size() && WindowEnd(s[i]) <= from) ++i;
      for (size_t k = i; k < s.size(); ++k) {
        const int64_t ws = WindowStart(s[k]);
        if (ws >= to) break;
        const int64_t lo = std::max(ws, from);
        const int64_t hi = std::min(WindowEnd(s[k]), to);
        layer.Apply(out + (lo - from), hi - lo, lo - ws);
      }
    }
  }

 private:
  using Interval = std::pair<int64_t, int64_t>;  // half-open

  // The accumulation and subtraction window of a spike, cut to [a, b).
  int64_t WindowStart(int64_t s) const { return std::max(s - width_, a_); }
  int64_t WindowEnd(int64_t s) const { return std::min(s + width_ + minIsi_, b_); }

  // The base alone; interval is the walk's position in the mask.
  void FillBase(int64_t from, int64_t to, int16_t* out, size_t& interval) const {
    const size_t n = static_cast<size_t>(to - from);
    if (rawInside_)
      std::fill(out, out + n, int16_t{0});
    else
      std::memcpy(out, raw_ + from, n * sizeof(int16_t));
    while (interval < intervals_.size() && intervals_[interval].second <= from) ++interval;
    for (size_t i = interval; i < intervals_.size() && intervals_[i].first < to; ++i) {
      const int64_t lo = std::max(intervals_[i].first, from);
      const int64_t hi = std::min(intervals_[i].second, to);
      if (rawInside_)
        std::memcpy(out + (lo - from), raw_ + lo, static_cast<size_t>(hi - lo) * sizeof(int16_t));
      else
        std::fill(out + (lo - from), out + (hi - from), int16_t{0});
    }
  }

  // The windows around the reference's bursts: from Behind percent of the
  // burst's duration before its start to Ahead percent after its end, with
  // the analysed channel's margins.
  std::vector<Interval> Windows(int ref, int ch) const {
    std::vector<Interval> out;
    if (ref < 0) return out;
    const int n = GetChanNumBursts(ref);
    const int32_t* starts = GetChanBstStartsPtr(ref);
    const int32_t* ends = GetChanBstEndsPtr(ref);
    if (n <= 0 || !starts || !ends) return out;
    const int64_t ahead = GetChanAnalysisParam(ch, kAhead);
    const int64_t behind = GetChanAnalysisParam(ch, kBehind);
    for (int i = 0; i < n; ++i) {
      const int64_t s = starts[i];
      const int64_t e = ends[i];
      const int64_t lo = std::max<int64_t>(s - (e - s) * behind / 100, 0);
      const int64_t hi = std::min<int64_t>(e + (e - s) * ahead / 100, points_);
      if (lo < hi) out.emplace_back(lo, hi);
    }
    return out;
  }

  // A new base replaces the signal whole: earlier subtractions are gone.
  void SetMask(bool rawInside, std::vector<Interval> windows) {
    std::sort(windows.begin(), windows.end());
    intervals_.clear();
    for (const Interval& w : windows) {
      if (!intervals_.empty() && w.first <= intervals_.back().second)
        intervals_.back().second = std::max(intervals_.back().second, w.second);
      else
        intervals_.push_back(w);
    }
    rawInside_ = rawInside;
    layers_.clear();
  }

  const int16_t* raw_;
  int64_t points_;
  int64_t a_, b_;
  int64_t width_, minIsi_;
  bool rawInside_ = false;
  std::vector<Interval> intervals_;  // sorted, disjoint
  std::vector<Subtraction> layers_;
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

// The shared detector: finds the spikes passing the test in [a, b) of the
// signal, each the first passing sample after the previous spike's dead time,
// and averages the signal around them into the template that is subtracted
// before the next region is searched.
Subtraction Detect(RegionTest test, WorkingSignal& signal, int64_t a, int64_t b, int64_t width,
                   int64_t minIsi) {
  Subtraction out;
  if (test.Empty() || a >= b) return out;
  // A window never reaches outside [a, b), so no more positions than that are used.
  const int64_t length = std::min(minIsi + 2 * width, b - a);
  const size_t positions = static_cast<size_t>(std::max<int64_t>(length, 0));
  std::vector<double> sum(positions, 0.0);
  std::vector<double> sumSq(positions, 0.0);

  const int64_t step = minIsi + width;
  // Spikes lie at least step + 1 samples apart.
  const int64_t maxSpikes = (b - a + step) / (step + 1);
  // The double sums are exact integers while the sum of squares stays below
  // 2^53, that is for fewer than 2^23 spikes; integer sums then give the same
  // values faster. Partial sums of at most 65535 spikes fit 32 bits, and
  // partial sums of squares do while the largest squares added, summed, leave
  // room for one more square (at most 2^30).
  const bool integerSums = maxSpikes < (int64_t{1} << 23);
  std::vector<int32_t> partial(integerSums ? positions : 0, 0);
  std::vector<uint32_t> partialSq(integerSums ? positions : 0, 0);
  std::vector<int64_t> total(integerSums ? positions : 0, 0);
  std::vector<uint64_t> squares(integerSums ? positions : 0, 0);
  int sincePartial = 0;
  uint64_t squareBound = 0;  // no partial square sum exceeds this
  constexpr uint64_t kSquareRoom = 0xFFFFFFFFull - (uint64_t{1} << 30);
  const auto flushPartial = [&] {
    for (size_t p = 0; p < partial.size(); ++p) {
      total[p] += partial[p];
      squares[p] += partialSq[p];
      partial[p] = 0;
      partialSq[p] = 0;
    }
    sincePartial = 0;
    squareBound = 0;
  };

  out.spikes.reserve(static_cast<size_t>(maxSpikes));
  // The signal is produced a chunk at a time, with the margins that the
  // windows of spikes near the chunk's edges reach into.
  const int64_t margin = width + minIsi;
  const int64_t chunkSize = std::max(kChunk, 4 * margin);
  const bool raw = signal.IsRaw();
  std::vector<int16_t> chunk;
  WorkingSignal::Cursor cursor;
  const int16_t lo = test.lo;
  const int16_t hi = test.hi;
  int64_t k = a;
  while (k < b) {
    const int64_t c1 = std::min(k + chunkSize, b);
    const int64_t from0 = std::max(k - margin, a);
    const int64_t to0 = std::min(c1 + margin, b);
    const int16_t* view;  // view[j - from0] is sample j
    // The samples a chunk further on (the next chunk's), while they lie
    // inside the channel.
    const int16_t* ahead = c1 + chunkSize + 64 <= b ? signal.RawData() + from0 + chunkSize : nullptr;
    if (raw) {
      view = signal.RawData() + from0;
    } else {
      chunk.resize(static_cast<size_t>(to0 - from0));
      signal.Fill(from0, to0, chunk.data(), cursor);
      view = chunk.data();
    }
    while (k < c1) {
      k = FindFirstIn(view, k - from0, c1 - from0, lo, hi, ahead) + from0;
      if (k >= c1) break;
      out.spikes.push_back(static_cast<int32_t>(k));
      const int64_t from = std::max(k - width, a);
      const int64_t to = std::min(k + width + minIsi, b);
      if (integerSums) {
        squareBound += AccumulateWindow(view + (from - from0), to - from, partial.data(), partialSq.data());
        if (++sincePartial == 65535 || squareBound > kSquareRoom) flushPartial();
      } else {
        AccumulateWindow(view + (from - from0), to - from, sum.data(), sumSq.data());
      }
      k += step;
      k += 1;
    }
  }
  if (out.spikes.empty()) return out;
  if (integerSums) {
    flushPartial();
    for (size_t p = 0; p < positions; ++p) {
      sum[p] = static_cast<double>(total[p]);
      sumSq[p] = static_cast<double>(squares[p]);
    }
  }

  const double count = static_cast<double>(out.spikes.size());
  out.integer = out.spikes.size() < (size_t{1} << 29);
  out.mean.resize(sum.size());
  out.twoDev.resize(sum.size());
  if (out.integer) {
    out.floorMean.resize(sum.size());
    out.fraction.resize(sum.size());
    out.keep.resize(sum.size());
  }
  for (size_t p = 0; p < sum.size(); ++p) {
    const double mean = sum[p] / count;
    const double msq = sumSq[p] / count;
    double dev = 0.0;
    if (mean > 0 && sumSq[p] > 0 && mean * mean <= msq) dev = std::sqrt(msq - mean * mean);
    out.mean[p] = mean;
    out.twoDev[p] = 2 * dev;
    if (out.integer) {
      const double f = std::floor(mean);
      out.floorMean[p] = static_cast<int16_t>(f);  // a mean of int16 samples
      out.fraction[p] = mean != f ? 1 : 0;
      // |v| is at most 32768, so any larger bound acts alike.
      out.keep[p] = static_cast<uint16_t>(std::min(std::ceil(out.twoDev[p]), 65535.0));
    }
  }
  return out;
}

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
  // The search never reads outside the channel's samples, whatever X1 and X2 say.
  const int64_t a = std::clamp<int64_t>(st.start, 0, points);
  const int64_t b = std::clamp<int64_t>(st.end, a, points);

  // Spike width and dead time come from the channel's parameters, which
  // become the current ones below. Negative values (only from a damaged
  // settings file) would make the search step backwards, so they count as 0.
  const int64_t width = std::max(MsToSamples(GetChanAnalysisParam(ch, kIdealSpikeWidth)), 0);
  const int64_t minIsi = std::max(MsToSamples(GetChanAnalysisParam(ch, kMinISI)), 0);
  const std::string name = GetChanName(ch);
  const bool mvn = IsMvn(name);
  const bool pyn = IsPyn(name);
  const bool lvn = IsLvn(name);
  const int ic = GetIC(ch);
  const int vd = GetVD(ch);

  // Masking by name: mvn inside or outside the lvn bursts, pyn inside the pdn
  // bursts (or those of the lvn channel's second child).
  WorkingSignal signal(raw, points, a, b, width, minIsi);
  bool masked = false;
  if (mvn || pyn) signal.Clear();
  if (mvn) {
    if (ic == 1) {
      const int ref = LvnReference();
      signal.MaskWindows(ref, ch, true);
      if (ref >= 0) masked = true;
    } else if (vd == 1) {
      signal.CopyAll();
      masked = true;
      signal.MaskWindows(LvnReference(), ch, false);
    }
  } else if (pyn) {
    if (vd == 1) {
      const int ref = PdnReference();
      if (ref >= 0) {
        signal.MaskWindows(ref, ch, true);
        masked = true;
      } else {
        const int ref2 = SecondLvnReference();
        signal.MaskWindows(ref2, ch, true);
        if (ref2 >= 0) masked = true;
      }
    }
  }
  if (!masked) signal.CopyAll();

  for (int p = 0; p < kNumCurParams; ++p) st.params[static_cast<size_t>(p)] = GetChanAnalysisParam(ch, p);

  SetStatusMsg(Text("Finding Spikes for Chan %d", ch), 1, GetSamplesPerChan(), 0, nullptr);

  const int numRegions = GetNumRegions(ch);
  for (int r = 0; r < numRegions; ++r) {
    SetStatusMsg(nullptr, 1, 0, -1, Text("Threshold %d", r).c_str());
    const int region = GetRegion(ch, r);
    std::vector<int32_t> spikes;
    try {
      Subtraction found = Detect(RegionTestFor(ch, region), signal, a, b, width, minIsi);
      spikes = found.spikes;
      if (!spikes.empty()) signal.AddSubtraction(std::move(found));
      if (region == 1 && lvn) {
        st.subLvn.assign(static_cast<size_t>(b - a), 0);
        WorkingSignal::Cursor cursor;
        if (b > a) signal.Fill(a, b, st.subLvn.data(), cursor);
        st.subLvnStart = static_cast<int>(a);
        st.subLvnEnd = static_cast<int>(b);
      }
    } catch (const std::bad_alloc&) {
      SetWaitCursor(false);
      MessagePopup("Error", "Error allocating temporary arrays for extraction");
      return -1;
    }
    const int n = static_cast<int>(spikes.size());
    ProcessDrawEvents();

    const int child = AllocSpkChannel(ch, n);
    if (child >= 0) {
      int32_t* dst = GetChanSpkPtr(child);
      if (dst && n > 0) std::copy(spikes.begin(), spikes.end(), dst);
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
      signal.MaskWindows(LvnReference(), ch, false);
    } else if (pyn) {
      if (child >= 0) {
        SetIC(child, 0);
        SetVD(child, 0);
      }
      if (ic == 1 && vd == 1) {
        const int ref = PdnReference();
        signal.MaskWindows(ref >= 0 ? ref : SecondLvnReference(), ch, false);
      }
    }
  }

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
// start of the next burst of b; then redoes c's bursts. The caller redraws.
bool DeleteBurst(int a, int b, int c) {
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
