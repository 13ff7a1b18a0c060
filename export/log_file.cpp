#include "export/log_file.h"

#include <filesystem>
#include <string>

#include "platform/paths.h"
#include "settings/settings.h"

namespace {

constexpr const char* kLogName = "Kelvoro.log";

struct LogState {
  paths::TextWriter file;
  std::string saveDir;
  std::string name = kLogName;
  std::string reason;  // of the last action that failed
};

LogState& Log() {
  static LogState log;
  return log;
}

}  // namespace

void ResetLogFile() {
  LogState& log = Log();
  log.file.Close();
  log.saveDir.clear();
  log.name = kLogName;
  log.reason.clear();
}

std::string LogFilePath() {
  Log().saveDir = GetIniSavePath();
  // An empty SaveDir puts the log in the current directory.
  const std::string& name = Log().name;
  return Log().saveDir.empty() ? name : paths::Join(Log().saveDir, name);
}

std::string LogFileReason() { return Log().reason; }

void SetLogFileName(const std::string& name) { Log().name = name.empty() ? kLogName : name; }

std::string LogFileRenamePath(const std::string& name) {
  // The log's own path without its name keeps the separator after the
  // directory, also where the directory is a root ("/", "c:\").
  std::string logPath = LogFilePath();
  return logPath.substr(0, logPath.size() - Log().name.size()) + name;
}

int LogFile(int action, const std::string& text) {
  LogState& log = Log();
  switch (action) {
    case 1:
      log.file.Close();
      if (log.file.Open(LogFilePath())) return 1;
      log.reason = log.file.Reason();
      return -1;
    case 2:
      // Writing while closed is a caller error; the writer ignores it.
      log.file.Write(text + "\n");
      return 1;
    case 0:
      // A line that did not reach the disk is reported like a failed open.
      if (!log.file.IsOpen()) return 1;
      if (log.file.Close()) return 1;
      log.reason = log.file.Reason();
      return -1;
    case 3: {
      std::string logPath = LogFilePath();
      std::string target = LogFileRenamePath(text);
      // Renamed over an older file of that name in one step, so a rename
      // that fails leaves both the log and the older file as they were.
      std::error_code ec;
      std::filesystem::rename(logPath, target, ec);
      if (!ec) return 1;
      log.reason = ec.message();
      return -1;
    }
    default:
      return 1;
  }
}
