// SCP, text and spike-file writers over the synthetic pattern.
#include "tools/synth_formats.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace synth {

namespace {

// Writes little-endian byte by byte, whatever the host order. The conversion to unsigned makes the
// shifts defined for negative values: int16 -2 becomes 0xFFFE, giving the bytes FE FF. Each byte
// past the buffer end is dropped on its own.
template <typename T>
void PutLE(std::vector<char>& buf, int offset, T value) {
  using U = std::make_unsigned_t<T>;
  const U v = static_cast<U>(value);
  for (std::size_t i = 0; i < sizeof(T); ++i)
    if (offset + static_cast<int>(i) < static_cast<int>(buf.size()))
      buf[static_cast<std::size_t>(offset) + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

// Multiplies in 64 bits and saturates to int16. Examples: 20000 with divisor 2 gives 32767, -20000
// gives -32768, and divisor 1 leaves the sample unchanged.
int16_t Stored(int16_t sample, int32_t divisor) {
  const int64_t v = static_cast<int64_t>(sample) * divisor;
  return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767));
}

// Streams samples of the pattern, multiplexed, to a binary file.
bool StreamScpData(std::ofstream& out, const PatternSynth& synth, int n, int64_t samples,
                   const std::vector<int32_t>& divisors) {
  constexpr int64_t kChunk = 32768;
  std::vector<int16_t> one(static_cast<std::size_t>(kChunk));
  // One chunk for every position, 2 bytes per value.
  std::vector<char> bytes(static_cast<std::size_t>(kChunk * n * 2));
  for (int64_t first = 0; first < samples; first += kChunk) {
    const int64_t count = std::min(kChunk, samples - first);
    for (int p = 0; p < n; ++p) {
      // Each position is rendered separately and then interleaved. The synth gives the same
      // samples however the range is cut.
      synth.Render(p, first, count, one.data());
      const int32_t d = divisors[static_cast<std::size_t>(p)];
      for (int64_t i = 0; i < count; ++i) {
        const uint16_t v = static_cast<uint16_t>(Stored(one[static_cast<std::size_t>(i)], d));
        // Sample i of position p is value i·n+p. With n=4, i=2 and p=1 that is value 9, in bytes
        // 18 and 19, low byte first.
        const std::size_t at = static_cast<std::size_t>((i * n + p) * 2);
        bytes[at] = static_cast<char>(v & 0xff);
        bytes[at + 1] = static_cast<char>(v >> 8);
      }
    }
    // For the last chunk, only its count·n values are written.
    out.write(bytes.data(), static_cast<std::streamsize>(count * n * 2));
    if (!out) return false;
  }
  return true;
}

ScpHeader ScpHeaderFor(const PatternConfig& cfg, int version, float ms_per_sample, int32_t divisor) {
  ScpHeader h;
  h.version = version;
  // The rate comes from milliseconds per sample: 0.1 ms gives 10000 Hz after lround.
  h.rate_hz = static_cast<int32_t>(std::lround(1000.0 / ms_per_sample));
  // The date is packed as year·10000 + month·100 + day. The time of day, in seconds, is split the
  // same way: 36000 gives 10:00:00.
  h.year = cfg.start_date / 10000;
  h.month = cfg.start_date / 100 % 100;
  h.day = cfg.start_date % 100;
  h.hour = cfg.start_time_s / 3600;
  h.minute = cfg.start_time_s / 60 % 60;
  h.second = cfg.start_time_s % 60;
  h.comment = cfg.comment;
  h.names = ChannelNames(cfg);
  // Every channel gets the same divisor.
  h.divisors.assign(static_cast<std::size_t>(cfg.channels), divisor);
  return h;
}

}  // namespace

int ScpTextStart(int version) {
  // The text area starts at 224 from version 734, at 144 for 731..733, and at 128 before that.
  if (version >= 734) return 224;
  if (version >= 731) return 144;
  return 128;
}

std::vector<char> BuildScpHeader(const ScpHeader& h, int channels, int64_t total_values) {
  if (channels < 1 || channels > kMaxChannels) return {};
  const int text = ScpTextStart(h.version);
  // The per-channel name-length table must end before the text area. An older version, with an
  // earlier text start, holds fewer channels, and too many channels give an empty header.
  if (kScpOffNameLens + 4 * channels > text) return {};
  int64_t text_len = static_cast<int64_t>(h.comment.size());
  for (int i = 0; i < channels; ++i)
    text_len += i < static_cast<int>(h.names.size()) ? static_cast<int64_t>(h.names[static_cast<std::size_t>(i)].size()) : 0;
  int32_t units = h.header_units > 0 ? h.header_units
                                     : static_cast<int32_t>((text + text_len + kScpHeaderUnit - 1) / kScpHeaderUnit);
  std::vector<char> buf(static_cast<std::size_t>(units) * kScpHeaderUnit, 0);
  PutLE<int32_t>(buf, 0, units);
  PutLE<int16_t>(buf, kScpOffVersion, static_cast<int16_t>(h.version));
  // A negative override stores the real count.
  PutLE<int32_t>(buf, kScpOffChannels, h.channel_count_field >= 0 ? h.channel_count_field : channels);
  PutLE<int32_t>(buf, kScpOffRate, h.rate_hz);
  PutLE<int32_t>(buf, kScpOffTotal, static_cast<int32_t>(h.total_field >= 0 ? h.total_field : total_values));
  const int32_t date[3] = {h.year, h.month, h.day};
  const int32_t time[3] = {h.hour, h.minute, h.second};
  for (int i = 0; i < 3; ++i) {
    PutLE<int32_t>(buf, kScpOffDate + 4 * i, date[i]);
    PutLE<int32_t>(buf, kScpOffTime + 4 * i, time[i]);
  }
  // The divisor table exists only from version 713. Before that the writers store raw samples.
  if (h.version >= 713) {
    for (int i = 0; i < channels; ++i)
      PutLE<int32_t>(buf, kScpOffDivisors + 4 * i,
                     i < static_cast<int>(h.divisors.size()) ? h.divisors[static_cast<std::size_t>(i)] : 1);
  }
  PutLE<int32_t>(buf, kScpOffCommentLen, static_cast<int32_t>(h.comment.size()));
  // The text area is the comment followed by each name, with no separators; the stored lengths
  // mark the boundaries. Comment "ab" with names "lvn" and "pdn" gives "ablvnpdn" with lengths 2,
  // 3 and 3.
  std::string area = h.comment;
  for (int i = 0; i < channels; ++i) {
    const std::string name = i < static_cast<int>(h.names.size()) ? h.names[static_cast<std::size_t>(i)] : std::string();
    PutLE<int32_t>(buf, kScpOffNameLens + 4 * i, static_cast<int32_t>(name.size()));
    area += name;
  }
  // Copying stops at the buffer end, so a small header_units override cuts the text.
  for (std::size_t i = 0; i < area.size() && text + i < buf.size(); ++i) buf[static_cast<std::size_t>(text) + i] = area[i];
  return buf;
}

// Requires equal lengths and builds the whole interleaved recording in memory.
bool WriteScp(const std::string& path, const ScpHeader& h, const std::vector<std::vector<int16_t>>& channels) {
  const int n = static_cast<int>(channels.size());
  if (n < 1) return false;
  const std::size_t s = channels[0].size();
  for (const auto& c : channels)
    if (c.size() != s) return false;
  std::vector<char> header = BuildScpHeader(h, n, static_cast<int64_t>(s) * n);
  if (header.empty()) return false;
  // A failed open shows up in the final fail() check, since writes to a failed stream do nothing.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(header.data(), static_cast<std::streamsize>(header.size()));
  std::vector<char> bytes(s * static_cast<std::size_t>(n) * 2);
  for (std::size_t k = 0; k < s; ++k) {
    for (int p = 0; p < n; ++p) {
      // Mirrors the header: divisor 1 before version 713 or past the end of the divisor list.
      const int32_t d = h.version >= 713 && p < static_cast<int>(h.divisors.size()) ? h.divisors[static_cast<std::size_t>(p)] : 1;
      const uint16_t v = static_cast<uint16_t>(Stored(channels[static_cast<std::size_t>(p)][k], d));
      bytes[(k * static_cast<std::size_t>(n) + static_cast<std::size_t>(p)) * 2] = static_cast<char>(v & 0xff);
      bytes[(k * static_cast<std::size_t>(n) + static_cast<std::size_t>(p)) * 2 + 1] = static_cast<char>(v >> 8);
    }
  }
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return !out.fail();
}

bool WriteSyntheticScp(const std::string& path, const PatternConfig& cfg, int version, GeneratedTruth* truth,
                       int32_t divisor) {
  PatternSynth synth(cfg);
  // The truth is copied before validation, so the caller gets it even when the write fails.
  if (truth) *truth = synth.truth();
  if (!synth.valid() || divisor == 0) return false;
  const int n = cfg.channels;
  const int64_t samples = synth.truth().samples_per_channel;
  ScpHeader h = ScpHeaderFor(cfg, version, synth.truth().ms_per_sample, divisor);
  std::vector<char> header = BuildScpHeader(h, n, samples * n);
  if (header.empty()) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(header.data(), static_cast<std::streamsize>(header.size()));
  // Before version 713, samples are stored raw, matching a header without a divisor table.
  std::vector<int32_t> divisors(static_cast<std::size_t>(n), version >= 713 ? divisor : 1);
  if (!out || !StreamScpData(out, synth, n, samples, divisors)) return false;
  out.close();
  return !out.fail();
}

bool WriteSyntheticText(const std::string& path, const PatternConfig& cfg, const TextOptions& opts,
                        GeneratedTruth* truth) {
  PatternSynth synth(cfg);
  if (truth) *truth = synth.truth();
  if (!synth.valid()) return false;
  const int n = cfg.channels;
  const int64_t samples = synth.truth().samples_per_channel;
  const char* eol = opts.crlf ? "\r\n" : "\n";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::string text;
  const std::vector<std::string> names = ChannelNames(cfg);
  for (std::size_t i = 0; i < opts.header.size(); ++i) {
    std::string line = opts.header[i];
    // Only an empty second header line is replaced, by the names joined with blanks: {"title", ""}
    // with lvn and pdn gives "lvn pdn". Every other line is kept as given.
    if (line.empty() && i == 1) {
      for (int p = 0; p < n; ++p) line += (p ? " " : "") + names[static_cast<std::size_t>(p)];
    }
    text += line + eol;
  }
  constexpr int64_t kChunk = 16384;
  std::vector<std::vector<int16_t>> chunk(static_cast<std::size_t>(n), std::vector<int16_t>(kChunk));
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // A value needs at most 6 characters ("-32768"). Reserving max(width, 6) + 2 per value covers
  // the padding, the separator and the line end, and the extra 64 bytes are spare.
  const std::size_t field = static_cast<std::size_t>(std::max(opts.width, 6)) + 2;
  std::vector<char> buf(static_cast<std::size_t>(kChunk) * static_cast<std::size_t>(n) * field + 64);
  for (int64_t first = 0; ok && first < samples; first += kChunk) {
    const int64_t count = std::min(kChunk, samples - first);
    for (int p = 0; p < n; ++p) synth.Render(p, first, count, chunk[static_cast<std::size_t>(p)].data());
    char* w = buf.data();
    for (int64_t i = 0; i < count; ++i) {
      for (int p = 0; p < n; ++p) {
        if (p) *w++ = opts.separator;
        char digits[8];
        char* end = std::to_chars(digits, digits + sizeof digits, chunk[static_cast<std::size_t>(p)][static_cast<std::size_t>(i)]).ptr;
        // Right-aligns to width: width 8 and -42 give five blanks, then "-42". A narrower width
        // adds no padding.
        for (int pad = opts.width - static_cast<int>(end - digits); pad > 0; --pad) *w++ = ' ';
        w = std::copy(digits, end, w);
      }
      if (opts.crlf) *w++ = '\r';
      *w++ = '\n';
    }
    const std::size_t len = static_cast<std::size_t>(w - buf.data());
    // A failed write ends the loop, but fclose still runs.
    ok = std::fwrite(buf.data(), 1, len, f) == len;
  }
  return (std::fclose(f) == 0) && ok;
}

bool WriteSpikeFile(const std::string& path, const std::string& datafile, const std::vector<int32_t>& samples,
                    float ms_per_sample, int32_t samples_per_channel) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  // Times are sample index × ms_per_sample / 1000 with six decimals, on CRLF lines. At 0.1 ms per
  // sample, sample 12345 becomes 1.234500, and 100000 samples give time=10.000000.
  const float sps = ms_per_sample / 1000.0f;
  const double duration = static_cast<double>(samples_per_channel) * static_cast<double>(ms_per_sample) / 1000.0;
  std::string text = "datafile=" + datafile + "\r\ndate=0\r\nstart=0.0\r\n";
  char line[64];
  std::snprintf(line, sizeof line, "time=%f\r\n", duration);
  text += line;
  for (int32_t s : samples) {
    std::snprintf(line, sizeof line, "%f\r\n", static_cast<double>(s) * static_cast<double>(sps));
    text += line;
  }
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return (std::fclose(f) == 0) && ok;
}

std::vector<std::string> WriteSyntheticSpikeFiles(const std::string& dir, const std::string& stem,
                                                  const PatternConfig& cfg, GeneratedTruth* truth) {
  PatternSynth synth(cfg);
  if (truth) *truth = synth.truth();
  std::vector<std::string> written;
  if (!synth.valid()) return written;
  const GeneratedTruth& t = synth.truth();
  for (const UnitTruth& u : t.units) {
    // One file per unit: stem "rec" and unit PD give rec.PD.spk.txt.
    const std::string path = (std::filesystem::path(dir) / (stem + "." + u.name + ".spk.txt")).string();
    // Any failure returns an empty list. Files already written stay on disk.
    if (!WriteSpikeFile(path, stem, u.spikes, t.ms_per_sample, t.samples_per_channel)) return {};
    written.push_back(path);
  }
  return written;
}

}  // namespace synth

namespace synth {

namespace {

std::string LowerExtension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  // Lowercased, so ".SCP" counts as ".scp". The cast to unsigned char keeps tolower defined for
  // every byte.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

}  // namespace

// Removes the recognised options and their values from args and keeps the rest in order. On error,
// args stays unchanged and error is set.
bool TakeFormatOptions(std::vector<std::string>& args, FormatOptions& opts, std::string& error) {
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a != "--scp-version" && a != "--divisor" && a != "--separator" && a != "--spike-dir") {
      rest.push_back(a);
      continue;
    }
    if (i + 1 >= args.size()) {
      error = "missing value for " + a;
      return false;
    }
    const std::string v = args[++i];
    if (a == "--spike-dir") {
      opts.spike_dir = v;
    } else if (a == "--separator") {
      if (v == "blank") opts.separator = ' ';
      else if (v == "tab") opts.separator = '\t';
      else if (v == "comma") opts.separator = ',';
      else return error = "--separator is blank, tab or comma", false;
    } else {
      long long n = 0;
      auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
      // The whole value must parse, so "12x" is rejected. std::from_chars also rejects a leading
      // '+'.
      if (ec != std::errc() || p != v.data() + v.size()) return error = a + " needs an integer", false;
      if (a == "--scp-version") {
        if (n < 0 || n > 32767) return error = "--scp-version needs 0..32767", false;
        opts.scp_version = static_cast<int>(n);
      } else {
        if (n == 0 || n < -32768 || n > 32767) return error = "--divisor needs a non-zero int16", false;
        opts.divisor = static_cast<int32_t>(n);
      }
    }
  }
  // args is replaced only after every option has parsed.
  args = rest;
  return true;
}

// Returns -1 when it writes nothing (neither SCP nor text output and no spike directory), 2 on
// failure and 0 on success.
int WriteFormatFromCommandLine(const std::string& out, const PatternConfig& cfg, const FormatOptions& opts) {
  const std::string ext = LowerExtension(out);
  const bool scp = ext == ".scp";
  const bool text = ext == ".tap" || ext == ".asc" || ext == ".txt";
  if (!scp && !text && opts.spike_dir.empty()) return -1;
  GeneratedTruth truth;
  if (scp && !WriteSyntheticScp(out, cfg, opts.scp_version, &truth, opts.divisor)) {
    std::fprintf(stderr, "tarv-gen: cannot write %s (more than 8 channels before 731, 12 before 734?)\n", out.c_str());
    return 2;
  }
  if (text) {
    TextOptions t;
    t.separator = opts.separator;
    if (!WriteSyntheticText(out, cfg, t, &truth)) {
      std::fprintf(stderr, "tarv-gen: cannot write %s\n", out.c_str());
      return 2;
    }
  }
  // Reached for any other extension only when a spike directory was given, so the ABF file is
  // written here.
  if (!scp && !text) {
    // The ABF recording comes first; its spike files are asked for after it.
    if (!WriteSyntheticAbf(out, cfg, &truth)) {
      std::fprintf(stderr, "tarv-gen: cannot write %s\n", out.c_str());
      return 2;
    }
  }
  if (!opts.spike_dir.empty()) {
    const std::string stem = std::filesystem::path(out).stem().string();
    // The spike files are regenerated from cfg, so their content does not depend on which data
    // file was written.
    if (WriteSyntheticSpikeFiles(opts.spike_dir, stem, cfg).empty()) {
      std::fprintf(stderr, "tarv-gen: cannot write spike files into %s\n", opts.spike_dir.c_str());
      return 2;
    }
  }
  // The summary uses the truth filled in by whichever writer ran.
  std::printf("%s: %d channels, %d samples each, %g ms per sample\n", out.c_str(), cfg.channels,
              truth.samples_per_channel, static_cast<double>(truth.ms_per_sample));
  return 0;
}

}  // namespace synth
