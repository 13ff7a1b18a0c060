// Channel export to ABF: chosen channels of the loaded recording, or of every
// auto file, copied into new ABF version 1 files "<n>_<base>.abf" in SaveDir.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace exportfile {
class ReplacingFile;
}

inline constexpr int kExportRows = 16;
inline constexpr int kExportCommentLength = 56;

// What the panel's rows asked for when an export started.
struct ExportChoices {
  int channelsAtStart = 0;
  std::array<int, kExportRows> fileOfRow{};  // 0 not exported, 1..16 output file
  // Index v - 1: the slots of output file v in row order, and its comment.
  std::array<std::vector<int>, kExportRows> channelsOfFile;
  std::array<std::string, kExportRows> commentOfFile;
};

// The rows' output-file numbers and comment texts into the export choices.
void ReadExportChoices(const std::array<int, kExportRows>& fileOfRow,
                       const std::array<std::string, kExportRows>& comments);
const ExportChoices& GetExportChoices();

// Exports the loaded recording (allFiles 0) or every auto file (1) with the
// choices read last: 1 done, -1 nothing chosen or failed.
// allFiles: each of the auto files opened with `open` (the session's open;
// empty: the ABF reader alone).
int DoExport(int allFiles, const std::function<int(const std::string&)>& open = {});

// Writes every output file of the loaded recording: 1, or -1 with the reason
// in why (empty when the channel count no longer fits the choices).
int ExportFiles(std::string* why = nullptr);
// The loaded recording's header block rewritten for output file v (empty when
// there is no header block to copy).
std::vector<uint8_t> BuildExportHeader(int outputFile);
// Writes it: 1, 0 when there is no header to copy, -1 when the write failed.
int WriteExportHeader(int outputFile, exportfile::ReplacingFile& file);
// The data section: 1, or -1 when a write failed.
int WriteExportData(int outputFile, exportfile::ReplacingFile& file);
// Whether the loaded recording has an ABF version 1 header block of its own to
// copy; when not, why says so.
bool HasExportableHeader(std::string& why);

// Where output file v of the loaded recording goes.
std::string ExportFilePath(int outputFile);

// The 32-bit float written for a sample of a float recording: sample / 3000,
// moved by the least step that makes the reader's 3000 x value give the
// sample back.
float ExportFloatValue(int16_t sample);
