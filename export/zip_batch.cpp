/*
 * Writes an archiver batch file through the log file in a fixed order: open it (LogFile 1), append
 * one command per recording (2), close it (0), then rename it to kvzip.bat (3). Each step must
 * report 1 before the next runs; any failure shows an "Error" box and returns -1. Recordings whose
 * names a batch file cannot carry are counted and skipped rather than failing the run. Only a
 * finished batch file stores the archiver in the settings.
 */
#include "platform/status_line.h"
#include "export/zip_batch.h"

#include <vector>

#include "export/log_file.h"
#include "platform/paths.h"
#include "platform/runtime.h"
#include "files/abf_file.h"
#include "settings/settings.h"

namespace {

constexpr const char* kBatchName = "kvzip.bat";

// A double quote would end the quoting that Quoted adds, and a control character would break the
// command line.
bool Carried(const std::string& path) {
  for (unsigned char ch : path)
    if (ch < 0x20 || ch == 0x7f || ch == '"') return false;
  return true;
}

// A file name with blanks or the interpreter's own characters would split
// the command or run another one: it goes in double quotes, and a '%' is
// doubled so that the batch file does not expand it.
std::string Quoted(const std::string& path) {
  // An empty path counts as not plain, so it is written as "" and does not drop out of the
  // command, which would shift the arguments.
  bool plain = !path.empty();
  for (unsigned char ch : path)
    if (ch == ' ' || std::string("&|<>^()%!,;=`$'").find(static_cast<char>(ch)) != std::string::npos)
      plain = false;
  if (plain) return path;
  std::string out = "\"";
  for (char ch : path) {
    out += ch;
    // Inside the quotes the batch file would still expand '%', so "50%.abf" becomes "50%%.abf".
    if (ch == '%') out += '%';
  }
  return out + "\"";
}

}  // namespace

std::optional<std::string> ZipLine(const std::string& archiver, const std::string& path) {
  if (!Carried(path)) return std::nullopt;
  // "d:\rec\exp07.abf" gives "d:\rec\exp07.zip"; a path shorter than three characters gives just
  // "zip".
  const std::string archive = path.substr(0, path.size() >= 3 ? path.size() - 3 : 0) + "zip";
  return paths::Format("%s %s %s", archiver.c_str(), Quoted(archive).c_str(),
                       Quoted(path).c_str());
}

int doPKZip(const std::string& archiver, int allFiles) {
  if (LogFile(1, "") != 1) {
    MessagePopup("Error", paths::WithReason(paths::Format("Can't open log file %s",
                                                          LogFilePath().c_str()),
                                            LogFilePath(), LogFileReason()));
    return -1;
  }
  std::vector<std::string> recordings;
  if (allFiles) {
    for (int i = 0; i < GetNumAutoFiles(); ++i) recordings.push_back(GetAutoFilename(i));
  } else {
    recordings.push_back(GetCurLoadName());
  }
  // Skipped recordings are reported only after the batch file is in place.
  int leftOut = 0;
  for (const std::string& path : recordings) {
    if (std::optional<std::string> line = ZipLine(archiver, path))
      LogFile(2, *line);
    else
      ++leftOut;
  }
  // A log that did not reach the disk whole is not handed out as a batch file.
  if (LogFile(0, "") != 1) {
    MessagePopup("Error", paths::WithReason(paths::Format("Can't write %s", LogFilePath().c_str()),
                                            LogFilePath(), LogFileReason()));
    return -1;
  }
  if (LogFile(3, kBatchName) != 1) {
    MessagePopup("Error", paths::WithReason(paths::Format("Can't rename %s to %s",
                                                          LogFilePath().c_str(),
                                                          LogFileRenamePath(kBatchName).c_str()),
                                            LogFileRenamePath(kBatchName), LogFileReason()));
    return -1;
  }
  SetStatusMsg(paths::SavedFilesText({LogFileRenamePath(kBatchName)}), 0, 0, 0, nullptr);
  if (leftOut > 0)
    MessagePopup("Notice",
                 paths::Format("%d file(s) left out of %s: their names hold characters a batch "
                               "file cannot carry.",
                               leftOut, kBatchName));
  // The archiver is saved only after a successful run, so a failed run leaves ZipDir as it was.
  SetIniZipPath(archiver);
  WriteIniFile(0);
  return 1;
}
