// The export formats: one row each. A further format is its writer in
// export/, one row in ExportFormats(), and its test; the batch command makes
// its option and help text from the row.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

struct ExportFormat {
  const char* option;    // the batch command's option: "--export"
  const char* argument;  // what the option takes: "CHANNELS"
  const char* help;      // the option's help, lines separated by '\n'
  // Checks the option's value before any recording is read: false with a
  // message in error.
  bool (*parse)(const std::string& value, std::string& error);
  // Writes the loaded recording's files; useRange: only X1 to X2 (--x1 or
  // --x2 given). Prints the log line the window's batch writes; false when
  // nothing was written.
  bool (*write)(const std::string& value, bool useRange, const std::string& recording, std::ostream& out,
                std::ostream& err);
};

// In the order the batch command's help lists them.
const std::vector<ExportFormat>& ExportFormats();
