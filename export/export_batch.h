// The export tools as the batch command runs them on the loaded recording.
#pragma once

#include <iosfwd>
#include <string>

// Writes the named channels (numbers or names, comma-separated) of the loaded
// recording into output file 1 ("1_<base>.abf" in SaveDir). Prints the log
// line the window's batch writes; false when nothing was written.
bool BatchExport(const std::string& channels, const std::string& recording, std::ostream& out,
                 std::ostream& err);

// Decimates the loaded recording: text is "INTERVAL" (seconds) or
// "INTERVAL,CHANNEL" (number or name; default the settings' DecimateChannel);
// useRange limits it to X1 to X2.
bool BatchDecimate(const std::string& text, bool useRange, const std::string& recording,
                   std::ostream& out, std::ostream& err);

// Checks an option's value before any recording is read: false with a
// message in error.
bool ParseExportChannels(const std::string& text, std::string& error);
bool ParseDecimateChoice(const std::string& text, std::string& error);
