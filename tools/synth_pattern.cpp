// Reproducible rhythmic motor pattern: PD, LP and PY bursts in their usual
// phase order, IC with LP and VD with PY, drawn on the nerves that carry them.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <limits>

#include "tools/synth_abf.h"

namespace synth {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Scrambles a 64-bit value so that neighbouring inputs give unrelated outputs. The same function
// seeds and steps Rng and hashes sample and knot indices, so any index of the noise or drift can
// be computed directly without running a sequence up to it.
uint64_t Mix(uint64_t z) {
  z += 0x9E3779B97F4A7C15ULL;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// Own generator and distributions: the standard ones differ between
// libraries, and a seed must give the same recording everywhere.
class Rng {
 public:
  // The seed is mixed first, so small consecutive seeds such as 0, 1 and 2 do not start from
  // neighbouring states.
  explicit Rng(uint64_t seed) : state_(Mix(seed)) {}
  // Each call adds the same odd constant to the state and returns the mixed result. The state
  // therefore only cycles after 2^64 calls.
  uint64_t Next() { return Mix(state_ += 0x632BE59BD9B4E019ULL); }
  // Keeps the top 53 bits and scales them by 2^-53, which gives an exact grid in [0, 1) that never
  // reaches 1.
  double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
  double Uniform(double lo, double hi) { return lo + (hi - lo) * Uniform(); }
  // Box-Muller, using only the cosine output, so each call consumes exactly two uniforms. Taking
  // u1 as 1 - Uniform() keeps log away from 0.
  double Normal() {
    const double u1 = 1.0 - Uniform();  // (0, 1]
    const double u2 = Uniform();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * kPi * u2);
  }

 private:
  uint64_t state_;
};

// Near-normal value (sd 1) from a hash: the sum of four 16-bit lanes. Cheap
// enough for every sample of a long recording and addressable by index, so
// chunks render independently.
float HashNormal(uint64_t h) {
  // Each lane is uniform on 0..65535, so the sum has mean 131070 and an sd of about 37837.
  // Subtracting and dividing by these gives mean 0 and sd about 1, within about ±3.46; for example
  // h = 0 gives -131070/37837 ≈ -3.46.
  const int64_t sum = static_cast<int64_t>(h & 0xFFFF) + static_cast<int64_t>((h >> 16) & 0xFFFF) +
                      static_cast<int64_t>((h >> 32) & 0xFFFF) + static_cast<int64_t>(h >> 48);
  return static_cast<float>(static_cast<double>(sum - 131070) / 37837.0);
}

// kLvn..kMvn are 0..3 and index kNerveNames. kNoNerve marks a name that starts with none of them.
enum Nerve { kLvn, kPdn, kPyn, kMvn, kNoNerve };
// These values index kUnitNames, truth.units, the per-unit amplitude factors and the first
// kUnitCount templates, so their order must match kUnitNames and kUnitWidth.
enum UnitId { kPD, kLP, kPY, kIC, kVD, kUnitCount };

const char* const kUnitNames[kUnitCount] = {"PD", "LP", "PY", "IC", "VD"};
const char* const kNerveNames[4] = {"lvn", "pdn", "pyn", "mvn"};

// Compares only the first three characters, either all lower case or all upper case. "lvn2" and
// "LVN_a" give kLvn, while "Lvn" or any name shorter than three characters gives kNoNerve.
Nerve NerveOf(const std::string& name) {
  if (name.size() < 3) return kNoNerve;
  const std::string head = name.substr(0, 3);
  for (int k = 0; k < 4; ++k) {
    std::string upper = kNerveNames[k];
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (head == kNerveNames[k] || head == upper) return static_cast<Nerve>(k);
  }
  return kNoNerve;
}

struct UnitOnNerve {
  UnitId unit;
  float amplitude;
};

// Who shows on which nerve, and how large: LP dominates lvn, PY is smaller
// there and PD smaller still.
std::vector<UnitOnNerve> UnitsOf(Nerve nerve) {
  // A nerve that is not listed returns no units, so its channel carries only offset, noise, drift
  // and background spikes.
  switch (nerve) {
    case kLvn: return {{kLP, 1800.0f}, {kPY, 600.0f}, {kPD, 260.0f}};
    case kPdn: return {{kPD, 1400.0f}};
    case kPyn: return {{kPY, 1000.0f}};
    case kMvn: return {{kIC, 1200.0f}, {kVD, 450.0f}};
    default: return {};
  }
}

// Spike shape widths (ms scale) per unit; background units use their own.
constexpr float kUnitWidth[kUnitCount] = {1.1f, 1.0f, 0.8f, 0.9f, 1.2f};
// Background templates follow the unit templates, at indices kUnitCount to kUnitCount + 2.
constexpr float kBackgroundWidth[3] = {0.7f, 1.0f, 1.3f};
constexpr float kNoiseSd = 28.0f;       // white noise after smoothing, sample units
constexpr float kDriftSd = 45.0f;       // low-frequency wander
constexpr double kDriftKnotMs = 450.0;  // spacing of the wander's knots
constexpr double kBackgroundHz = 35.0;  // small spikes of unnamed axons
// Equals sqrt(0.25² + 0.5² + 0.25²) = sqrt(0.375). Render divides kNoiseSd by this before
// smoothing, so the smoothed noise ends up with sd kNoiseSd.
constexpr double kSmoothGain = 0.6123724356957945;  // sd of 0.25/0.5/0.25 smoothing of unit noise

// A biphasic extracellular spike, positive first, about 1.5 ms wide at
// scale 1: a sharp positive peak, a broader negative after-lobe and a small
// negative pre-lobe.
double Shape(double t_ms, double scale) {
  // A Gaussian bump with height 1 at mu.
  const auto g = [](double t, double mu, double sd) { return std::exp(-0.5 * ((t - mu) / sd) * ((t - mu) / sd)); };
  return g(t_ms, 0.0, 0.14 * scale) - 0.45 * g(t_ms, 0.38 * scale, 0.26 * scale) -
         0.12 * g(t_ms, -0.22 * scale, 0.10 * scale);
}

struct Template {
  int left = 0;              // samples before the peak
  std::vector<float> value;  // value[left] is the peak, 1.0
};

// Samples Shape from about -0.7·scale ms to +1.5·scale ms, one point per sample. For example,
// scale 1.0 at tps 0.1 ms gives 7 samples before, 15 after and 23 values. The values are then
// divided by the largest one, so an event's amp is its peak height.
Template MakeTemplate(double scale, double tps_ms) {
  const int left = static_cast<int>(std::ceil(0.7 * scale / tps_ms));
  const int right = static_cast<int>(std::ceil(1.5 * scale / tps_ms));
  std::vector<double> v;
  for (int j = -left; j <= right; ++j) v.push_back(Shape(j * tps_ms, scale));
  // Centre on the largest sample so the truth's peak index is exact.
  const auto peak = std::max_element(v.begin(), v.end());
  Template t;
  // The peak index is taken from the sampled values, not from the computed left count, so the
  // event's pos lands exactly on the sample of value 1.0.
  t.left = static_cast<int>(peak - v.begin());
  for (double x : v) t.value.push_back(static_cast<float>(x / *peak));
  return t;
}

// tmpl indexes Impl::templates: 0..kUnitCount-1 for units, then the three background shapes.
struct Event {
  int32_t pos;  // peak sample
  float amp;
  int tmpl;
};

// The keys let Render hash noise and drift for any sample index, so channels and chunks render
// independently and give the same samples however the recording is split.
struct ChannelPlan {
  uint64_t noise_key = 0;
  uint64_t drift_key = 0;
  float offset = 0;
  std::vector<Event> events;  // sorted by pos
};

}  // namespace

// Linear search that returns the first unit of that name, or nullptr when there is none.
const UnitTruth* GeneratedTruth::FindUnit(std::string_view name) const {
  for (const UnitTruth& u : units) {
    if (u.name == name) return &u;
  }
  return nullptr;
}

// A configured name wins; otherwise the first four channels take the nerve names and later ones
// take "ch<p>". Every name is cut to kNameLen. A negative channel count gives no names.
std::vector<std::string> ChannelNames(const PatternConfig& cfg) {
  std::vector<std::string> names;
  for (int p = 0; p < std::max(cfg.channels, 0); ++p) {
    std::string name = p < static_cast<int>(cfg.names.size()) ? cfg.names[static_cast<std::size_t>(p)]
                       : p < 4                                 ? kNerveNames[p]
                                                               : "ch" + std::to_string(p);
    if (name.size() > static_cast<std::size_t>(kNameLen)) name.resize(kNameLen);
    names.push_back(name);
  }
  return names;
}

namespace {

// The interval is per multiplexed value across all channels. With 4 channels it is 100/4 = 25 µs,
// so each channel is sampled every 0.1 ms.
float IntervalUs(const PatternConfig& cfg) {
  // 10 kHz per channel unless chosen.
  return cfg.sample_interval_us > 0 ? cfg.sample_interval_us
                                    : 100.0f / static_cast<float>(std::max(cfg.channels, 1));
}

}  // namespace

AbfHeader MakeHeader(const PatternConfig& cfg) {
  AbfHeader h;
  h.channel_names = ChannelNames(cfg);
  if (!cfg.identity_sequence) {
    // Without identity_sequence the sequence counts down from kMaxChannels - 1, one entry per
    // channel.
    for (int p = 0; p < cfg.channels; ++p) h.sampling_sequence.push_back(static_cast<int16_t>(kMaxChannels - 1 - p));
  }
  h.sample_interval_us = IntervalUs(cfg);
  h.file_version = cfg.file_version;
  h.format_version = cfg.format_version;
  if (cfg.format_version == 2) h.signature = "ABF2";
  h.start_date = cfg.start_date;
  h.start_time_s = cfg.start_time_s;
  h.start_millisecs = cfg.start_millisecs;
  h.comment = cfg.comment;
  return h;
}

// Every random draw happens in the constructor, in a fixed order: first the unit trains, then each
// channel's plan. A seed therefore fixes the truth, and Render afterwards uses only hashes.
struct PatternSynth::Impl {
  bool valid = false;
  float tps = 0;  // ms per sample of one channel
  GeneratedTruth truth;
  std::vector<Template> templates;  // kUnitCount unit shapes, then 3 background shapes
  std::vector<ChannelPlan> plans;
  int max_left = 0, max_right = 0;
  int32_t knot_samples = 1;

  // Returns with valid false for channels outside 1..kMaxChannels, an interval that is not
  // positive or not finite, a duration that is not positive, or a cycle period under 0.05 s. The
  // negated comparisons also reject NaN.
  explicit Impl(const PatternConfig& cfg) {
    const float interval = IntervalUs(cfg);
    if (cfg.channels < 1 || cfg.channels > kMaxChannels) return;
    if (!(interval > 0) || !std::isfinite(interval)) return;
    if (!(cfg.duration_s > 0) || !(cfg.cycle_period_s >= 0.05)) return;
    tps = interval * static_cast<float>(cfg.channels) / 1000.0f;  // float32, as the reader
    // Rounds to the nearest sample; 10 s at 0.1 ms gives 100000. All channels' values together
    // must fit in int32.
    const double samples = std::floor(cfg.duration_s * 1000.0 / tps + 0.5);
    if (samples < 1 || samples * cfg.channels > std::numeric_limits<int32_t>::max()) return;
    truth.samples_per_channel = static_cast<int32_t>(samples);
    truth.ms_per_sample = tps;
    truth.noise_sd = kNoiseSd;
    valid = true;

    for (float w : kUnitWidth) templates.push_back(MakeTemplate(w, tps));
    for (float w : kBackgroundWidth) templates.push_back(MakeTemplate(w, tps));
    for (const Template& t : templates) {
      max_left = std::max(max_left, t.left);
      max_right = std::max(max_right, static_cast<int>(t.value.size()) - 1 - t.left);
    }
    // For example, 450 ms / 0.1 ms gives a knot every 4500 samples, with at least 1.
    knot_samples = std::max<int32_t>(1, static_cast<int32_t>(kDriftKnotMs / tps));

    // Changing the order or the number of draws in GenerateUnits or PlanChannels changes every
    // recording made from a given seed.
    Rng rng(cfg.seed);
    std::array<std::vector<float>, kUnitCount> factors;  // per-spike amplitude factor
    GenerateUnits(cfg, rng, factors);
    PlanChannels(cfg, rng, factors);
  }

  // Rounds to the nearest sample: 0.01234 s at 0.1 ms gives 123.4, which becomes 123.
  int32_t ToSample(double t_s) const { return static_cast<int32_t>(std::floor(t_s * 1000.0 / tps + 0.5)); }

  // One burst of a unit: n spikes from `on` to `off` (seconds), intervals
  // lengthening through the burst, amplitudes sagging a little.
  void Burst(UnitId u, double on, double off, double rate_hz, Rng& rng, std::vector<float>& factors) {
    const double dur = off - on;
    // At least 3 spikes, so n - 1 is never 0. For example, 0.2 s at 45 Hz gives about 9 spikes,
    // give or take 10%.
    const int n = std::max(3, static_cast<int>(std::lround(dur * rate_hz * (1.0 + 0.1 * rng.Normal()))));
    const double min_isi = std::max(3.0e-3, 4.0 * tps / 1000.0);
    std::vector<double> t(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      double x = static_cast<double>(i) / (n - 1);
      // Inner spikes are jittered by up to an eighth of their spacing. The 1.15 power then
      // stretches later intervals.
      if (i > 0 && i < n - 1) x += 0.25 * (rng.Uniform() - 0.5) / (n - 1);
      t[static_cast<std::size_t>(i)] = on + dur * std::pow(std::clamp(x, 0.0, 1.0), 1.15);
    }
    std::sort(t.begin(), t.end());
    // Enforces a minimum interval of 3 ms or 4 samples, whichever is larger. This can push the
    // last spikes past `off`.
    for (std::size_t i = 1; i < t.size(); ++i) t[i] = std::max(t[i], t[i - 1] + min_isi);

    UnitTruth& ut = truth.units[u];
    const int32_t end = truth.samples_per_channel;
    bool any = false;
    // The amplitude factor is drawn before any spike is dropped, so the number of draws does not
    // depend on which spikes survive.
    for (int i = 0; i < n; ++i) {
      const double ti = t[static_cast<std::size_t>(i)];
      const double x = static_cast<double>(i) / (n - 1);
      float f = 1.0f;
      if (u == kPY) {
        f = static_cast<float>(rng.Uniform(0.8, 1.15));  // several PY cells of different sizes
      } else {
        f = static_cast<float>(1.0 + 0.04 * std::clamp(rng.Normal(), -2.5, 2.5));
      }
      f *= static_cast<float>(1.0 - 0.08 * x);
      const int32_t s = ToSample(ti);
      if (ti < 0 || s >= end) continue;
      // A spike that falls outside the recording, or that rounds onto or before the unit's last
      // kept spike, is dropped together with its factor. This keeps factors parallel to ut.spikes.
      if (!ut.spikes.empty() && s <= ut.spikes.back()) continue;  // keep strictly ascending
      // Start and end are recorded only for bursts that keep at least one spike, so burst_starts
      // and burst_ends pair up.
      if (!any) ut.burst_starts.push_back(s);
      any = true;
      ut.spikes.push_back(s);
      factors.push_back(f);
    }
    if (any) ut.burst_ends.push_back(ut.spikes.back());
  }

  void GenerateUnits(const PatternConfig& cfg, Rng& rng, std::array<std::vector<float>, kUnitCount>& factors) {
    for (int u = 0; u < kUnitCount; ++u) truth.units.push_back(UnitTruth{kUnitNames[u], {}, {}, {}});
    const double period = cfg.cycle_period_s;
    const double duration = truth.samples_per_channel * static_cast<double>(tps) / 1000.0;
    // The recording starts at a random phase, as a real one does.
    double start = -rng.Uniform() * period;
    // Normal draws are clamped to ±2.5 sd so that no phase can stray far.
    const auto n = [&rng](double sd) { return sd * std::clamp(rng.Normal(), -2.5, 2.5); };
    while (start < duration) {
      // Each cycle's length is jittered and clamped to 0.8..1.25 of the nominal period. The phases
      // below are fractions of that length.
      const double p = period * std::clamp(1.0 + n(0.06), 0.8, 1.25);
      const double pd_off = 0.20 + n(0.02);
      const double lp_on = 0.35 + n(0.025), lp_off = std::max(lp_on + 0.12, 0.60 + n(0.025));
      // The max() calls keep LP and PY at least 0.12 of a cycle long and start PY at least 0.03
      // after LP ends, whatever the jitter.
      const double py_on = std::max(lp_off + 0.03, 0.66 + n(0.02)), py_off = std::max(py_on + 0.12, 0.90 + n(0.02));
      const double ic_on = lp_on + 0.02 + n(0.006), ic_off = lp_off - 0.03 + n(0.01);
      const double vd_on = py_on + 0.04 + n(0.015), vd_off = py_off - 0.02 + n(0.015);
      // A PD onset before the recording's start is no cycle start.
      if (start >= 0 && ToSample(start) < truth.samples_per_channel) truth.cycle_starts.push_back(ToSample(start));
      Burst(kPD, start, start + pd_off * p, 45.0, rng, factors[kPD]);
      Burst(kLP, start + lp_on * p, start + lp_off * p, 40.0, rng, factors[kLP]);
      Burst(kPY, start + py_on * p, start + py_off * p, 70.0, rng, factors[kPY]);
      Burst(kIC, start + ic_on * p, start + ic_off * p, 30.0, rng, factors[kIC]);
      Burst(kVD, start + vd_on * p, start + vd_off * p, 35.0, rng, factors[kVD]);
      start += p;
    }
  }

  void PlanChannels(const PatternConfig& cfg, Rng& rng, const std::array<std::vector<float>, kUnitCount>& factors) {
    const std::vector<std::string> names = ChannelNames(cfg);
    for (int p = 0; p < cfg.channels; ++p) {
      ChannelPlan plan;
      plan.noise_key = rng.Next();
      plan.drift_key = rng.Next();
      plan.offset = static_cast<float>(15.0 * rng.Normal());
      ChannelTruth ct;
      ct.name = names[static_cast<std::size_t>(p)];
      Nerve nerve = NerveOf(ct.name);
      float gain = 1.0f;
      // With extra_copies, a channel not named after a nerve copies nerve p % 4 at 60% gain. For
      // example, channel 5 named "ch5" copies pdn.
      if (nerve == kNoNerve && cfg.extra_copies) {
        nerve = static_cast<Nerve>(p % 4);
        gain = 0.6f;
      }
      for (const UnitOnNerve& on : UnitsOf(nerve)) {
        ChannelUnit cu;
        cu.unit = on.unit;
        cu.amplitude = on.amplitude * gain;
        cu.min_peak = std::numeric_limits<float>::max();
        cu.max_peak = 0;
        const UnitTruth& ut = truth.units[on.unit];
        for (std::size_t i = 0; i < ut.spikes.size(); ++i) {
          // Every spike of a unit on this nerve becomes an event. Its height is the nerve's
          // amplitude times that spike's factor, and min_peak/max_peak record the range of
          // heights.
          const float amp = cu.amplitude * factors[on.unit][i];
          cu.min_peak = std::min(cu.min_peak, amp);
          cu.max_peak = std::max(cu.max_peak, amp);
          plan.events.push_back({ut.spikes[i], amp, on.unit});
        }
        if (ut.spikes.empty()) cu.min_peak = 0;
        ct.units.push_back(cu);
      }
      // Background: small spikes of unnamed axons, Poisson in time.
      const double rate_per_sample = kBackgroundHz * tps / 1000.0;
      double pos = 0;
      for (;;) {
        pos += -std::log(1.0 - rng.Uniform()) / rate_per_sample;
        if (pos >= truth.samples_per_channel) break;
        const float amp = static_cast<float>(rng.Uniform(1.5, 4.5)) * kNoiseSd;
        const int shape = kUnitCount + static_cast<int>(rng.Next() % 3);
        plan.events.push_back({static_cast<int32_t>(pos), amp, shape});
      }
      // Render's lower_bound relies on this ordering by pos.
      std::sort(plan.events.begin(), plan.events.end(), [](const Event& a, const Event& b) { return a.pos < b.pos; });
      plans.push_back(std::move(plan));
      truth.channels.push_back(std::move(ct));
    }
  }

  float Knot(const ChannelPlan& plan, int64_t k) const {
    // The drift value at knot k, hashed from the channel's drift key, so a chunk can find both of
    // its end knots without any earlier ones.
    return kDriftSd * HashNormal(Mix(plan.drift_key ^ static_cast<uint64_t>(k)));
  }

  void Render(int channel, int64_t first, int64_t count, int16_t* out) const {
    if (count <= 0) return;
    // A bad channel, a negative start or an invalid config fills the output with zeros.
    if (!valid || first < 0 || channel < 0 || channel >= static_cast<int>(plans.size())) {
      std::fill(out, out + count, int16_t{0});
      return;
    }
    const ChannelPlan& plan = plans[static_cast<std::size_t>(channel)];
    // Covers indices first-1 to first+count, so the 3-tap smoothing at the chunk edges uses the
    // same neighbours as an adjacent chunk or a single pass would.
    std::vector<float> white(static_cast<std::size_t>(count + 2));
    const float raw_sd = static_cast<float>(kNoiseSd / kSmoothGain);
    for (int64_t i = 0; i < count + 2; ++i) {
      white[static_cast<std::size_t>(i)] =
          raw_sd * HashNormal(Mix(plan.noise_key + static_cast<uint64_t>(first - 1 + i) * 0xD1B54A32D192ED03ULL));
    }
    std::vector<float> acc(static_cast<std::size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
      const std::size_t j = static_cast<std::size_t>(i);
      acc[j] = plan.offset + 0.25f * white[j] + 0.5f * white[j + 1] + 0.25f * white[j + 2];
    }
    // Drift: smoothstep between knots.
    for (int64_t i = 0; i < count;) {
      const int64_t s = first + i;
      const int64_t k = s / knot_samples;
      const int64_t seg_end = std::min<int64_t>((k + 1) * knot_samples - first, count);
      const float a = Knot(plan, k), b = Knot(plan, k + 1);
      for (; i < seg_end; ++i) {
        const float x = static_cast<float>(first + i - k * knot_samples) / static_cast<float>(knot_samples);
        acc[static_cast<std::size_t>(i)] += a + (b - a) * x * x * (3.0f - 2.0f * x);
      }
    }
    // Spikes overlapping the chunk.
    const int64_t last = first + count;
    // Starts at the first event whose template tail, at most max_right samples after its peak, can
    // reach the chunk. The loop ends once an event's earliest sample is at or past the chunk's
    // end.
    auto it = std::lower_bound(plan.events.begin(), plan.events.end(), first - max_right,
                               [](const Event& e, int64_t v) { return e.pos < v; });
    for (; it != plan.events.end() && it->pos - max_left < last; ++it) {
      const Template& t = templates[static_cast<std::size_t>(it->tmpl)];
      const int64_t s0 = static_cast<int64_t>(it->pos) - t.left;
      const int64_t lo = std::max<int64_t>(s0, first);
      // Each template is clipped to [first, last), so an event spanning two chunks adds its two
      // halves separately.
      const int64_t hi = std::min<int64_t>(s0 + static_cast<int64_t>(t.value.size()), last);
      for (int64_t s = lo; s < hi; ++s) {
        acc[static_cast<std::size_t>(s - first)] += it->amp * t.value[static_cast<std::size_t>(s - s0)];
      }
    }
    for (int64_t i = 0; i < count; ++i) {
      // Rounds to the nearest integer and saturates to int16, so large summed spikes clip instead
      // of wrapping.
      const float v = std::nearbyint(acc[static_cast<std::size_t>(i)]);
      out[i] = static_cast<int16_t>(std::clamp(v, -32768.0f, 32767.0f));
    }
  }
};

PatternSynth::PatternSynth(const PatternConfig& cfg) : impl_(std::make_unique<Impl>(cfg)) {}
PatternSynth::~PatternSynth() = default;
bool PatternSynth::valid() const { return impl_->valid; }
const GeneratedTruth& PatternSynth::truth() const { return impl_->truth; }
void PatternSynth::Render(int channel, int64_t first, int64_t count, int16_t* out) const {
  impl_->Render(channel, first, count, out);
}

// Renders each channel in one piece. The truth is copied even for an invalid config, and in that
// case no samples are returned.
std::vector<std::vector<int16_t>> GenerateSamples(const PatternConfig& cfg, GeneratedTruth* truth) {
  PatternSynth synth(cfg);
  if (truth) *truth = synth.truth();
  std::vector<std::vector<int16_t>> out;
  if (!synth.valid()) return out;
  const int64_t s = synth.truth().samples_per_channel;
  for (int p = 0; p < cfg.channels; ++p) {
    out.emplace_back(static_cast<std::size_t>(s));
    synth.Render(p, 0, s, out.back().data());
  }
  return out;
}

bool WriteSyntheticAbf(const std::string& path, const PatternConfig& cfg, GeneratedTruth* truth) {
  PatternSynth synth(cfg);
  if (truth) *truth = synth.truth();
  if (!synth.valid()) return false;
  const int n = cfg.channels;
  const int64_t samples = synth.truth().samples_per_channel;
  AbfStreamWriter writer;
  if (!writer.Open(path, MakeHeader(cfg), n, cfg.is_float)) return false;

  // A table of all 65536 sample values, filled once, so each chunk converts by lookup instead of
  // calling SampleToAbfFloat per value.
  std::vector<float> to_float;  // sample -> stored float, built once
  if (cfg.is_float) {
    to_float.resize(65536);
    for (int s = -32768; s <= 32767; ++s) to_float[static_cast<std::size_t>(s + 32768)] = SampleToAbfFloat(static_cast<int16_t>(s));
  }
  constexpr int64_t kChunk = 32768;
  std::vector<int16_t> one(static_cast<std::size_t>(kChunk));
  std::vector<int16_t> mux(static_cast<std::size_t>(kChunk * n));
  std::vector<float> mux_f(cfg.is_float ? mux.size() : 0);
  // Works in chunks of 32768 samples per channel, so memory stays fixed for any length. Channel p
  // of instant i goes to i·n + p, interleaving the channels as the file stores them.
  for (int64_t first = 0; first < samples; first += kChunk) {
    const int64_t count = std::min(kChunk, samples - first);
    for (int p = 0; p < n; ++p) {
      synth.Render(p, first, count, one.data());
      for (int64_t i = 0; i < count; ++i) mux[static_cast<std::size_t>(i * n + p)] = one[static_cast<std::size_t>(i)];
    }
    const std::size_t values = static_cast<std::size_t>(count * n);
    bool ok;
    if (cfg.is_float) {
      for (std::size_t k = 0; k < values; ++k) mux_f[k] = to_float[static_cast<std::size_t>(mux[k] + 32768)];
      ok = writer.Append(mux_f.data(), values);
    } else {
      ok = writer.Append(mux.data(), values);
    }
    // A failed append, a failed open or an invalid config gives false, even though the truth may
    // already have been filled. Otherwise the result of Close is returned.
    if (!ok) return false;
  }
  return writer.Close();
}

}  // namespace synth
