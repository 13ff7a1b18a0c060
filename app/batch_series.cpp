/*
 * Checks and bookkeeping for the batch command's outputs. CheckWritableDir tests a folder by
 * writing and then removing a probe file. SaveCounted runs the save command and copies its report
 * into a SaveOutcome, which SaveSummary turns into the tail of a summary line. JoinTables reads
 * every table part, compares their settings and rejects clashing recording names, and only then
 * writes the series files. It reports on out and err and returns 0, 1 or 2.
 */
#include "app/batch_series.h"

#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "platform/paths.h"
#include "channels/channels.h"
#include "export/spike_files.h"
#include "phase/series_part.h"
#include "phase/series_stats.h"
#include "phase/series_table.h"
#include "settings/settings.h"

namespace fs = std::filesystem;

namespace batch {

bool CheckSaveDir(const std::string& dir, std::string& error) {
  return CheckWritableDir(dir, "save directory", error);
}

bool CheckWritableDir(const std::string& dir, const std::string& what, std::string& error) {
  // An empty dir stands for the current directory, both in the path tested and in the message.
  const std::string shown = what + " " + (dir.empty() ? "." : dir);
  const fs::path path = dir.empty() ? fs::path(".") : fs::path(dir);
  std::error_code ec;
  // The error_code overload does not throw. A failed lookup yields a status that exists() reports
  // false, so a missing or unreadable path ends in the first branch.
  const fs::file_status status = fs::status(path, ec);
  if (!fs::exists(status)) {
    error = shown + " does not exist";
    return false;
  }
  if (!fs::is_directory(status)) {
    error = shown + " is not a directory";
    return false;
  }
  // Permissions say little (network folders, read-only mounts, root): try it.
  const fs::path probe = path / (".tarvenholt-probe-" + paths::UniqueSuffix());
  bool writable = false;
  {
    std::ofstream file(probe, std::ios::binary);
    // Opening, writing one byte and flushing must each succeed. The stream closes at the end of
    // this block, before the probe is removed.
    writable = static_cast<bool>(file) && static_cast<bool>(file << 'x') &&
               static_cast<bool>(file.flush());
  }
  // A removal error is absorbed by ec: the result rests only on whether the write worked.
  fs::remove(probe, ec);
  if (!writable) {
    error = shown + " cannot be written";
    return false;
  }
  return true;
}

SaveOutcome SaveCounted(int mode) {
  // The save command itself, so that names shared by two channels are told
  // apart here too.
  SaveReport report;
  SaveSpikes(-1, mode, &report);
  SaveOutcome o;
  o.written = static_cast<int>(report.written.size());
  o.planned = report.planned;
  o.failed = report.failed;
  o.stopped = report.stopped;
  o.renamed = report.renamed;
  return o;
}

std::string SaveSummary(const SaveOutcome& o, const std::string& dir) {
  const std::string where = dir.empty() ? "." : dir;
  // Example: written 3, planned 5, failed "out/b.spk" in "out" gives ", 3 of 5 files saved in out,
  // not all: b.spk could not be written". If stopped, the rest clause follows too, since 3 + 1 <
  // 5.
  if (o.failed.empty()) return ", saved in " + where;
  std::string text = o.written == 0
                         ? ", not saved"
                         : paths::Format(", %d of %d files saved in %s, not all", o.written,
                                         o.planned, where.c_str());
  text += ": " + paths::FileName(o.failed) + " could not be written";
  // The failed file counts as tried, so this clause appears only when files remain beyond written
  // + 1.
  if (o.stopped && o.written + 1 < o.planned) text += ", the rest was not tried";
  return text;
}

std::string SameNameRecordings(const std::vector<std::string>& recordings) {
  for (size_t i = 0; i < recordings.size(); ++i) {
    // Each recording is compared with every earlier one, and the first clash found is reported.
    for (size_t k = 0; k < i; ++k) {
      if (!paths::SameFileName(paths::FileName(recordings[k]), paths::FileName(recordings[i]))) continue;
      std::error_code ec;
      // Identical path text, or one file on disk, means one recording named twice. An error from
      // equivalent (for instance a missing file) counts as not equivalent.
      if (recordings[k] == recordings[i] || fs::equivalent(recordings[k], recordings[i], ec))
        return recordings[i] + " is named twice";
      return recordings[k] + " and " + recordings[i] +
             " have one file name: their files would replace each other's (give them save directories "
             "of their own)";
    }
  }
  return {};
}

std::string TablePath(const std::string& name, const std::string& saveDir) {
  // Also "\\t.csv" and "d:t.csv" on Windows: rooted, so not in saveDir.
  if (fs::path(name).has_root_path()) return name;
  return paths::Join(saveDir, name);
}

int JoinTables(const std::string& outName, const std::vector<std::string>& parts,
               const std::optional<std::string>& conditionsPath,
               const std::vector<std::string>& commandLine, std::ostream& out, std::ostream& err) {
  const char* const program = "tarvenholt-batch: ";
  const series::SeriesFiles files = series::SeriesFileNames(TablePath(outName, GetIniSavePath()));
  std::string why;
  if (!CheckWritableDir(paths::DirName(files.table), "folder of the table", why)) {
    err << program << why << "\n";
    return 2;
  }
  series::Conditions conditions;
  if (conditionsPath && !series::ReadConditions(*conditionsPath, conditions, why)) {
    err << program << why << "\n";
    return 2;
  }
  // Every part read before anything is written: a table without one of its
  // recordings would pass for the whole series.
  std::vector<series::RecordingResult> recordings(parts.size());
  std::vector<std::string> recordingPaths;
  series::RunInfo run;
  for (size_t i = 0; i < parts.size(); ++i) {
    series::RunInfo partRun;
    if (!series::ReadTablePart(parts[i], recordings[i], partRun, why)) {
      err << program << why << "\n";
      return 2;
    }
    recordingPaths.push_back(recordings[i].path);
    // The first part's settings path is the one kept for the JSON; later parts that differ only
    // warn.
    if (i == 0) {
      run.settingsPath = partRun.settingsPath;
    } else if (partRun.settingsPath != run.settingsPath) {
      err << program << "Warning: " << parts[i] << " was made with the settings " << partRun.settingsPath
          << ", " << parts[0] << " with " << run.settingsPath << "; the JSON names the first\n";
    }
  }
  const std::string same = SameNameRecordings(recordingPaths);
  if (!same.empty()) {
    err << program << same << "\n";
    return 2;
  }
  run.commandLine = commandLine;
  std::vector<std::string> warnings;
  std::string failed;
  // The conditions go to the writer only when a conditions file was named.
  if (!series::WriteSeries(files, recordings, conditionsPath ? &conditions : nullptr, run, warnings,
                           failed)) {
    err << program << "cannot write " << failed << "\n";
    return 1;
  }
  for (const std::string& w : warnings) err << w << "\n";
  int analysed = 0;
  for (const series::RecordingResult& r : recordings) {
    if (r.status == series::Status::Analysed) {
      ++analysed;
    } else {
      err << r.name << ": " << r.message << " (no rows)\n";
    }
  }
  for (const std::string& f : series::SeriesFilesWritten(files, conditionsPath ? &conditions : nullptr))
    out << f << "\n";
  out << analysed << " of " << recordings.size() << " recordings analysed\n";
  // Example: 4 of 5 analysed prints "4 of 5 recordings analysed" and returns 1. An empty parts
  // list gives "0 of 0" and returns 0.
  return analysed == static_cast<int>(recordings.size()) ? 0 : 1;
}

}  // namespace batch
