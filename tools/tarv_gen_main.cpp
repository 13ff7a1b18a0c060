// tarv-gen: writes a synthetic ABF recording (version 1 or 2) of the rhythmic motor pattern.
#include <algorithm>
#include <charconv>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/synth_abf.h"

namespace {

// Options that take a value in the next argument; main checks membership here before consuming
// anything, so an unknown option never swallows the argument after it.
const std::string_view kValueOptions[] = {"--out",  "--truth", "--channels", "--names", "--interval-us",
                                         "--duration", "--period", "--version", "--date", "--time",
                                         "--msec", "--comment", "--seed", "--extra"};

// Printed by --help to stdout with exit status 0, unlike errors, which go to stderr.
const char kUsage[] =
    "usage: tarv-gen [options] --out FILE\n"
    "Writes a synthetic ABF recording (version 1, or 2 with --abf2) of a rhythmic\n"
    "motor pattern.\n"
    "\n"
    "  --out FILE          recording to write (required)\n"
    "  --channels N        number of channels, 1..16 (default 4, or the number of --names)\n"
    "  --names a,b,c       channel names (default lvn,pdn,pyn,mvn,ch4,ch5,...);\n"
    "                      names beginning with lvn/pdn/pyn/mvn carry that nerve's units\n"
    "  --interval-us X     sample interval per multiplexed value in microseconds\n"
    "                      (default 100/N, that is 10 kHz per channel)\n"
    "  --duration SEC      length in seconds (default 10)\n"
    "  --float             store float32 values (sample / 3000) instead of int16\n"
    "  --abf2              write an ABF version 2 file (\"ABF2\" sections) of the\n"
    "                      same samples instead of version 1\n"
    "  --version V         file version, e.g. 1.7 or 1.8 (default 1.8)\n"
    "  --date YYYYMMDD     start date (default 20240115)\n"
    "  --time SEC          start time in seconds after midnight (default 36000)\n"
    "  --msec MS           milliseconds of the start time (default 0)\n"
    "  --comment TEXT      file comment (default \"synthetic recording\")\n"
    "  --seed N            seed of the pattern (default 1)\n"
    "  --period SEC        mean cycle period (default 1)\n"
    "  --extra noise|copy  content of channels without a nerve name (default copy)\n"
    "  --identity-seq      store the identity sampling sequence (default 15,14,...)\n"
    "  --truth FILE        also write the ground truth: one line per spike,\n"
    "                      \"unit sample\", then \"burst unit start end\" lines\n"
    "  --help              show this text\n";

// Succeeds only if the whole string is one base-10 integer that fits in long long: from_chars
// rejects a leading '+' or whitespace, accepts a leading '-', and reports out-of-range values as
// an error, so "12x", " 5" and "99999999999999999999" all fail.
bool ParseInt(const std::string& s, long long& out) {
  const char* b = s.data();
  const char* e = b + s.size();
  auto [p, ec] = std::from_chars(b, e, out);
  return ec == std::errc() && p == e;
}

// The empty check matters because strtod on "" leaves end at the start, which would equal c_str()
// + size() and pass.
bool ParseDouble(const std::string& s, double& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  // Trailing text fails, but strtod skips leading whitespace and accepts forms such as "inf",
  // "nan" and hex floats, so callers that need a finite range test d themselves.
  return end == s.c_str() + s.size();
}

// Keeps empty fields: "a,,b" gives {"a","","b"}, "a," gives {"a",""}, and "" gives one empty name,
// never an empty vector.
std::vector<std::string> Split(const std::string& s) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : s) {
    if (c == ',') {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  parts.push_back(cur);
  return parts;
}

// Returns 2 so main can return it directly as the exit status for every usage or write error.
int Fail(const std::string& msg) {
  std::fprintf(stderr, "tarv-gen: %s\n", msg.c_str());
  return 2;
}

bool WriteTruth(const std::string& path, const synth::GeneratedTruth& truth) {
  std::ofstream out(path);
  if (!out) return false;
  // A '#' header line comes first, then every spike of each unit in unit order, then all burst
  // lines.
  out << "# samples_per_channel " << truth.samples_per_channel << " ms_per_sample " << truth.ms_per_sample << "\n";
  for (const auto& u : truth.units) {
    for (int32_t s : u.spikes) out << u.name << ' ' << s << '\n';
  }
  for (const auto& u : truth.units) {
    // Indexes burst_ends by the size of burst_starts, so the two vectors of a unit must have equal
    // length.
    for (std::size_t i = 0; i < u.burst_starts.size(); ++i) {
      out << "burst " << u.name << ' ' << u.burst_starts[i] << ' ' << u.burst_ends[i] << '\n';
    }
  }
  // Closing flushes the buffer, so the fail check also catches errors that happen only when the
  // data reaches the file.
  out.close();
  return !out.fail();
}

}  // namespace

int main(int argc, char** argv) {
  synth::PatternConfig cfg;
  std::string out_path, truth_path;
  bool channels_given = false;
  std::vector<std::string> args(argv + 1, argv + argc);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Advances i past the value so the loop does not read it as an option; whatever follows is
    // taken verbatim, so "--out --float" names the output file "--float".
    const auto value = [&](std::string& v) {
      if (i + 1 >= args.size()) return false;
      v = args[++i];
      return true;
    };
    std::string v;
    long long n = 0;
    double d = 0;
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--float") {
      cfg.is_float = true;
    } else if (a == "--abf2") {
      cfg.format_version = 2;
    } else if (a == "--identity-seq") {
      cfg.identity_sequence = true;
    } else if (std::find(std::begin(kValueOptions), std::end(kValueOptions), a) == std::end(kValueOptions)) {
      return Fail("unknown argument " + a + " (see --help)");
    } else if (!value(v)) {
      return Fail("missing value for " + a);
    } else if (a == "--out") {
      out_path = v;
    } else if (a == "--truth") {
      truth_path = v;
    } else if (a == "--channels") {
      if (!ParseInt(v, n) || n < 1 || n > synth::kMaxChannels) return Fail("--channels must be 1..16");
      cfg.channels = static_cast<int>(n);
      channels_given = true;
    } else if (a == "--names") {
      cfg.names = Split(v);
      if (cfg.names.size() > static_cast<std::size_t>(synth::kMaxChannels)) return Fail("at most 16 names");
    } else if (a == "--interval-us") {
      // Written as !(d > 0) so a NaN, which fails every comparison, is rejected too.
      if (!ParseDouble(v, d) || !(d > 0)) return Fail("--interval-us must be positive");
      cfg.sample_interval_us = static_cast<float>(d);
    } else if (a == "--duration") {
      if (!ParseDouble(v, d) || !(d > 0)) return Fail("--duration must be positive");
      cfg.duration_s = d;
    } else if (a == "--period") {
      if (!ParseDouble(v, d) || !(d >= 0.05)) return Fail("--period must be at least 0.05");
      cfg.cycle_period_s = d;
    } else if (a == "--version") {
      if (!ParseDouble(v, d)) return Fail("--version needs a number such as 1.8");
      cfg.file_version = static_cast<float>(d);
    } else if (a == "--date") {
      if (!ParseInt(v, n)) return Fail("--date needs YYYYMMDD");
      cfg.start_date = static_cast<int32_t>(n);
    } else if (a == "--time") {
      if (!ParseInt(v, n)) return Fail("--time needs seconds");
      cfg.start_time_s = static_cast<int32_t>(n);
    } else if (a == "--msec") {
      // 32767 is the largest int16_t, so the cast below cannot wrap.
      if (!ParseInt(v, n) || n < 0 || n > 32767) return Fail("--msec needs 0..32767");
      cfg.start_millisecs = static_cast<int16_t>(n);
    } else if (a == "--comment") {
      cfg.comment = v;
    } else if (a == "--seed") {
      if (!ParseInt(v, n)) return Fail("--seed needs an integer");
      // A negative seed wraps in the cast, e.g. -1 becomes 2^64-1.
      cfg.seed = static_cast<uint64_t>(n);
    } else if (a == "--extra") {
      if (v != "noise" && v != "copy") return Fail("--extra is noise or copy");
      // Any value other than "copy" reaching this line is "noise", which clears the flag.
      cfg.extra_copies = v == "copy";
    }
  }
  if (out_path.empty()) return Fail("--out FILE is required (see --help)");
  // Resolved after the loop so --names and --channels work in either order: --names lvn,pdn alone
  // gives 2 channels, while an explicit --channels keeps its value and may exceed the name count
  // but not fall below it.
  if (!cfg.names.empty()) {
    if (!channels_given) cfg.channels = static_cast<int>(cfg.names.size());
    if (cfg.names.size() > static_cast<std::size_t>(cfg.channels)) return Fail("more names than channels");
  }

  synth::GeneratedTruth truth;
  if (!synth::WriteSyntheticAbf(out_path, cfg, &truth)) {
    // A zero samples_per_channel after failure is read as rejected parameters; otherwise the
    // failure is reported as a write error.
    return Fail(truth.samples_per_channel == 0 ? "parameters give no valid recording" : "cannot write " + out_path);
  }
  // The truth file is written only after the recording succeeded, so a failure here exits with 2
  // while the recording stays on disk.
  if (!truth_path.empty() && !WriteTruth(truth_path, truth)) return Fail("cannot write " + truth_path);
  // The summary goes to stdout only on full success.
  std::printf("%s: %d channels, %d samples each, %g ms per sample\n", out_path.c_str(), cfg.channels,
              truth.samples_per_channel, static_cast<double>(truth.ms_per_sample));
  return 0;
}
