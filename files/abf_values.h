// The data section of an ABF recording into its channel arrays and their
// level-1 summaries, split between two threads for large recordings (each
// thread first touches the pages it fills). The calling thread alone reports
// progress.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "channels/trace_summary.h"

namespace abf {

// Values per progress step: after each such chunk of the data section (the
// last one shorter) the caller hears how many frames are complete.
inline constexpr int kChunkValues = 60000;

struct ValuesJob {
  std::FILE* file = nullptr;       // the open recording
  std::string path;                // its name: a second thread opens it again
  std::int64_t offset = 0;         // first byte of the data section
  std::int64_t total = 0;          // values to read, a multiple of channels
  int channels = 1;                // 1..16
  bool isFloat = false;            // float32 values, else int16
  std::vector<std::int16_t*> dst;  // one array of total / channels samples per channel
  std::vector<MinMax*> level1;     // level-1 summary storage per channel, or null
  // Float values beyond the 16-bit range, per channel (`channels` entries),
  // added here when the load succeeds; may be null.
  std::int64_t* clipped = nullptr;
  // Splitting is worth it from this many samples per channel on.
  std::int64_t minFramesToSplit = std::int64_t(1) << 21;
  // Take the values straight from a mapping of the file instead of reading
  // them into a small buffer. Off by default: on the machines measured,
  // reading 288 MB through a mapping of the page cache cost about three times
  // the processor time of reading it in cache-sized pieces (TLB misses on
  // small pages outweigh the copy saved).
  bool mapFile = false;
  // Runs just before the worker thread is started; a std::system_error
  // thrown here stands for a system that gives no thread (for tests).
  std::function<void()> onWorkerStart;
};

// The float values of a float recording as the file holds them, one array of
// `frames` values per channel (the samples keep only 3000 x value). False
// when the file cannot be read that far.
bool ReadFloatChannels(const std::string& path, std::int64_t offset, int channels,
                       std::int64_t frames, std::vector<std::vector<float>>& out);

// Reads the values. onChunk(completeFrames) runs on the calling thread after
// every chunk, in order; by then those frames and their level-1 entries are
// written. False on a read error (the chunks reported so far stay valid).
bool LoadValues(const ValuesJob& job, const std::function<void(std::int64_t)>& onChunk);

}  // namespace abf
