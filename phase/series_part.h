// A recording's share of a series table, written by a run of its own (one
// task of GNU parallel or of a cluster's job array) and joined later into the
// table, summary and JSON that one run over all recordings would write.
#pragma once

#include <string>
#include <vector>

#include "phase/series_table.h"

namespace series {

// "<recording's file name>.table-part.csv".
std::string TablePartName(const std::string& recordingName);

// Everything the table, the summary and the JSON take from the recording,
// with every number's exact value. False when the file could not be written.
bool WriteTablePart(const std::string& path, const RecordingResult& recording, const RunInfo& run);

// The recording and the run back from a part; false with the reason in error
// for a file that is not a part or is damaged.
bool ReadTablePart(const std::string& path, RecordingResult& recording, RunInfo& run,
                   std::string& error);

}  // namespace series
