// The series table over the recordings of the auto-file list, as the window's
// Tools menu offers it: each recording loaded, its stored settings applied,
// extracted and analysed against one reference, then one table, summary and
// JSON for all of them (the batch's --phase REF --table FILE).
#pragma once

#include <string>
#include <vector>

#include "files/formats.h"
#include "phase/phase.h"
#include "phase/series_table.h"

struct SeriesRunChoice {
  std::string reference;  // a spike channel's name, or "#N"
  SuspiciousAnswer answer = SuspiciousAnswer::Ask;
  std::string tablePath;
  std::string conditionsPath;  // "" none
  // How each recording is opened: the session's open, which shows it and
  // applies its stored settings; empty: the reader alone.
  std::function<int(const std::string&)> open;
};

struct SeriesRunOutcome {
  int analysed = 0, cancelled = 0, failed = 0;
  series::SeriesFiles files;
  std::vector<std::string> written;  // every file of the table, as WriteSeries writes them
  std::vector<std::string> warnings;
};

// 1 the files were written; -1 refused or failed (after its message).
int RunSeriesTable(const SeriesRunChoice& choice, SeriesRunOutcome& outcome);
