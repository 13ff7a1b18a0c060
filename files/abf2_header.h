// The header of ABF version 2 recordings: its sections read and checked, and
// the recording described by a version 1 header block.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace abf2 {

struct Recording {
  // A version 1 header block (gap-free, version 1.83, identity sampling
  // sequence) with the channel count, value count, format, dates, interval,
  // ADC range and resolution, names, units, scales and comment of the recording; the data
  // section block number in it points just past the block itself.
  std::vector<std::uint8_t> v1Header;
  std::int64_t dataOffset = 0;  // where the values are in the version 2 file
  float fileVersion = 0.0f;     // major + minor / 10 + bugfix / 100
  float timePerSample = 0.0f;   // ms, the per-channel interval / 1000 as float32
  // Each channel's name and unit in full (the header block keeps 10 and 8
  // characters of them).
  std::vector<std::string> names;
  std::vector<std::string> units;
};

// Reads the header of f (fileSize bytes). Empty on success; otherwise the
// text of the "Error" box. A channel count of 0 or above 16, or a data section
// beyond the file, is left for the common checks of the version 1 path.
std::string ReadHeader(std::FILE* f, std::uintmax_t fileSize, Recording& out);

}  // namespace abf2
