// The field's phase measures from the series table's rows: per recording and
// channel (NAME.phase-stats.csv), across preparations per condition group and
// channel (NAME.across.csv), and the Q10 of the cycle frequency per
// preparation where the conditions hold a temperature (NAME.q10.csv).
//
// Each cycle and channel gives one value (the table's first row for them),
// taken only from cycles that are used and have a period, and only where the
// channel bursts in it. Means and SDs divide by N - 1; a value that cannot be
// computed is left empty.
#pragma once

#include <string>
#include <vector>

#include "phase/series_table.h"

namespace series {

// A column name of the statistics' tables that a conditions column may not take.
bool IsStatsColumn(const std::string& name);

// The conditions name the animal in this column; without it (or where a
// recording's value is empty) each recording is its own preparation.
inline constexpr const char* kPreparationColumn = "preparation";
inline constexpr const char* kTemperatureColumn = "temperature";

// True when the conditions have a "temperature" column whose every non-empty
// value is a number, and some value is: the Q10 table is written then.
bool HasTemperature(const Conditions* conditions);

// Every file WriteSeries writes: the table, the summary, the JSON, the phase
// statistics, the across table and (where HasTemperature) the Q10 table.
std::vector<std::string> SeriesFilesWritten(const SeriesFiles& files, const Conditions* conditions);

// Writes files.phaseStats, files.across and (where HasTemperature) files.q10
// from the analysed recordings in the table's order. A temperature column
// that is not numeric adds a warning. False with the file in error when a
// write failed.
bool WriteStats(const SeriesFiles& files, const std::vector<const RecordingResult*>& order,
                const Conditions* conditions, std::vector<std::string>& warnings,
                std::string& error);

}  // namespace series
