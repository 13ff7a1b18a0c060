#include "app/batch_series.h"

#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "app/paths.h"
#include "channels/channels.h"
#include "export/spike_files.h"

namespace fs = std::filesystem;

namespace batch {

bool CheckSaveDir(const std::string& dir, std::string& error) {
  const std::string shown = dir.empty() ? "." : dir;
  const fs::path path = dir.empty() ? fs::path(".") : fs::path(dir);
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (!fs::exists(status)) {
    error = "save directory " + shown + " does not exist";
    return false;
  }
  if (!fs::is_directory(status)) {
    error = "save directory " + shown + " is not a directory";
    return false;
  }
  // Permissions say little (network folders, read-only mounts, root): try it.
  const fs::path probe = path / (".tarvenholt-probe-" + paths::UniqueSuffix());
  bool writable = false;
  {
    std::ofstream file(probe, std::ios::binary);
    writable = static_cast<bool>(file) && static_cast<bool>(file << 'x') &&
               static_cast<bool>(file.flush());
  }
  fs::remove(probe, ec);
  if (!writable) {
    error = "save directory " + shown + " cannot be written";
    return false;
  }
  return true;
}

SaveOutcome SaveCounted(int mode) {
  SaveOutcome o;
  const bool spikes = mode == 0 || mode == 1;
  const bool bursts = mode == 1 || mode == 2;
  std::vector<int> channels;
  for (int i = 0; i < GetNumSpkChannels(); ++i) channels.push_back(GetSpkChannel(i));
  for (int ch : channels) {
    if (spikes && GetChanNumSpikes(ch) > 0) ++o.planned;
    if (bursts && GetChanNumBursts(ch) > 0) ++o.planned;
  }
  // The save command's order and rules: a spike file that cannot be written
  // ends the save, a burst file only skips itself.
  for (int ch : channels) {
    if (spikes && GetChanNumSpikes(ch) > 0) {
      if (SaveSpikes(ch, 0) != 1) {
        o.failed = SpikeFilePath(ch);
        o.stopped = true;
        return o;
      }
      ++o.written;
    }
    if (bursts && GetChanNumBursts(ch) > 0) {
      if (SaveBursts(ch) == 1) {
        ++o.written;
      } else if (o.failed.empty()) {
        o.failed = BurstFilePath(ch);
      }
    }
  }
  return o;
}

std::string SaveSummary(const SaveOutcome& o, const std::string& dir) {
  const std::string where = dir.empty() ? "." : dir;
  if (o.failed.empty()) return ", saved in " + where;
  std::string text = o.written == 0
                         ? ", not saved"
                         : paths::Format(", %d of %d files saved in %s, not all", o.written,
                                         o.planned, where.c_str());
  text += ": " + paths::FileName(o.failed) + " could not be written";
  if (o.stopped && o.written + 1 < o.planned) text += ", the rest was not tried";
  return text;
}

std::string TablePath(const std::string& name, const std::string& saveDir) {
  if (fs::path(name).is_absolute()) return name;
  return paths::Join(saveDir, name);
}

}  // namespace batch
