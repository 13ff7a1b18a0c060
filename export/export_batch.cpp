/*
 * Runs the channel export and the decimation for the batch command on the loaded recording, and
 * checks their option values before any recording is read. ParseExportChannels and
 * ParseDecimateChoice only check the shape of the text. BatchExport and BatchDecimate split the
 * same text again and resolve each channel number or name against the loaded recording through
 * FindRawChannel. BatchExport must call ReadExportChoices before ExportFiles, because the export
 * works from the choices read last. Any failure prints a skip line on out and, where there is one,
 * the reason on err.
 */
#include "export/export_batch.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <vector>

#include "platform/paths.h"
#include "channels/channels.h"
#include "export/decimate.h"
#include "export/export_abf.h"
#include "settings/settings.h"

namespace {

// getline drops an empty field after a last comma, so it is added back: "3," gives {"3", ""} and
// fails the empty-part checks. Empty text gives no parts at all.
std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, ',')) parts.push_back(part);
  if (!text.empty() && text.back() == ',') parts.push_back(std::string());
  return parts;
}

// Only one or two digits count as a number, so "123" or "-1" is looked up as a name.
bool IsNumber(const std::string& s) {
  return !s.empty() && s.size() <= 2 && s.find_first_not_of("0123456789") == std::string::npos;
}

// A raw channel of the loaded recording by number or name; -1 when none.
int FindRawChannel(const std::string& token) {
  // A number is a position among the raw channels and is mapped through GetRawChannel. For
  // example, "2" with four raw channels gives GetRawChannel(2), and "7" with four gives -1.
  if (IsNumber(token)) {
    int slot = std::stoi(token);
    return slot < GetNumRawChannels() ? GetRawChannel(slot) : -1;
  }
  for (int i = 0; i < GetNumRawChannels(); ++i)
    if (GetChanName(GetRawChannel(i)) == token) return GetRawChannel(i);
  return -1;
}

// The whole text must be consumed, so "1.5s" fails at 's'. errno catches an overflow such as
// "1e999", isfinite rejects "inf" and "nan", and negative values are refused.
bool ParseSeconds(const std::string& text, double& value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return errno == 0 && end && *end == '\0' && std::isfinite(value) && value >= 0.0;
}

}  // namespace

// Only the shape is checked here, so a name the recording lacks passes now and fails later in
// BatchExport. "1,,2" and "1," are refused.
bool ParseExportChannels(const std::string& text, std::string& error) {
  std::vector<std::string> parts = Split(text);
  if (parts.empty()) {
    error = "--export needs channel numbers or names, comma-separated";
    return false;
  }
  for (const std::string& p : parts)
    if (p.empty()) {
      error = "--export takes channel numbers or names, comma-separated, not '" + text + "'";
      return false;
    }
  return true;
}

// "0.5" and "0.5,Vm" pass. "0.5," fails on its empty second part, and "0.5,1,2" fails on the part
// count.
bool ParseDecimateChoice(const std::string& text, std::string& error) {
  std::vector<std::string> parts = Split(text);
  double seconds = 0.0;
  if (parts.empty() || parts.size() > 2 || !ParseSeconds(parts[0], seconds) ||
      (parts.size() == 2 && parts[1].empty())) {
    error = "--decimate takes INTERVAL or INTERVAL,CHANNEL (seconds; number or name), not '" +
            text + "'";
    return false;
  }
  return true;
}

bool BatchExport(const std::string& channels, const std::string& recording, std::ostream& out,
                 std::ostream& err) {
  // Every row starts at 0 (not exported), and the comments stay empty.
  std::array<int, kExportRows> files{};
  std::array<std::string, kExportRows> comments;
  for (const std::string& token : Split(channels)) {
    int slot = FindRawChannel(token);
    // The value checked is the raw channel's own number, which is also used as the row, so a
    // channel numbered 16 or more cannot be exported. Naming a channel twice just marks the same
    // row again.
    if (slot < 0 || slot >= kExportRows) {
      err << "Notice: " << recording << " has no channel " << token << "\n";
      out << paths::Format("** %s ERROR! --> skipped **\n", recording.c_str());
      return false;
    }
    // Every named channel goes into output file 1.
    files[static_cast<size_t>(slot)] = 1;
  }
  ReadExportChoices(files, comments);
  std::string why;
  if (ExportFiles(&why) != 1) {
    // A reason starting with "Can't" is printed as an error, any other as a notice. An empty
    // reason, meaning the channel count no longer fits the choices, prints nothing on err.
    if (!why.empty()) err << (why.rfind("Can't", 0) == 0 ? "Error: " : "Notice: ") << why << "\n";
    out << paths::Format("** %s ERROR! --> skipped **\n", recording.c_str());
    return false;
  }
  out << paths::Format("%s exported\n", recording.c_str()) << "  " << ExportFilePath(1) << "\n";
  return true;
}

bool BatchDecimate(const std::string& text, bool useRange, const std::string& recording,
                   std::ostream& out, std::ostream& err) {
  // The text has already passed ParseDecimateChoice, so parts[0] exists and parses, and the result
  // of ParseSeconds is not checked again.
  std::vector<std::string> parts = Split(text);
  DecimateChoice choice;
  ParseSeconds(parts[0], choice.interval);
  choice.channel = GetIniDecimateChan();
  if (parts.size() == 2) {
    choice.channel = FindRawChannel(parts[1]);
    if (choice.channel < 0) {
      err << "Notice: " << recording << " has no channel " << parts[1] << "\n";
      out << paths::Format("** %s ERROR! --> skipped\n", recording.c_str());
      return false;
    }
  }
  choice.samplesPerInterval = SamplesForInterval(choice.interval);
  choice.useRange = useRange ? 1 : 0;
  std::string why;
  // When the check fails it has printed its own notices, so only the skip line follows.
  const bool checked = CheckDecimateChoice(choice);  // its "Notice" boxes are printed
  if (!checked ||
      DecimateFile(choice.channel, choice.samplesPerInterval, choice.useRange, &why) != 1) {
    // A failed DecimateFile that gave no reason gets the fixed cancellation text instead.
    if (checked)
      err << "Error: " << (why.empty() ? "Decimation Cancelled - problem opening file" : why)
          << "\n";
    out << paths::Format("** %s ERROR! --> skipped\n", recording.c_str());
    return false;
  }
  out << paths::Format("%s decimated --> %s.%s.dec\n", recording.c_str(), recording.c_str(),
                       paths::SanitizeNamePart(GetChanName(choice.channel)).c_str())
      << "  " << DecimateFilePath(choice.channel) << "\n";
  return true;
}
