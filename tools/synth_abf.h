// Synthetic recordings for tests and benchmarks: a writer of ABF files
// (version 1, and version 2 with the same samples) with the header fields the
// reader uses, and a reproducible rhythmic motor pattern (pdn, lvn, pyn, mvn)
// with its ground truth.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace synth {

// ---------------------------------------------------------------------------
// ABF version-1 writer

// Byte offsets of the header fields this writer fills.
inline constexpr int kOffSignature = 0;         // "ABF "
inline constexpr int kOffFileVersion = 4;       // float32
inline constexpr int kOffOperationMode = 8;     // int16, 3 = gap-free
inline constexpr int kOffActualAcqLength = 10;  // int32, values of all channels
inline constexpr int kOffStartDate = 20;        // int32
inline constexpr int kOffStartTime = 24;        // int32, seconds
inline constexpr int kOffDataSectionPtr = 40;   // int32, in 512-byte blocks
inline constexpr int kOffDataFormat = 100;      // int16, 0 int16, 1 float32
inline constexpr int kOffNumChannels = 120;     // int16
inline constexpr int kOffSampleInterval = 122;  // float32, µs per multiplexed value
inline constexpr int kOffAdcRange = 244;        // float32, volts
inline constexpr int kOffAdcResolution = 252;   // int32, counts
inline constexpr int kOffOldComment = 310;      // 56 chars, versions below 1.8
inline constexpr int kOffStartMillisecs = 366;  // int16
inline constexpr int kOffSamplingSeq = 410;     // 16 x int16
inline constexpr int kOffChannelNames = 442;    // 16 x 10 chars
inline constexpr int kOffAdcUnits = 602;        // 16 x 8 chars
inline constexpr int kOffProgrammableGain = 730;  // 16 x float32
inline constexpr int kOffInstrumentScale = 922;   // 16 x float32, V per unit
inline constexpr int kOffSignalGain = 1050;       // 16 x float32
inline constexpr int kOffTelegraphGain = 4576;    // 16 x float32 (enable at 4512 stays 0)
inline constexpr int kOffNewComment = 5154;     // 128 chars, version 1.8 and later
inline constexpr int kOldCommentLen = 56;
inline constexpr int kNewCommentLen = 128;
inline constexpr int kNameLen = 10;
inline constexpr int kUnitLen = 8;
// Every channel is in mV with unit gains: 1 mV at the converter per mV, so a
// sample is 1000 x range / resolution mV, as the program's volts per bit.
inline constexpr float kInstrumentScaleVPerMv = 0.001f;
inline constexpr int kMaxChannels = 16;
inline constexpr int kBlockSize = 512;
// Smallest header that holds every field above: 11 blocks (5632 bytes).
inline constexpr int kDefaultDataBlock = (kOffNewComment + kNewCommentLen + kBlockSize - 1) / kBlockSize;

struct AbfHeader {
  // Name of each multiplexed position (at most 10 characters are kept,
  // padded with blanks); positions without a name get blanks.
  std::vector<std::string> channel_names;
  // Physical channel of each multiplexed position (entries 0..15, distinct);
  // empty means the identity. Position p's name is stored in the name slot
  // of its physical channel, so a non-identity sequence exercises the lookup.
  std::vector<int16_t> sampling_sequence;
  float sample_interval_us = 25.0f;  // between two successive multiplexed values
  float adc_range_v = 10.0f;
  int32_t adc_resolution = 32768;
  float file_version = 1.8f;  // comment at 5154 from 1.8 on, else at 310
  int32_t start_date = 20240115;
  int32_t start_time_s = 36000;
  int16_t start_millisecs = 0;
  std::string comment;  // zero-padded; cut to the field width
  int32_t data_block = 0;  // 0: kDefaultDataBlock; header size = 512 x this
  // Overrides for malformed-file tests: the stored channel count (default:
  // the number of channels written), lActualAcqLength (default: the number
  // of values written) and the 4-byte signature.
  std::optional<int16_t> channel_count_field;
  std::optional<int32_t> acq_length_field;
  std::string signature = "ABF ";
  // 1: the version 1 layout above. 2: a version 2 file ("ABF2" unless the
  // signature says otherwise) with the same recording in its sections: the
  // overrides then set the ADC entry count and the data entry count, and
  // data_block the data section's block (0: kAbf2DataBlock).
  int format_version = 1;
};

// Version 2 layout written: file header in block 0, protocol section in
// block 1, ADC section (16 entries of 128 bytes) from block 2, strings section
// from block 6, data from block 8.
inline constexpr int kAbf2ProtocolBlock = 1;
inline constexpr int kAbf2AdcBlock = 2;
inline constexpr int kAbf2AdcEntryBytes = 128;
inline constexpr int kAbf2StringsBlock = 6;
inline constexpr int kAbf2DataBlock = 8;
// Section map of the file header: 16 bytes per section (uint32 block,
// uint32 bytes per entry, int64 entries) from byte 76.
inline constexpr int kAbf2OffSectionMap = 76;
inline constexpr int kAbf2ProtocolSection = 0;
inline constexpr int kAbf2AdcSection = 1;
inline constexpr int kAbf2StringsSection = 9;
inline constexpr int kAbf2DataSection = 10;
inline constexpr int Abf2SectionOffset(int section) { return kAbf2OffSectionMap + 16 * section; }

// Whether a file of this version keeps its comment at 5154 (as the reader
// decides: ceil of the float32 product version x 100 is 180 or more).
bool UsesExtendedComment(float file_version);

// Header block size in bytes for h.
int HeaderBytes(const AbfHeader& h);

// The header block for a file of `channels` multiplexed positions holding
// `total_values` values in the given format. Empty when h is invalid
// (channels outside 1..16, bad sampling sequence, data_block below 2 or
// negative). Fields that fall beyond a small header are left out.
std::vector<char> BuildHeader(const AbfHeader& h, int channels, bool is_float, int64_t total_values);

// Streams a recording to disk in multiplexed chunks, so large files never
// sit in memory twice. Values are multiplexed: value k belongs to position
// k mod channels. Close() patches lActualAcqLength (unless overridden) and
// reports whether everything reached the disk.
class AbfStreamWriter {
 public:
  AbfStreamWriter() = default;
  AbfStreamWriter(const AbfStreamWriter&) = delete;
  AbfStreamWriter& operator=(const AbfStreamWriter&) = delete;
  ~AbfStreamWriter();

  bool Open(const std::string& path, const AbfHeader& h, int channels, bool is_float);
  bool Append(const int16_t* values, std::size_t count);  // integer files only
  bool Append(const float* values, std::size_t count);    // float files only
  bool Close();
  int64_t values_written() const { return written_; }

 private:
  std::ofstream out_;
  AbfHeader header_;
  int channels_ = 0;
  bool is_float_ = false;
  bool ok_ = false;
  int64_t written_ = 0;
};

// Writes a whole recording (in the layout of h.format_version). channels[p] holds the samples of multiplexed
// position p; lengths must be non-increasing and differ by at most one, so
// a last partial frame can be written (values are taken in multiplexed
// order while they last). Returns false on invalid input or a failed write.
bool WriteAbf1(const std::string& path, const AbfHeader& h, const std::vector<std::vector<int16_t>>& channels);
// The same with float32 data (nDataFormat 1).
bool WriteAbf1Float(const std::string& path, const AbfHeader& h, const std::vector<std::vector<float>>& channels);

// The float32 value the reader turns back into `sample` (it truncates the
// float32 product 3000 x value toward zero).
float SampleToAbfFloat(int16_t sample);

// ---------------------------------------------------------------------------
// Rhythmic motor pattern

// Content of a channel follows its name: names beginning with lvn, pdn, pyn
// or mvn (either case) carry that nerve's units; any other name is an extra
// channel, a weaker copy of nerve (position mod 4) or plain noise.
struct PatternConfig {
  int channels = 4;                 // 1..16
  std::vector<std::string> names;   // empty or short: lvn, pdn, pyn, mvn, ch4, ch5, ...
  float sample_interval_us = 0.0f;  // per multiplexed value; 0: 10 kHz per channel
  double duration_s = 10.0;
  bool is_float = false;            // float32 data holding sample / 3000
  int format_version = 1;           // 1 or 2 (ABF2 sections, same samples)
  float file_version = 1.8f;        // version 1 files only
  int32_t start_date = 20240115;
  int32_t start_time_s = 36000;
  int16_t start_millisecs = 0;
  std::string comment = "synthetic recording";
  uint64_t seed = 1;
  bool extra_copies = true;         // extra channels: copies (true) or noise only
  bool identity_sequence = false;   // false: sampling sequence 15, 14, ... (non-identity)
  double cycle_period_s = 1.0;      // mean cycle period; each cycle jitters about 6 %
};

struct UnitTruth {
  std::string name;                   // "PD", "LP", "PY", "IC", "VD"
  std::vector<int32_t> spikes;        // sample index of each spike's positive peak, ascending
  std::vector<int32_t> burst_starts;  // first spike of each burst
  std::vector<int32_t> burst_ends;    // last spike of each burst (bursts cut by the end keep their spikes inside)
};

struct ChannelUnit {
  int unit = 0;             // index into GeneratedTruth::units
  float amplitude = 0;      // nominal peak height in sample units
  float min_peak = 0;       // smallest and largest noise-free peak height on this channel
  float max_peak = 0;
};

struct ChannelTruth {
  std::string name;
  std::vector<ChannelUnit> units;  // largest first; empty for noise channels
};

struct GeneratedTruth {
  int32_t samples_per_channel = 0;
  float ms_per_sample = 0;             // float32 interval x channels / 1000, as the reader computes it
  float noise_sd = 0;                  // white-noise standard deviation in sample units
  std::vector<int32_t> cycle_starts;   // sample index of each PD burst onset
  std::vector<UnitTruth> units;
  std::vector<ChannelTruth> channels;  // one per multiplexed position

  const UnitTruth* FindUnit(std::string_view name) const;
};

// The channel names a config gives (defaults filled in, cut to 10 characters).
std::vector<std::string> ChannelNames(const PatternConfig& cfg);

// The ABF header a config writes.
AbfHeader MakeHeader(const PatternConfig& cfg);

// Renders the pattern. The output is a pure function of the config: any
// chunk renders the same samples however the recording is cut.
class PatternSynth {
 public:
  explicit PatternSynth(const PatternConfig& cfg);
  ~PatternSynth();
  PatternSynth(const PatternSynth&) = delete;
  PatternSynth& operator=(const PatternSynth&) = delete;

  bool valid() const;  // false when the config is out of range
  const GeneratedTruth& truth() const;
  // Samples first .. first+count-1 of position `channel`.
  void Render(int channel, int64_t first, int64_t count, int16_t* out) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The whole recording in memory (tests): one vector per position.
std::vector<std::vector<int16_t>> GenerateSamples(const PatternConfig& cfg, GeneratedTruth* truth = nullptr);

// Generates and writes the recording in chunks. Returns false on an invalid
// config or a failed write.
bool WriteSyntheticAbf(const std::string& path, const PatternConfig& cfg, GeneratedTruth* truth = nullptr);

}  // namespace synth
