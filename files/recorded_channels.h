// What an ABF file says of each recorded channel beyond its samples: part of
// the recording header, set by the readers (abf_file.h has the rest).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One recorded channel as its file describes it: its name in full, the unit
// of its values, sample x gain + offset in that unit, and how many of its
// values lay beyond the 16-bit range and were clipped. Only ABF files
// describe their channels; the other readers leave the list empty.
struct RecordedChannel {
  std::string name;
  std::string unit;
  double gain = 1.0;
  double offset = 0.0;
  std::int64_t clipped = 0;
};
void SetRecordedChannels(std::vector<RecordedChannel> channels);
const std::vector<RecordedChannel>& GetRecordedChannels();
// Where the last ABF file read keeps its values (until the next load).
std::int64_t GetABFDataOffset();
