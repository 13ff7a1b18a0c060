// Builds small ABF version 1 files byte by byte for the reader tests.
#pragma once

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace abf_test {

// One physical channel's unit and scale fields (the telegraph ones need a
// header of 10 blocks).
struct ChannelScale {
  std::string unit;  // 8 bytes, blank padded
  float instrumentScale = 1.0f;
  float signalGain = 1.0f;
  float programmableGain = 1.0f;
  float instrumentOffset = 0.0f;
  float signalOffset = 0.0f;
  int16_t telegraphEnable = 0;
  float telegraphGain = 1.0f;
};

struct AbfSpec {
  std::string signature = "ABF ";
  int32_t dataBlock = 4;              // header size in 512-byte blocks
  std::optional<int32_t> blockField;  // a different block number stored at 40
  std::optional<size_t> truncateTo;   // cut the file to this many bytes
  float version = 1.65f;
  std::optional<int32_t> acqLength;   // default: the number of values written
  int32_t startDate = 20240102;
  int32_t startTime = 3600;
  int16_t startMillisecs = 0;
  int16_t dataFormat = 0;
  int16_t numChannels = 1;
  float sampleIntervalUs = 100.0f;
  float adcRange = 10.0f;
  int32_t adcResolution = 32768;
  std::string oldComment;             // at 310, 56 bytes, blank padded
  std::string newComment;             // at 5154, 128 bytes, blank padded
  std::vector<int16_t> samplingSeq;   // default 0, 1, 2, ...
  std::vector<std::string> names;     // 10-byte fields, zero padded
  std::vector<int16_t> intData;
  std::vector<float> floatData;
  size_t trailingBytes = 0;           // other sections after the data
  std::vector<ChannelScale> scales;   // per physical channel; none: all fields 0
};

inline void Put(std::string& b, size_t off, const void* p, size_t n) {
  if (b.size() < off + n) b.resize(off + n, '\0');
  std::memcpy(&b[off], p, n);
}
template <typename T>
void PutValue(std::string& b, size_t off, T v) {
  Put(b, off, &v, sizeof v);  // the test hosts are little-endian, as the format
}
inline void PutText(std::string& b, size_t off, const std::string& text, size_t field, char pad) {
  std::string f = text.substr(0, field);
  f.resize(field, pad);
  Put(b, off, f.data(), field);
}

// Just the header block (the whole block, zero filled).
inline std::string BuildHeader(const AbfSpec& s) {
  size_t headerSize = static_cast<size_t>(s.dataBlock) * 512;
  std::string b(std::max<size_t>(headerSize, 602), '\0');
  Put(b, 0, s.signature.data(), s.signature.size());
  PutValue(b, 4, s.version);
  int32_t values = static_cast<int32_t>(s.dataFormat == 1 ? s.floatData.size() : s.intData.size());
  PutValue(b, 10, s.acqLength.value_or(values));
  PutValue(b, 20, s.startDate);
  PutValue(b, 24, s.startTime);
  PutValue(b, 40, s.blockField.value_or(s.dataBlock));
  PutValue(b, 100, s.dataFormat);
  PutValue(b, 120, s.numChannels);
  PutValue(b, 122, s.sampleIntervalUs);
  PutValue(b, 244, s.adcRange);
  PutValue(b, 252, s.adcResolution);
  PutText(b, 310, s.oldComment, 56, ' ');
  PutValue(b, 366, s.startMillisecs);
  for (int i = 0; i < 16; ++i) {
    int16_t q = i < static_cast<int>(s.samplingSeq.size()) ? s.samplingSeq[i] : static_cast<int16_t>(i);
    PutValue(b, 410 + 2 * i, q);
  }
  for (size_t i = 0; i < s.names.size() && i < 16; ++i) PutText(b, 442 + 10 * i, s.names[i], 10, '\0');
  for (size_t q = 0; q < s.scales.size() && q < 16; ++q) {
    const ChannelScale& c = s.scales[q];
    PutText(b, 602 + 8 * q, c.unit, 8, ' ');
    PutValue(b, 730 + 4 * q, c.programmableGain);
    PutValue(b, 922 + 4 * q, c.instrumentScale);
    PutValue(b, 986 + 4 * q, c.instrumentOffset);
    PutValue(b, 1050 + 4 * q, c.signalGain);
    PutValue(b, 1114 + 4 * q, c.signalOffset);
    if (headerSize >= 4576 + 64) {
      PutValue(b, 4512 + 2 * q, c.telegraphEnable);
      PutValue(b, 4576 + 4 * q, c.telegraphGain);
    }
  }
  if (headerSize >= 5154 + 128) PutText(b, 5154, s.newComment, 128, ' ');
  b.resize(headerSize);
  return b;
}

inline std::string BuildAbf(const AbfSpec& s) {
  std::string b = BuildHeader(s);
  if (s.dataFormat == 1)
    b.append(reinterpret_cast<const char*>(s.floatData.data()), s.floatData.size() * sizeof(float));
  else
    b.append(reinterpret_cast<const char*>(s.intData.data()), s.intData.size() * sizeof(int16_t));
  b.append(s.trailingBytes, '\x5a');
  if (s.truncateTo && *s.truncateTo < b.size()) b.resize(*s.truncateTo);
  return b;
}

}  // namespace abf_test
