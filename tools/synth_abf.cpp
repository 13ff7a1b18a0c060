// Version-1 ABF writer.
#include "tools/synth_abf.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace synth {

namespace {

// Copies the raw bytes of value to offset in host byte order. A field that would run past the end
// of the buffer is dropped silently, so a short header keeps its earlier fields and leaves the
// later ones zero.
template <typename T>
void Put(std::vector<char>& buf, int offset, T value) {
  if (offset + static_cast<int>(sizeof(T)) > static_cast<int>(buf.size())) return;
  std::memcpy(buf.data() + offset, &value, sizeof(T));  // little-endian hosts only
}

// Fills exactly width bytes. Text is cut to width and shorter text is padded with pad: "lvn" in a
// 10-byte name slot padded with ' ' becomes "lvn" plus seven blanks. The whole field is skipped if
// it would not fit in the buffer.
void PutText(std::vector<char>& buf, int offset, const std::string& text, int width, char pad) {
  if (offset + width > static_cast<int>(buf.size())) return;
  for (int i = 0; i < width; ++i) {
    buf[static_cast<std::size_t>(offset + i)] = i < static_cast<int>(text.size()) ? text[static_cast<std::size_t>(i)] : pad;
  }
}

// Only the first `channels` entries are checked, and longer sequences pass. Each entry must be a
// physical channel 0..15 used once: version 1 writes position p's name into slot seq[p], so a
// repeated entry would overwrite another position's name. An empty sequence means the identity and
// passes.
bool ValidSequence(const std::vector<int16_t>& seq, int channels) {
  if (seq.empty()) return true;
  if (static_cast<int>(seq.size()) < channels) return false;
  bool used[kMaxChannels] = {};
  for (int p = 0; p < channels; ++p) {
    int16_t q = seq[static_cast<std::size_t>(p)];
    // The range test runs first, so used[q] is only read for q in 0..15.
    if (q < 0 || q >= kMaxChannels || used[q]) return false;
    used[q] = true;
  }
  return true;
}

// Lengths non-increasing, differing by at most one.
bool ValidLengths(const std::vector<std::size_t>& lens) {
  // Examples: {5,5,4} and {5,4,4} pass, {4,5} fails because a length grows, and {6,4} fails
  // because the lengths differ by 2. An empty list or one longer than 16 fails.
  if (lens.empty() || lens.size() > static_cast<std::size_t>(kMaxChannels)) return false;
  for (std::size_t i = 1; i < lens.size(); ++i) {
    if (lens[i] > lens[i - 1]) return false;
  }
  // The loop has already shown front >= back, so this unsigned subtraction cannot wrap.
  return lens.front() - lens.back() <= 1;
}

template <typename T>
bool WriteAll(const std::string& path, const AbfHeader& h, const std::vector<std::vector<T>>& channels, bool is_float) {
  // Validates the lengths and opens the stream writer. It then streams the full frames (one value
  // of every position), followed by the partial last frame, and lets Close patch the acquisition
  // length.
  std::vector<std::size_t> lens;
  for (const auto& c : channels) lens.push_back(c.size());
  if (!ValidLengths(lens)) return false;
  const int n = static_cast<int>(channels.size());
  AbfStreamWriter writer;
  if (!writer.Open(path, h, n, is_float)) return false;
  // The shortest length is the number of complete frames.
  const std::size_t frames = lens.back();
  // Because the lengths are non-increasing and differ by at most one, the positions holding one
  // extra sample form a prefix. Example: lengths {5,5,4} give frames 4 and extra 2, so 16
  // interleaved values are followed by channels[0][4] and channels[1][4], 18 in all.
  const std::size_t extra = [&] {
    std::size_t e = 0;
    while (e < lens.size() && lens[e] > frames) ++e;
    return e;
  }();
  constexpr std::size_t kChunkFrames = 16384;
  std::vector<T> chunk;
  chunk.reserve(kChunkFrames * static_cast<std::size_t>(n));
  for (std::size_t f0 = 0; f0 < frames; f0 += kChunkFrames) {
    const std::size_t f1 = std::min(frames, f0 + kChunkFrames);
    chunk.clear();
    for (std::size_t f = f0; f < f1; ++f) {
      // The inner loop runs over positions, so each frame contributes position 0, 1, ..., n-1 in
      // multiplexed order.
      for (const auto& c : channels) chunk.push_back(c[f]);
    }
    if (!writer.Append(chunk.data(), chunk.size())) return false;
  }
  chunk.clear();
  for (std::size_t p = 0; p < extra; ++p) chunk.push_back(channels[p][frames]);
  // Appended only when a partial frame exists.
  if (!chunk.empty() && !writer.Append(chunk.data(), chunk.size())) return false;
  // Close reports failures from the patch and from closing, so its result is the result of the
  // whole write.
  return writer.Close();
}

}  // namespace

bool UsesExtendedComment(float file_version) {
  // Uses ceil of the float32 product, not rounding. 1.8f gives 180 or more whether the product
  // lands just under or just over 180, while 1.7f stays below 180 and keeps the comment at 310.
  const float product = file_version * 100.0f;  // float32, as the reader forms it
  return std::ceil(product) >= 180.0f;
}

int HeaderBytes(const AbfHeader& h) {
  // A data_block of 0 selects the format's default: 8 blocks (4096 bytes) for version 2, otherwise
  // kDefaultDataBlock (5632 bytes). A non-zero value is used unchecked.
  const int fallback = h.format_version == 2 ? kAbf2DataBlock : kDefaultDataBlock;
  return (h.data_block == 0 ? fallback : h.data_block) * kBlockSize;
}

namespace {

// The version 2 header blocks: everything before the data section.
std::vector<char> BuildHeader2(const AbfHeader& h, int channels, bool is_float, int64_t total_values) {
  // Blocks 0..7 hold the fixed sections, so the data may not start earlier. The upper cap bounds
  // the allocation. An empty result tells callers the header is invalid.
  const int blocks = h.data_block == 0 ? kAbf2DataBlock : h.data_block;
  if (blocks < kAbf2DataBlock || blocks > (1 << 20)) return {};
  std::vector<char> buf(static_cast<std::size_t>(blocks) * kBlockSize, 0);
  // Writes one 16-byte entry of the section map: starting block, bytes per entry, entry count.
  const auto section = [&](int index, int block, int bytes, int64_t entries) {
    const int at = Abf2SectionOffset(index);
    Put<uint32_t>(buf, at, static_cast<uint32_t>(block));
    Put<uint32_t>(buf, at + 4, static_cast<uint32_t>(bytes));
    Put<int64_t>(buf, at + 8, entries);
  };
  PutText(buf, 0, h.signature, 4, ' ');
  const unsigned char version[4] = {0, 0, 9, 2};  // 2.9.0.0
  std::memcpy(buf.data() + 4, version, 4);
  Put<uint32_t>(buf, 8, kBlockSize);  // file info size
  Put<int32_t>(buf, 16, h.start_date);
  // Milliseconds since midnight. For example, 36000 s and 0 ms give 36,000,000.
  const int64_t ms = static_cast<int64_t>(h.start_time_s) * 1000 + h.start_millisecs;
  Put<uint32_t>(buf, 20, static_cast<uint32_t>(ms));
  Put<int16_t>(buf, 28, 1);  // file type
  Put<int16_t>(buf, 30, is_float ? 1 : 0);

  // Strings: creator, then name and unit of each channel, then the comment.
  std::string strings(44, '\0');
  // The section begins with a 44-byte preamble whose first four bytes are a tag. The
  // null-terminated strings follow it.
  std::memcpy(strings.data(), "SSCH", 4);
  int index = 0;
  // Appends a null-terminated string and returns its 1-based index, which the ADC entries and the
  // protocol store. The creator takes index 1, so position p's name is 2+2p and its unit is 3+2p.
  const auto add = [&](const std::string& text) {
    strings += text;
    strings.push_back('\0');
    return ++index;
  };
  // Other readers find the strings by an engine name at their start.
  add("AXENGN tarv-gen");
  // The ADC section starts at byte 1024. Position p's 128-byte entry is at 1024 + 128·p.
  const int adc = kAbf2AdcBlock * kBlockSize;
  for (int p = 0; p < channels; ++p) {
    const std::string name = p < static_cast<int>(h.channel_names.size()) ? h.channel_names[static_cast<std::size_t>(p)] : "";
    // Unlike version 1, the name goes into the string table, not into a slot chosen by q.
    const int q = h.sampling_sequence.empty() ? p : h.sampling_sequence[static_cast<std::size_t>(p)];
    const int entry = adc + p * kAbf2AdcEntryBytes;
    Put<int16_t>(buf, entry, static_cast<int16_t>(q));      // physical input
    Put<int16_t>(buf, entry + 26, static_cast<int16_t>(p));  // sampling sequence
    Put<int32_t>(buf, entry + 74, add(name));
    Put<int32_t>(buf, entry + 78, add("mV"));
    Put<float>(buf, entry + 6, 1.0f);  // telegraphed gain (not enabled)
    Put<float>(buf, entry + 28, 1.0f);  // programmable gain
    Put<float>(buf, entry + 40, kInstrumentScaleVPerMv);
    Put<float>(buf, entry + 48, 1.0f);  // signal gain
  }
  // Index 0 means no comment and adds no string. With 4 channels, a comment gets index 10.
  const int comment = h.comment.empty() ? 0 : add(h.comment);
  // The strings must fit in the 1024 bytes between block 6 and the data at block 8. Otherwise the
  // whole header is rejected.
  if (strings.size() > static_cast<std::size_t>((kAbf2DataBlock - kAbf2StringsBlock) * kBlockSize)) return {};
  std::memcpy(buf.data() + kAbf2StringsBlock * kBlockSize, strings.data(), strings.size());

  const int protocol = kAbf2ProtocolBlock * kBlockSize;
  Put<int16_t>(buf, protocol, 3);  // gap-free
  // The interval between two samples of one channel.
  Put<float>(buf, protocol + 2, h.sample_interval_us * static_cast<float>(channels));
  Put<float>(buf, protocol + 110, h.adc_range_v);
  Put<int32_t>(buf, protocol + 118, h.adc_resolution);
  Put<int32_t>(buf, protocol + 132, comment);

  const int16_t adcEntries = h.channel_count_field ? *h.channel_count_field : static_cast<int16_t>(channels);
  // Open passes 0 total values, so this stays 0 until Close patches the data entry count.
  const int64_t values = h.acq_length_field ? *h.acq_length_field : total_values;
  section(kAbf2ProtocolSection, kAbf2ProtocolBlock, kBlockSize, 1);
  section(kAbf2AdcSection, kAbf2AdcBlock, kAbf2AdcEntryBytes, adcEntries);
  section(kAbf2StringsSection, kAbf2StringsBlock, static_cast<int>(strings.size()), index);
  section(kAbf2DataSection, blocks, is_float ? 4 : 2, values);
  return buf;
}

}  // namespace

std::vector<char> BuildHeader(const AbfHeader& h, int channels, bool is_float, int64_t total_values) {
  // The channel range check applies to both formats.
  if (channels < 1 || channels > kMaxChannels) return {};
  if (h.format_version == 2) {
    if (!ValidSequence(h.sampling_sequence, channels)) return {};
    // More than 16 names are rejected. Names beyond `channels` are ignored.
    if (h.channel_names.size() > static_cast<std::size_t>(kMaxChannels)) return {};
    return BuildHeader2(h, channels, is_float, total_values);
  }
  if (!ValidSequence(h.sampling_sequence, channels)) return {};
  if (h.channel_names.size() > static_cast<std::size_t>(kMaxChannels)) return {};
  const int blocks = h.data_block == 0 ? kDefaultDataBlock : h.data_block;
  // The names end at byte 602: a smaller header could not describe the channels.
  if (blocks < 2 || blocks > (1 << 20)) return {};
  // Zero-filled. With a 2-block header (1024 bytes), Put drops every field past byte 1024, such as
  // the telegraph gains and the new comment.
  std::vector<char> buf(static_cast<std::size_t>(blocks) * kBlockSize, 0);

  PutText(buf, kOffSignature, h.signature, 4, ' ');
  Put<float>(buf, kOffFileVersion, h.file_version);
  Put<int16_t>(buf, kOffOperationMode, 3);
  const int64_t acq = h.acq_length_field ? *h.acq_length_field
                                         : std::min<int64_t>(total_values, std::numeric_limits<int32_t>::max());
  // The value is clamped to int32. Open passes 0 here and Close patches the real count.
  Put<int32_t>(buf, kOffActualAcqLength, static_cast<int32_t>(acq));
  Put<int32_t>(buf, kOffStartDate, h.start_date);
  Put<int32_t>(buf, kOffStartTime, h.start_time_s);
  // The data starts right after the header, at the block this header ends on.
  Put<int32_t>(buf, kOffDataSectionPtr, blocks);
  Put<int16_t>(buf, kOffDataFormat, is_float ? 1 : 0);
  Put<int16_t>(buf, kOffNumChannels, h.channel_count_field ? *h.channel_count_field : static_cast<int16_t>(channels));
  Put<float>(buf, kOffSampleInterval, h.sample_interval_us);
  Put<float>(buf, kOffAdcRange, h.adc_range_v);
  Put<int32_t>(buf, kOffAdcResolution, h.adc_resolution);
  Put<int16_t>(buf, kOffStartMillisecs, h.start_millisecs);

  // Unused sequence entries are -1 and unused name slots blank, as acquisition
  // software leaves them.
  for (int p = 0; p < kMaxChannels; ++p) Put<int16_t>(buf, kOffSamplingSeq + 2 * p, -1);
  // All 16 name slots are blanked before the used ones are filled.
  for (int q = 0; q < kMaxChannels; ++q) PutText(buf, kOffChannelNames + kNameLen * q, "", kNameLen, ' ');
  for (int p = 0; p < channels; ++p) {
    const int q = h.sampling_sequence.empty() ? p : h.sampling_sequence[static_cast<std::size_t>(p)];
    Put<int16_t>(buf, kOffSamplingSeq + 2 * p, static_cast<int16_t>(q));
    const std::string name = p < static_cast<int>(h.channel_names.size()) ? h.channel_names[static_cast<std::size_t>(p)] : "";
    // The name goes into the slot of physical channel q, not position p. With the sequence 15, 14,
    // ..., position 0's name lands at byte 442 + 10·15 = 592.
    PutText(buf, kOffChannelNames + kNameLen * q, name, kNameLen, ' ');
  }
  // The scale of every physical channel: other readers divide by these
  // factors, so none may be 0.
  for (int q = 0; q < kMaxChannels; ++q) {
    // Every one of the 16 physical channels is set, not only the recorded ones.
    PutText(buf, kOffAdcUnits + kUnitLen * q, "mV", kUnitLen, ' ');
    Put<float>(buf, kOffProgrammableGain + 4 * q, 1.0f);
    Put<float>(buf, kOffInstrumentScale + 4 * q, kInstrumentScaleVPerMv);
    Put<float>(buf, kOffSignalGain + 4 * q, 1.0f);
    Put<float>(buf, kOffTelegraphGain + 4 * q, 1.0f);
  }

  // Only one comment field is written. The other stays zero.
  if (UsesExtendedComment(h.file_version)) {
    PutText(buf, kOffNewComment, h.comment, kNewCommentLen, '\0');
  } else {
    PutText(buf, kOffOldComment, h.comment, kOldCommentLen, '\0');
  }
  return buf;
}

AbfStreamWriter::~AbfStreamWriter() = default;

// State is reset first, so a failed Open leaves ok_ false and later Append calls fail.
bool AbfStreamWriter::Open(const std::string& path, const AbfHeader& h, int channels, bool is_float) {
  ok_ = false;
  written_ = 0;
  // The header is built with 0 values. Close patches the length once the count is known.
  std::vector<char> head = BuildHeader(h, channels, is_float, 0);
  if (head.empty()) return false;
  out_.open(path, std::ios::binary | std::ios::trunc);
  if (!out_) return false;
  out_.write(head.data(), static_cast<std::streamsize>(head.size()));
  header_ = h;
  channels_ = channels;
  is_float_ = is_float;
  ok_ = static_cast<bool>(out_);
  return ok_;
}

bool AbfStreamWriter::Append(const int16_t* values, std::size_t count) {
  // A call for the wrong format, or after any failure, sets ok_ false. It stays false until the
  // next Open, and Close then reports false.
  if (!ok_ || is_float_) return ok_ = false;
  out_.write(reinterpret_cast<const char*>(values), static_cast<std::streamsize>(count * sizeof(int16_t)));
  // written_ counts values, not frames: 3 frames of 4 positions add 12.
  written_ += static_cast<int64_t>(count);
  return ok_ = static_cast<bool>(out_);
}

bool AbfStreamWriter::Append(const float* values, std::size_t count) {
  // The float counterpart follows the same rules for float files.
  if (!ok_ || !is_float_) return ok_ = false;
  out_.write(reinterpret_cast<const char*>(values), static_cast<std::streamsize>(count * sizeof(float)));
  written_ += static_cast<int64_t>(count);
  return ok_ = static_cast<bool>(out_);
}

bool AbfStreamWriter::Close() {
  // Returns false on a writer that was never opened or is already closed.
  if (!out_.is_open()) return false;
  // The length is patched only when nothing failed and no override was given.
  if (ok_ && !header_.acq_length_field) {
    if (written_ > std::numeric_limits<int32_t>::max()) ok_ = false;
    if (header_.format_version == 2) {
      // The data entry count sits at 76 + 16·10 + 8 = 244. The full int64 count is written.
      out_.seekp(Abf2SectionOffset(kAbf2DataSection) + 8);
      out_.write(reinterpret_cast<const char*>(&written_), sizeof written_);
    } else {
      // Version 1 holds an int32, so the count is clamped. The earlier check has already made the
      // result false in that case.
      const int32_t acq = static_cast<int32_t>(std::min<int64_t>(written_, std::numeric_limits<int32_t>::max()));
      out_.seekp(kOffActualAcqLength);
      out_.write(reinterpret_cast<const char*>(&acq), sizeof acq);
    }
    ok_ = ok_ && static_cast<bool>(out_);
  }
  out_.close();
  const bool ok = ok_ && !out_.fail();
  // Cleared, so the writer needs a new Open.
  ok_ = false;
  return ok;
}

bool WriteAbf1(const std::string& path, const AbfHeader& h, const std::vector<std::vector<int16_t>>& channels) {
  // The layout follows h.format_version. Only the data type is fixed, to int16 here.
  return WriteAll(path, h, channels, false);
}

bool WriteAbf1Float(const std::string& path, const AbfHeader& h, const std::vector<std::vector<float>>& channels) {
  return WriteAll(path, h, channels, true);
}

// Starts from the quotient rounded to float, then moves away from zero until the reader's
// truncating product gives back the sample. Truncation only loses magnitude, so stepping outward
// converges. Examples: 0 gives 0 and 3000 gives 1.0f, both with no steps.
float SampleToAbfFloat(int16_t sample) {
  const auto back = [](float v) { return static_cast<int32_t>(3000.0f * v); };
  float v = static_cast<float>(sample / 3000.0);
  // The nearest float may land just below the sample after the product is
  // truncated; step away from zero until it comes back exactly.
  const float away = sample < 0 ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
  while (back(v) != sample) v = std::nextafter(v, away);
  return v;
}

}  // namespace synth
