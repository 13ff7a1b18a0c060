#include "export/spike_files.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <vector>

#include "channels/loaded.h"
#include "platform/status_line.h"
#include "platform/paths.h"
#include "platform/runtime.h"
#include "channels/channels.h"
#include "files/abf_file.h"
#include "settings/settings.h"

namespace {

constexpr const char* kOpenError = "Can't open spike file for writing";

SpikeFileSource& Source() {
  static SpikeFileSource source;
  return source;
}

std::string SourceName(int rawChannel) {
  return Source().name ? Source().name(rawChannel) : std::string();
}
// The header as its lines read, each ended by "\n": a source written with
// "\r\n" line ends would otherwise come back with "\r\r\n" once the writer
// turns every "\n" into "\r\n".
std::string SourceHeader(int rawChannel) {
  std::string text = Source().header ? Source().header(rawChannel) : std::string();
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
}

// What every file of one export shares, taken at the start of each call.
struct ExportContext {
  int kind = 0;
  std::string saveDir;
  std::string basePath;  // recordings only: SaveDir and the recording's base name
  double duration = 0.0;
  float secondsPerSample = 0.0f;
};

ExportContext MakeContext() {
  ExportContext c;
  c.kind = DataLoaded();
  c.saveDir = GetIniSavePath();
  float tps = GetTimePerSample();
  c.duration = static_cast<double>(GetSamplesPerChan()) * static_cast<double>(tps) / 1000.0;
  c.secondsPerSample = tps / 1000.0f;
  if (c.kind < 3) {
    // An empty SaveDir puts the files in the current directory (Join drops the separator).
    c.basePath = paths::Join(c.saveDir, GetBaseName(GetCurLoadName()).substr(1));
  }
  return c;
}

// "exp07.lvn.LP" for a recording: channel names come from inside the recording,
// so only characters that cannot leave SaveDir survive in them. `extra` is the
// part that tells a channel from an earlier one of the same names.
std::string RecordingStem(const ExportContext& c, int channel, const std::string& extra) {
  return paths::Format("%s.%s.%s%s", c.basePath.c_str(),
                       paths::SanitizeNamePart(GetChanName(GetParent(channel))).c_str(),
                       paths::SanitizeNamePart(GetChanName(channel)).c_str(), extra.c_str());
}

bool EndsWithNoCase(const std::string& text, const std::string& end) {
  if (text.size() < end.size()) return false;
  for (size_t i = 0; i < end.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[text.size() - end.size() + i])) != end[i]) return false;
  return true;
}

// Spike-file data goes back under its source file's name; the distinguishing
// part goes before ".spk.txt" (or the last extension).
std::string SourceFileName(int channel, const std::string& extra) {
  std::string name = paths::FileName(SourceName(GetParent(channel)));
  if (extra.empty()) return name;
  size_t at = EndsWithNoCase(name, ".spk.txt") ? name.size() - 8 : name.rfind('.');
  if (at == std::string::npos || at == 0) at = name.size();
  return name.substr(0, at) + extra + name.substr(at);
}

std::string SpikePath(const ExportContext& c, int channel, const std::string& extra = {}) {
  if (c.kind < 3) return RecordingStem(c, channel, extra) + ".spk.txt";
  // With SaveDir empty it goes to the current directory rather than the root.
  return paths::Join(c.saveDir, SourceFileName(channel, extra));
}

std::string BurstPath(const ExportContext& c, int channel, const std::string& extra = {}) {
  if (c.kind < 3) return RecordingStem(c, channel, extra) + ".bst";
  std::string name = SourceFileName(channel, extra);
  name.resize(name.size() >= 4 ? name.size() - 4 : 0);  // "x.spk.txt" -> "x.spk"
  return paths::Join(c.saveDir, name + ".bst.txt");
}

// Where one channel's files go in one save.
struct ChannelFiles {
  int channel = -1;
  bool spikes = false;  // writes a spike file
  bool bursts = false;  // writes a burst file
  std::string spikePath;
  std::string burstPath;
  bool distinguished = false;  // renamed: an earlier channel has its names
};

// A path as file systems that ignore letter case see it: "LP" and "lp" files
// would replace each other there.
std::string PathKey(const std::string& path) {
  std::string key = path;
  for (char& ch : key) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return key;
}

// The files of each channel in writing order. Channels whose names would
// give the files of an earlier channel (two children named LP of one lvn, or
// unnamed ones) get ".ch<slot>" after the channel name, so every channel's
// spikes and bursts reach the disk.
std::vector<ChannelFiles> PlanFiles(const ExportContext& c, const std::vector<int>& channels, int mode) {
  std::vector<ChannelFiles> plan;
  std::set<std::string> taken;
  for (int ch : channels) {
    ChannelFiles f;
    f.channel = ch;
    f.spikes = GetChanNumSpikes(ch) > 0 && (mode == 0 || mode == 1);
    f.bursts = GetChanNumBursts(ch) > 0 && (mode == 1 || mode == 2);
    std::string extra;
    for (int k = 1;; ++k) {
      f.spikePath = SpikePath(c, ch, extra);
      f.burstPath = BurstPath(c, ch, extra);
      const bool clash = (f.spikes && taken.count(PathKey(f.spikePath)) > 0) ||
                         (f.bursts && taken.count(PathKey(f.burstPath)) > 0);
      if (!clash) break;
      f.distinguished = true;
      extra = k == 1 ? paths::Format(".ch%d", ch) : paths::Format(".ch%d.%d", ch, k);
    }
    if (f.spikes) taken.insert(PathKey(f.spikePath));
    if (f.bursts) taken.insert(PathKey(f.burstPath));
    plan.push_back(std::move(f));
  }
  return plan;
}

// The status line after a save whose plan renamed channels: which, and how.
std::string RenameNote(const std::vector<ChannelFiles>& plan) {
  std::string note;
  for (const ChannelFiles& f : plan) {
    if (!f.distinguished) continue;
    const std::string name = paths::FileName(f.spikes ? f.spikePath : f.burstPath);
    const std::string unit = UnitName(f.channel);
    note += note.empty() ? paths::Format("Same file name as an earlier channel: %s saved as %s",
                                         unit.c_str(), name.c_str())
                         : paths::Format(", %s as %s", unit.c_str(), name.c_str());
  }
  return note;
}

std::string Header(const ExportContext& c, int channel) {
  if (c.kind >= 3) return SourceHeader(GetParent(channel));
  return paths::Format("datafile=%s\ndate=%d\nstart=%d.%d\ntime=%f\n", GetCurLoadName().c_str(),
                       GetStartDate(), GetStartTime(), GetStartMsec(), c.duration);
}

// Appends "%f" of sample × seconds per sample: the 32-bit value widened, the
// product formed in double precision.
void AppendTime(std::string& out, int32_t sample, float secondsPerSample) {
  char buffer[64];
  int n = std::snprintf(buffer, sizeof buffer, "%f",
                        static_cast<double>(sample) * static_cast<double>(secondsPerSample));
  if (n > 0) out.append(buffer, static_cast<size_t>(n) < sizeof buffer ? static_cast<size_t>(n) : sizeof buffer - 1);
}

// Writes header and lines made by addLine(i, text) for i < count. A failed
// open, write or close is reported alike, and the file is removed so that
// nothing stale or half written is later read back as this export. The text
// goes through a temporary file renamed over the name: batch runs side by side
// that save under one name leave one run's whole file, never a mix.
template <typename AddLine>
bool WriteFile(const std::string& path, const std::string& header, int count, AddLine addLine) {
  paths::AtomicTextWriter writer;
  if (!writer.Open(path)) {
    MessagePopup("Error", paths::WithReason(kOpenError, path, writer.Reason()));
    return false;
  }
  writer.Write(header);
  std::string chunk;
  chunk.reserve(1 << 16);
  for (int i = 0; i < count; ++i) {
    addLine(i, chunk);
    if (chunk.size() >= (1 << 16) - 64) {
      writer.Write(chunk);
      chunk.clear();
    }
  }
  writer.Write(chunk);
  if (!writer.Commit()) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
    MessagePopup("Error", paths::WithReason(kOpenError, path, writer.Reason()));
    return false;
  }
  return true;
}

bool WriteSpikeFile(const ExportContext& c, int channel, const std::string& path) {
  const int32_t* spikes = GetChanSpkPtr(channel);
  int n = spikes ? GetChanNumSpikes(channel) : 0;
  return WriteFile(path, Header(c, channel), n,
                   [&](int i, std::string& out) {
                     AppendTime(out, spikes[i], c.secondsPerSample);
                     out += '\n';
                   });
}

int WriteBurstFile(const ExportContext& c, int channel, const std::string& path) {
  const int32_t* starts = GetChanBstStartsPtr(channel);
  const int32_t* ends = GetChanBstEndsPtr(channel);
  int n = GetChanNumBursts(channel);
  if (n <= 0 || !starts || !ends) return 0;
  SetStatusMsg(paths::Format("Saving Bursts for %s", UnitName(channel).c_str()), 0, 0, 0, nullptr);
  ProcessDrawEvents();
  bool ok = WriteFile(path, Header(c, channel), n,
                      [&](int i, std::string& out) {
                        AppendTime(out, starts[i], c.secondsPerSample);
                        out += ' ';
                        AppendTime(out, ends[i], c.secondsPerSample);
                        out += '\n';
                      });
  return ok ? 1 : -1;
}

// Spike-file data goes back under its source files' names: with SaveDir
// their own folder, the save replaces the files that were loaded. The user
// is asked first; false keeps them (and nothing is written).
bool ConfirmReplacingSources(const ExportContext& c, const std::vector<int>& channels, int mode) {
  if (c.kind < 3 || (mode != 0 && mode != 1)) return true;
  std::vector<std::string> replaced;
  for (int ch : channels) {
    if (GetChanNumSpikes(ch) <= 0) continue;
    const std::string target = SpikePath(c, ch);
    std::error_code ec;
    if (std::filesystem::equivalent(target, SourceName(GetParent(ch)), ec) && !ec)
      replaced.push_back(target);
  }
  if (replaced.empty()) return true;
  if (replaced.size() == 1) return ConfirmReplace("Save Spikes and Bursts", replaced.front()) == 1;
  std::string names;
  for (const std::string& path : replaced) {
    names += '\n';
    names += paths::FileName(path);
  }
  return ConfirmLoss("Save Spikes and Bursts",
                      paths::Format("%d spike files that were loaded already exist in %s:",
                                    static_cast<int>(replaced.size()),
                                    paths::DirName(replaced.front()).c_str()) +
                          names + "\nDo you want to replace them?") == 1;
}

}  // namespace

std::string GetBaseName(const std::string& path) {
  std::string name = paths::FileName(path);
  size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return std::string(1, paths::NativeSeparator()) + name;
}

void SetSpikeFileSource(SpikeFileSource source) { Source() = std::move(source); }

std::string SpikeFilePath(int channel) { return SpikePath(MakeContext(), channel); }
std::string BurstFilePath(int channel) { return BurstPath(MakeContext(), channel); }

int SaveSpikes(int channel, int mode, SaveReport* report) {
  ExportContext c = MakeContext();
  SaveReport local;
  SaveReport& r = report ? *report : local;
  r = SaveReport{};

  std::vector<int> channels;
  if (channel == -1) {
    for (int i = 0; i < GetNumSpkChannels(); ++i) channels.push_back(GetSpkChannel(i));
  } else if (GetNumChildren(channel) > 0) {
    for (int i = 0; i < GetNumChildren(channel); ++i) channels.push_back(GetChild(channel, i));
  } else {
    channels.push_back(channel);
  }

  if (!ConfirmReplacingSources(c, channels, mode)) return 0;

  int result = 1;
  const std::vector<ChannelFiles> plan = PlanFiles(c, channels, mode);
  for (const ChannelFiles& f : plan) r.planned += (f.spikes ? 1 : 0) + (f.bursts ? 1 : 0);
  r.renamed = RenameNote(plan);
  for (const ChannelFiles& f : plan) {
    const int ch = f.channel;
    if (f.spikes) {
      SetStatusMsg(paths::Format("Saving Spikes for %s", UnitName(ch).c_str()), 0, 0, 0, nullptr);
      ProcessDrawEvents();
      // A spike file that cannot be written ends the whole export; the status
      // line keeps its last text.
      if (!WriteSpikeFile(c, ch, f.spikePath)) {
        r.failed = f.spikePath;
        r.stopped = true;
        return -1;
      }
      r.written.push_back(f.spikePath);
    }
    // A burst file that cannot be written skips that file only.
    if (f.bursts) {
      const int burst = WriteBurstFile(c, ch, f.burstPath);
      if (burst < 0) {
        result = -1;
        if (r.failed.empty()) r.failed = f.burstPath;
      }
      if (burst > 0) r.written.push_back(f.burstPath);
    }
  }
  // What was written and where; a renamed channel is named after it.
  std::string status = r.written.empty()
                           ? std::string("No files saved: no spike channel holds spikes or bursts")
                           : paths::SavedFilesText(r.written);
  if (!r.renamed.empty()) status += ". " + r.renamed;
  SetStatusMsg(status, 0, 0, 0, nullptr);
  return result;
}
