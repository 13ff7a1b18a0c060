#include "files/abf2_header.h"

#include "files/le_bytes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "files/abf_layout.h"
#include "platform/system.h"

namespace abf2 {
namespace {

constexpr std::uint64_t kBlock = 512;
// The section map: block index (uint32), bytes per entry (uint32), entry
// count (int64) of each section, from byte 76 of the file.
constexpr std::size_t kOffSectionMap = 76;
constexpr int kProtocolSection = 0;
constexpr int kAdcSection = 1;
constexpr int kStringsSection = 9;
constexpr int kDataSection = 10;
constexpr std::size_t kFileHeaderBytes = kOffSectionMap + 18 * 16;

constexpr std::size_t kOffFileVersion = 4;
constexpr std::size_t kOffStartDate = 16;
constexpr std::size_t kOffStartTimeMs = 20;
constexpr std::size_t kOffDataFormat = 30;

// Protocol section fields.
constexpr std::size_t kOffSequenceInterval = 2;
constexpr std::size_t kOffAdcRange = 110;
constexpr std::size_t kOffAdcResolution = 118;
constexpr std::size_t kOffCommentIndex = 132;
constexpr std::size_t kProtocolBytes = kOffCommentIndex + 4;

// ADC section fields, per entry.
constexpr std::size_t kOffAdcTelegraphEnable = 2;
constexpr std::size_t kOffAdcTelegraphGain = 6;
constexpr std::size_t kOffAdcProgrammableGain = 28;
constexpr std::size_t kOffAdcInstrumentScale = 40;
constexpr std::size_t kOffAdcInstrumentOffset = 44;
constexpr std::size_t kOffAdcSignalGain = 48;
constexpr std::size_t kOffAdcSignalOffset = 52;
constexpr std::size_t kOffAdcNameIndex = 74;
constexpr std::size_t kOffAdcUnitsIndex = 78;
constexpr std::size_t kAdcEntryBytes = kOffAdcNameIndex + 4;
// An entry shorter than this has no unit (read as index 0).
constexpr std::size_t kAdcEntryFullBytes = kOffAdcUnitsIndex + 4;

// The strings section's own header comes before the strings.
constexpr std::size_t kStringsHeader = 44;
// Real strings sections hold a few hundred bytes; a larger claim is not read
// beyond this (names past it read as empty), so a corrupt size never costs memory.
constexpr std::uint64_t kMaxStringsBytes = 1 << 20;

constexpr std::size_t kV1Blocks = 11;  // holds every field up to the comment at 5154

const char kHeaderError[] = "file read error - fileHeader";

struct Section {
  std::uint64_t block = 0;
  std::uint64_t bytes = 0;
  std::int64_t entries = 0;
  std::uint64_t Offset() const { return block * kBlock; }
};

using le::Get;

template <typename T>
void Put(std::vector<std::uint8_t>& b, std::size_t off, T value) {
  std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint16_t> v =
      std::bit_cast<decltype(v)>(value);
  for (std::size_t i = 0; i < sizeof(T); ++i) b[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void PutText(std::vector<std::uint8_t>& b, std::size_t off, const std::string& text,
             std::size_t width, char pad) {
  for (std::size_t i = 0; i < width; ++i)
    b[off + i] = static_cast<std::uint8_t>(i < text.size() ? text[i] : pad);
}

// Reads len bytes at off; false when they are not all in the file.
bool ReadAt(std::FILE* f, std::uintmax_t fileSize, std::uint64_t off, std::size_t len,
            std::vector<std::uint8_t>& out) {
  if (off > fileSize || len > fileSize - off) return false;
  out.assign(len, 0);
  return sys::SeekTo(f, off) &&
         std::fread(out.data(), 1, len, f) == len;
}

Section SectionAt(const std::vector<std::uint8_t>& head, int index) {
  const std::size_t at = kOffSectionMap + 16 * static_cast<std::size_t>(index);
  return Section{Get<std::uint32_t>(head, at), Get<std::uint32_t>(head, at + 4),
                 Get<std::int64_t>(head, at + 8)};
}

// String k (from 1) of the strings section: the k-th zero-terminated string
// after its header. Index 0, or one beyond the strings, names nothing.
std::string StringAt(const std::vector<std::uint8_t>& strings, std::int64_t k) {
  if (k < 1) return std::string();
  std::size_t at = kStringsHeader;
  for (std::int64_t i = 1; at < strings.size(); ++i) {
    std::size_t end = at;
    while (end < strings.size() && strings[end] != 0) ++end;
    if (i == k) return std::string(strings.begin() + static_cast<std::ptrdiff_t>(at),
                                   strings.begin() + static_cast<std::ptrdiff_t>(end));
    at = end + 1;
  }
  return std::string();
}

}  // namespace

std::string ReadHeader(std::FILE* f, std::uintmax_t fileSize, Recording& out) {
  out = Recording();
  std::vector<std::uint8_t> head;
  if (!f || !ReadAt(f, fileSize, 0, kFileHeaderBytes, head)) return kHeaderError;

  const Section protocolSec = SectionAt(head, kProtocolSection);
  const Section adcSec = SectionAt(head, kAdcSection);
  const Section stringsSec = SectionAt(head, kStringsSection);
  const Section dataSec = SectionAt(head, kDataSection);

  // The protocol section holds the interval, the ADC range and resolution.
  std::vector<std::uint8_t> protocol;
  if (protocolSec.block == 0 || protocolSec.bytes < kProtocolBytes ||
      !ReadAt(f, fileSize, protocolSec.Offset(), kProtocolBytes, protocol))
    return kHeaderError;

  // Channel names: only a believable channel count is read; any other is
  // refused by the common channel count check.
  const std::int64_t channels = adcSec.entries;
  std::vector<std::vector<std::uint8_t>> entries;
  if (channels >= 1 && channels <= abf1::kMaxAbfChannels) {
    if (adcSec.block == 0 || adcSec.bytes < kAdcEntryBytes) return kHeaderError;
    const auto bytes = static_cast<std::size_t>(std::min<std::uint64_t>(adcSec.bytes, kAdcEntryFullBytes));
    for (std::int64_t c = 0; c < channels; ++c) {
      const std::uint64_t at = adcSec.Offset() + static_cast<std::uint64_t>(c) * adcSec.bytes;
      entries.emplace_back();
      if (!ReadAt(f, fileSize, at, bytes, entries.back())) return kHeaderError;
    }
  }
  std::vector<std::uint8_t> strings;
  if (stringsSec.block != 0) {
    const std::uint64_t bytes = std::min(stringsSec.bytes, kMaxStringsBytes);
    if (!ReadAt(f, fileSize, stringsSec.Offset(), static_cast<std::size_t>(bytes), strings))
      return kHeaderError;
  }

  // The data section: interleaved values, 2 bytes for integers, 4 for floats.
  const std::int16_t format = Get<std::int16_t>(head, kOffDataFormat);
  if (format != 0 && format != 1) return "Unknown data format - data section";
  if (dataSec.block == 0 || dataSec.bytes != (format == 1 ? 4u : 2u))
    return "File read error - data section";
  if (dataSec.entries < 0) return "Bad sample count - data section";
  if (dataSec.entries > std::numeric_limits<std::int32_t>::max())
    return "File read error - data section";

  std::vector<std::uint8_t>& v1 = out.v1Header;
  v1.assign(kV1Blocks * abf1::kBlockSize, 0);
  PutText(v1, 0, "ABF ", 4, ' ');
  Put<float>(v1, abf1::kOffVersion, 1.83f);
  Put<std::int16_t>(v1, abf1::kOffOperationMode, 3);  // read as one continuous trace
  Put<std::int32_t>(v1, abf1::kOffAcqLength, static_cast<std::int32_t>(dataSec.entries));
  const std::uint32_t startMs = Get<std::uint32_t>(head, kOffStartTimeMs);
  Put<std::int32_t>(v1, abf1::kOffStartDate, Get<std::int32_t>(head, kOffStartDate));
  Put<std::int32_t>(v1, abf1::kOffStartTime, static_cast<std::int32_t>(startMs / 1000));
  Put<std::int16_t>(v1, abf1::kOffStartMillisecs, static_cast<std::int16_t>(startMs % 1000));
  Put<std::int32_t>(v1, abf1::kOffDataBlock, static_cast<std::int32_t>(kV1Blocks));
  Put<std::int16_t>(v1, abf1::kOffDataFormat, format);
  Put<std::int16_t>(v1, abf1::kOffNumChannels,
                    static_cast<std::int16_t>(std::clamp<std::int64_t>(channels, -1, 17)));
  const float interval = Get<float>(protocol, kOffSequenceInterval);
  const float timePerSample = interval / 1000.0f;
  // Version 1 keeps the interval between successive multiplexed values; the
  // float nearest interval / channels that gives back the same time per
  // sample (interval x channels / 1000, as a version 1 reader and the export
  // of channels compute it).
  if (channels >= 1) {
    const auto n = static_cast<float>(channels);
    float perValue = interval / n;
    for (int step = 0; step < 64 && std::isfinite(perValue) && perValue * n / 1000.0f != timePerSample;
         ++step)
      perValue = std::nextafter(perValue, perValue * n / 1000.0f < timePerSample
                                              ? std::numeric_limits<float>::infinity()
                                              : -std::numeric_limits<float>::infinity());
    if (perValue * n / 1000.0f != timePerSample) perValue = interval / n;
    Put<float>(v1, abf1::kOffSampleInterval, perValue);
  }
  Put<float>(v1, abf1::kOffAdcRange, Get<float>(protocol, kOffAdcRange));
  Put<std::int32_t>(v1, abf1::kOffAdcResolution, Get<std::int32_t>(protocol, kOffAdcResolution));
  for (int p = 0; p < abf1::kMaxAbfChannels; ++p) {
    const auto pp = static_cast<std::size_t>(p);
    const bool used = pp < entries.size();
    Put<std::int16_t>(v1, abf1::kOffSamplingSeq + 2 * pp, static_cast<std::int16_t>(used ? p : -1));
    const std::string name =
        used ? StringAt(strings, Get<std::int32_t>(entries[pp], kOffAdcNameIndex)) : std::string();
    PutText(v1, abf1::kOffChannelNames + abf1::kChannelNameLength * pp,
            name.substr(0, abf1::kChannelNameLength), abf1::kChannelNameLength, ' ');
    if (!used) continue;
    // The channel's scale where a version 1 file keeps it, so that one
    // reading serves both versions (and an export keeps it).
    const std::vector<std::uint8_t>& e = entries[pp];
    const std::string unit = StringAt(strings, Get<std::int32_t>(e, kOffAdcUnitsIndex));
    PutText(v1, abf1::kOffAdcUnits + abf1::kUnitLength * pp, unit.substr(0, abf1::kUnitLength),
            abf1::kUnitLength, ' ');
    const auto put = [&](std::size_t v1Off, std::size_t entryOff) {
      Put<float>(v1, v1Off + 4 * pp, Get<float>(e, entryOff));
    };
    put(abf1::kOffProgrammableGain, kOffAdcProgrammableGain);
    put(abf1::kOffInstrumentScale, kOffAdcInstrumentScale);
    put(abf1::kOffInstrumentOffset, kOffAdcInstrumentOffset);
    put(abf1::kOffSignalGain, kOffAdcSignalGain);
    put(abf1::kOffSignalOffset, kOffAdcSignalOffset);
    put(abf1::kOffTelegraphGain, kOffAdcTelegraphGain);
    Put<std::int16_t>(v1, abf1::kOffTelegraphEnable + 2 * pp,
                      Get<std::int16_t>(e, kOffAdcTelegraphEnable) != 0 ? 1 : 0);
    out.names.push_back(name);
    out.units.push_back(unit);
  }
  const std::string comment = StringAt(strings, Get<std::int32_t>(protocol, kOffCommentIndex));
  PutText(v1, abf1::kOffNewComment, comment.substr(0, abf1::kNewCommentLength),
          abf1::kNewCommentLength, '\0');

  out.dataOffset = static_cast<std::int64_t>(dataSec.Offset());
  out.timePerSample = timePerSample;
  const auto major = head[kOffFileVersion + 3];
  const auto minor = head[kOffFileVersion + 2];
  const auto bugfix = head[kOffFileVersion + 1];
  out.fileVersion = static_cast<float>(major) + static_cast<float>(minor) / 10.0f +
                    static_cast<float>(bugfix) / 100.0f;
  return std::string();
}

}  // namespace abf2
