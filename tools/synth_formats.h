// Synthetic recordings in the other formats the program reads, rendered from
// the same seeded pattern as the ABF writer: SCP files in every header layout,
// text recordings, and spike files of each unit's ground truth.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/synth_abf.h"

namespace synth {

// ---------------------------------------------------------------------------
// SCP

inline constexpr int kScpOffVersion = 10;      // int16 (the int32 count follows at 12)
inline constexpr int kScpOffChannels = 12;     // int32
inline constexpr int kScpOffRate = 16;         // int32, Hz
inline constexpr int kScpOffTotal = 20;        // int32, values of all channels
inline constexpr int kScpOffDate = 32;         // year, month, day: int32 each
inline constexpr int kScpOffTime = 44;         // hour, minute, second: int32 each
inline constexpr int kScpOffDivisors = 56;     // 16 x int32, versions 713 on
inline constexpr int kScpOffCommentLen = 92;   // int32
inline constexpr int kScpOffNameLens = 96;     // int32 per channel
inline constexpr int kScpHeaderUnit = 1024;

// Where the text area starts for a version: 128 below 731, 144 to 733, 224 on.
int ScpTextStart(int version);
// The layouts the reader knows, one version of each.
inline const std::vector<int>& ScpLayoutVersions() {
  static const std::vector<int> v{712, 713, 731, 734};
  return v;
}

struct ScpHeader {
  int version = 734;
  int32_t rate_hz = 10000;
  int32_t year = 2024, month = 1, day = 15;
  int32_t hour = 10, minute = 0, second = 0;
  std::vector<int32_t> divisors;  // per channel; empty: 1 (version 713 on)
  std::string comment;
  std::vector<std::string> names;
  int32_t header_units = 0;  // 0: the fewest that hold the text area
  // Overrides for malformed-file tests.
  int32_t channel_count_field = -1;  // -1: the channels written
  int64_t total_field = -1;          // -1: the values written
};

// The header block, or empty when the names' length fields would run into
// the text area of the version (more than 8 channels below 731, 12 below 734)
// or channels is outside 1..16.
std::vector<char> BuildScpHeader(const ScpHeader& h, int channels, int64_t total_values);

// channels[p] holds the samples of channel p (equal lengths). Each value is
// stored as sample x divisor (saturated), so the reader's division gives the
// sample back.
bool WriteScp(const std::string& path, const ScpHeader& h, const std::vector<std::vector<int16_t>>& channels);

// The pattern as an SCP file of the config's channels at 10 kHz (or the
// config's interval), streamed in chunks.
bool WriteSyntheticScp(const std::string& path, const PatternConfig& cfg, int version,
                       GeneratedTruth* truth = nullptr, int32_t divisor = 1);

// ---------------------------------------------------------------------------
// Text recordings

struct TextOptions {
  // Header lines written before the data; the default names the channels.
  std::vector<std::string> header{"Channel data", "", "units counts"};
  char separator = ' ';  // ' ', '\t' or ','
  int width = 0;         // fields right-aligned in this many characters (0: as long as needed)
  bool crlf = true;      // "\r\n" line ends, as the program's files
};

// One line per sampling instant, one integer per channel. An empty second
// header line is replaced by the channel names.
bool WriteSyntheticText(const std::string& path, const PatternConfig& cfg, const TextOptions& opts = {},
                        GeneratedTruth* truth = nullptr);

// ---------------------------------------------------------------------------
// Spike files

// One spike file per unit of the pattern's truth ("<stem>.<unit>.spk.txt" in
// dir), as the program writes them: four header lines, one "%f" time per line
// (sample x the float32 seconds per sample). Gives the paths written (empty on
// a failed write).
std::vector<std::string> WriteSyntheticSpikeFiles(const std::string& dir, const std::string& stem,
                                                  const PatternConfig& cfg, GeneratedTruth* truth = nullptr);

// A spike file of given sample times at ms_per_sample, with the program's header.
bool WriteSpikeFile(const std::string& path, const std::string& datafile, const std::vector<int32_t>& samples,
                    float ms_per_sample, int32_t samples_per_channel);

}  // namespace synth

namespace synth {

// tarv-gen's options for these formats, taken out of the argument list before
// the ABF options are read. The format follows the --out name: ".scp" an SCP
// file, ".tap", ".asc" or ".txt" a text recording; --spike-dir DIR adds the
// truth's spike files.
struct FormatOptions {
  int scp_version = 734;
  int32_t divisor = 1;
  char separator = ' ';
  std::string spike_dir;
};
inline constexpr const char* kFormatUsage =
    "  --scp-version V     header layout of an SCP file (--out NAME.scp):\n"
    "                      712, 713, 731 or 734 (default 734)\n"
    "  --divisor D         SCP channel divisor, version 713 on (default 1)\n"
    "  --separator S       text recording (--out NAME.tap/.asc/.txt) field\n"
    "                      separator: blank, tab or comma (default blank)\n"
    "  --spike-dir DIR     also write one spike file per unit of the truth\n";
bool TakeFormatOptions(std::vector<std::string>& args, FormatOptions& opts, std::string& error);
// -1 when out names an ABF file and no spike files are asked for (the ABF
// writer goes on), else the exit status after writing.
int WriteFormatFromCommandLine(const std::string& out, const PatternConfig& cfg, const FormatOptions& opts);

}  // namespace synth
